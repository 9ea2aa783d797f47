#include "db/servers.h"
#include "player/player_thread.h"
#include "settings/app_settings.h"
#include "settings/manager.h"
#include "support/test_server.h"
#include "support/test_support.h"
#include "test_media.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtTest/QtTest>

namespace {

// This executable has a folder of its own, whose application settings ask for
// RTSP stream addresses.
const int app_file_written = testsupport::register_before_application([] {
    QDir().mkpath(QStringLiteral(VELUNAR_RTSP_TEST_DIR));
    QFile file(QStringLiteral(VELUNAR_RTSP_TEST_DIR "/velunar.app.json"));
    const QJsonObject app{{"version", settings::app_settings::file_version},
                          {"settings", QJsonObject{{"rtsp_streams", true}}}};
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(app).toJson());
});

} // namespace

// A live camera whose server gives an RTSP address (asked for with Format=RTSP)
// plays from GStreamer's RTSP server.
class player_rtsp_test : public QObject
{
    Q_OBJECT

    testsupport::test_server server;
    QProcess rtsp;
    int rtsp_port = 0;

private slots:
    void initTestCase()
    {
        Q_UNUSED(app_file_written);
        testsupport::isolate_user_folders();
        QVERIFY(settings::manager::instance()->load({}));
        QVERIFY(settings::manager::instance()->app_settings().settings.rtsp_streams);
        const QString clip = testmedia::path(testmedia::clip::h264_silent);
        QVERIFY(!clip.isEmpty());
        QVERIFY2(server.start(), qPrintable(server.error_text()));

        rtsp.setProgram(QStringLiteral(VELUNAR_RTSPSERVER_PATH));
        // Tied to this process: a test killed midway leaves no RTSP server behind.
        rtsp.setArguments({QStringLiteral("--file"), clip, QStringLiteral("--parent-pid"),
                           QString::number(QCoreApplication::applicationPid())});
        rtsp.start();
        const QRegularExpression listening(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)$"));
        QTRY_VERIFY_WITH_TIMEOUT(rtsp.canReadLine() || rtsp.state() == QProcess::NotRunning, testsupport::event_deadline_ms);
        const QRegularExpressionMatch m = listening.match(QString::fromUtf8(rtsp.readLine()).trimmed());
        QVERIFY(m.hasMatch());
        rtsp_port = m.captured(1).toInt();
    }
    void cleanupTestCase()
    {
        if (rtsp.state() != QProcess::NotRunning) {
            rtsp.terminate();
            QVERIFY(rtsp.waitForFinished(testsupport::process_deadline_ms));
        }
    }

    void plays_live_over_rtsp()
    {
        const QString address = QStringLiteral("rtsp://127.0.0.1:%1/live").arg(rtsp_port);
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/api/getTranslationURL"))
                                    .form(QStringLiteral("Format"), QStringLiteral("RTSP"))
                                    .form(QStringLiteral("CameraID"), QStringLiteral("1"))
                                    .body(QJsonDocument(QJsonObject{{"URL", address}}).toJson(QJsonDocument::Compact))));
        db::servers registry;
        QString failure;
        QVERIFY2(registry.add(QStringLiteral("main"), server.address(), QStringLiteral("op"),
                              QStringLiteral("p&ss w+rd%"), failure, {}, {}, 5000),
                 qPrintable(failure));

        PlayerThread player(common::camera::ident(QString(), 1), QDateTime(), false, nullptr, false, QJsonObject(), 1.0,
                            false, false);
        player.setServers(&registry);
        player.resize(640, 480, true, common::camera::angle::none);
        QStringList connected;
        QStringList errors;
        QList<QSize> frames;
        connect(&player, &PlayerThread::onConnected, this, [&](const QString& a) { connected << a; });
        connect(&player, &PlayerThread::onError, this, [&](uint, const QString& e) { errors << e; });
        connect(&player, &PlayerThread::onFrame, this, [&](uint, const QPixmap& p) {
            frames << p.size();
            player.decrementOnFrameEmittedSignalsCount();
        });
        player.start();
        QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 5 || !errors.isEmpty(), 30000);
        player.stop();
        QVERIFY(player.wait(testsupport::event_deadline_ms));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char(','))));
        QCOMPARE(connected, QStringList{address});
        QCOMPARE(frames.first(), QSize(640, 360));
    }
};

VELUNAR_TEST(player_rtsp_test)
#include "test_player_rtsp.moc"
