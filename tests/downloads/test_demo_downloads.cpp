// The demo's clip download and problem report against the demo server: a clip asked
// through the clip dialog (as the journal's and the grid's "Скачать архив" ask it) is
// a playable MP4 of the asked length, and the report the program makes of a busy
// journal is sent; a body past the server's bound is refused and still logged.
#include "app/FeedbackDialog.h"
#include "core/logs/journal.h"
#include "db/server.h"
#include "db/servers.h"
#include "downloads/VDownloadDialog.h"
#include "downloads/manager.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "support/box_answers.h"
#include "support/demo_clip.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <memory>

namespace {

// The length in seconds and the codec of the first video stream, as ffprobe reads
// the file; empty when it cannot.
QString probe(const QString& path)
{
    QString out;
    if (!testsupport::run_program(QStringLiteral("ffprobe"),
                                  {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                   "format=duration:stream=codec_name", "-of", "default=nw=1", path},
                                  &out))
        return QString();
    return out;
}

} // namespace

class demo_downloads_test : public QObject
{
    Q_OBJECT

    testsupport::temp_dir media;
    testsupport::temp_dir folders;
    testsupport::test_server server;

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QApplication::setQuitOnLastWindowClosed(false);
        QVERIFY(settings::manager::instance()->load({}));
        QJsonObject cameras;
        for (int i = 1; i <= 4; ++i) {
            const QString name = QStringLiteral("camera%1.flv").arg(i);
            QString output;
            QVERIFY2(testsupport::make_demo_clip(media.file(name), 0x305090, 120, &output), qPrintable(output));
            cameras.insert(QString::number(i), name);
        }
        QVERIFY2(server.start(QStringLiteral(VELUNAR_DEMO_DATA_DIR)), qPrintable(server.error_text()));
        const QJsonObject control{{"folder", media.path()}, {"cameras", cameras}};
        QCOMPARE(server.post("/_control/media", QJsonDocument(control).toJson(), "application/json").status, 200);
        QString error;
        QVERIFY2(db::servers::instance()->add(QString(), server.address(), QStringLiteral("demo"), QStringLiteral("demo"),
                                              error, {}, {}, 5000),
                 qPrintable(error));
        settings::manager* settings = settings::manager::instance();
        settings->set_current_account(settings::account(server.address(), QStringLiteral("demo"), QString()));
        settings::user_settings user = settings->user_settings();
        user.download.path = folders.file(QStringLiteral("Загрузки"));
        user.logging.max_records = 5000;
        settings->set_user_settings(settings->current_account(), user);
    }

    // Two minutes of camera 1 from an hour ago: an MP4 of 120 s that ffmpeg decodes
    // to its end without an error.
    void clip_of_the_asked_length()
    {
        downloads::manager manager;
        QSignalSpy finished(&manager, &downloads::manager::finished);
        QSignalSpy added(&manager, &downloads::manager::added);
        testsupport::box_answers boxes;
        VDownloadDialog dialog(nullptr, &manager);
        QTimer::singleShot(0, &dialog, [&dialog] { dialog.findChild<QPushButton*>(QStringLiteral("download_btn"))->click(); });
        const QDateTime start = QDateTime::currentDateTime().addSecs(-3600);
        QCOMPARE(dialog.exec_for_camera(common::camera::ident(QString(), 1), start, 120), int(QDialog::Accepted));
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(added.count(), 1);
        QVERIFY(finished.count() > 0 || finished.wait(testsupport::process_deadline_ms));
        const downloads::manager::meta_record record = manager.get_record(added.first().first().toUuid());
        QVERIFY2(record.status == downloads::manager::record_status::finished, qPrintable(record.message));
        QVERIFY(QFileInfo(record.target).fileName().endsWith(QStringLiteral("-2m.mp4")));

        const QString read = probe(record.target);
        QVERIFY2(read.contains(QStringLiteral("codec_name=h264")), qPrintable(read));
        const QRegularExpressionMatch duration = QRegularExpression(QStringLiteral("duration=([0-9.]+)")).match(read);
        QVERIFY2(duration.hasMatch(), qPrintable(read));
        QVERIFY2(qAbs(duration.captured(1).toDouble() - 120.0) <= 1.0, qPrintable(read));
        QString decoded;
        QVERIFY2(testsupport::run_program(QStringLiteral("ffmpeg"),
                                          {"-v", "error", "-xerror", "-i", record.target, "-f", "null", "-"}, &decoded),
                 qPrintable(decoded));
        QCOMPARE(decoded.trimmed(), QString());
    }

    // The report of a journal of thousands of records (the demo's was 116 715 bytes,
    // over the form limit of the server's HTTP library) is sent and logged whole.
    void problem_report_is_sent()
    {
        for (int i = 0; i < 3000; ++i)
            logs::journal::instance()->info(logs::category::core, QStringLiteral("demo"), QStringLiteral("fill"),
                                            QStringLiteral("Demo record %1 of the journal, as a session writes them").arg(i), 0);
        QVERIFY(server.clear_requests());
        FeedbackDialog dialog;
        dialog.show();
        dialog.findChild<QPlainTextEdit*>(QStringLiteral("text"))->setPlainText(QStringLiteral("Не скачивается архив"));
        testsupport::box_answers boxes;
        dialog.findChild<QPushButton*>(QStringLiteral("send_btn"))->click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Ваше сообщение успешно отправлено")});
        QList<testsupport::logged_request> sent;
        for (const testsupport::logged_request& r : server.requests()) {
            if (r.path == QLatin1String("/api/uploadWinClientFeedback"))
                sent << r;
        }
        QCOMPARE(sent.size(), 1);
        const QString message = sent.first().value(QStringLiteral("message"));
        QVERIFY2(sent.first().body.size() > 116715, qPrintable(QString::number(sent.first().body.size())));
        QVERIFY(message.contains(QStringLiteral("[USERMESSAGE]\nНе скачивается архив\n")));
        QVERIFY(message.contains(QStringLiteral("Demo record 2999 of the journal")));
    }

    // A body past the server's bound: 413, and the request is in the log.
    void oversized_report_is_logged()
    {
        QVERIFY(server.clear_requests());
        const QByteArray body = "message=" + QByteArray(5 * 1024 * 1024, 'x');
        QCOMPARE(server.post(QStringLiteral("/api/uploadWinClientFeedback"), body).status, 413);
        const QList<testsupport::logged_request> logged = server.requests();
        QCOMPARE(logged.size(), 1);
        QCOMPARE(logged.first().path, QStringLiteral("/api/uploadWinClientFeedback"));
    }
};

VELUNAR_TEST(demo_downloads_test)
#include "test_demo_downloads.moc"
