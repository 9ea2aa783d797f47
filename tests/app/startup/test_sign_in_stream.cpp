// Sign-ins through the login window to the demo server, its cameras playing in the
// remembered view, as a new user meets them: the event stream comes up without a
// "connection lost" warning in the system messages. The application mode runs in
// this process, ten times in a row; the XDG folders point to a fresh folder.
#include "support/demo_clip.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include "app/startup/modes.h"
#include "core/logs/record.h"
#include "db/events/manager.h"
#include "db/servers.h"
#include "events/VMessages.h"
#include "mainwindow/MainWindow.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListWidget>

#include <cstdio>

namespace {

constexpr int sign_ins = 10;
// The time after the main window shows in which no warning may come.
constexpr int watched_ms = 10000;

int media_requests(testsupport::test_server& server)
{
    int count = 0;
    for (const testsupport::logged_request& r : server.requests())
        count += r.path.startsWith(QStringLiteral("/media/")) ? 1 : 0;
    return count;
}

} // namespace

class SignInEventStream : public QObject
{
    Q_OBJECT

    testsupport::temp_dir dir;
    testsupport::test_server server;

private slots:
    void initTestCase()
    {
        for (const char* sub : {"config", "data", "cache", "tmp"})
            QDir().mkpath(dir.file(QString::fromLatin1(sub)));
        qputenv("XDG_CONFIG_HOME", dir.file(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", dir.file(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CACHE_HOME", dir.file(QStringLiteral("cache")).toUtf8());
        qputenv("TMPDIR", dir.file(QStringLiteral("tmp")).toUtf8());
        qunsetenv("XDG_RUNTIME_DIR");
        for (const char* name : {"velunar.app.json", "velunar.debug.json"})
            QFile::remove(QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(name)));

        QVERIFY2(server.start(QStringLiteral(VELUNAR_DEMO_DATA_DIR)), qPrintable(server.error_text()));
        QJsonObject cameras;
        const QList<QRgb> colors{0xc03030, 0x30a050, 0x3050c0, 0xc0a020};
        for (int i = 0; i < colors.size(); ++i) {
            const QString name = QStringLiteral("camera%1.flv").arg(i + 1);
            QString output;
            QVERIFY2(testsupport::make_demo_clip(dir.file(name), colors.at(i), 60, &output), qPrintable(output));
            cameras.insert(QString::number(i + 1), name);
        }
        const QJsonObject control{{"folder", dir.path()}, {"cameras", cameras}};
        QCOMPARE(server.post("/_control/media", QJsonDocument(control).toJson(), "application/json").status, 200);

        // The demo's user file: the account and its remembered view of the four cameras.
        const QString user_file =
            QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).filePath("velunar.user.json");
        QString output;
        QVERIFY2(testsupport::run_program(QStringLiteral("python3"),
                                          {QStringLiteral(VELUNAR_DEMO_DATA_DIR "/../../demo_user.py"), "--server",
                                           server.address(), "--file", user_file},
                                          &output),
                 qPrintable(output));
    }

    // Ten sign-ins in a row: none shows "прервано" in the first 10 s after the main
    // window appears, while the cameras play; each stream is up by then.
    void no_false_loss_at_sign_in()
    {
        int warned = 0;
        int resent = 0;
        QStringList seen;
        for (int round = 0; round < sign_ins; ++round) {
            QVERIFY(server.clear_requests());
            const qint64 mark = testsupport::journal_mark();
            bool window_seen = false;
            bool connected = false;
            int played = 0;
            QStringList losses;
            QTimer poll;
            poll.setInterval(20);
            QObject::connect(&poll, &QTimer::timeout, [&] {
                MainWindow* window = nullptr;
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (auto* found = qobject_cast<MainWindow*>(w); found && found->isVisible())
                        window = found;
                }
                if (!window)
                    return;
                poll.stop();
                window_seen = true;
                QElapsedTimer shown;
                shown.start();
                // The whole window of time: a loss may come at any moment of it.
                while (!shown.hasExpired(watched_ms))
                    QTest::qWait(50);
                QListWidget* list = window->messagesDialog()->history();
                for (int row = 0; row < list->count(); ++row) {
                    if (list->item(row)->text().contains(QStringLiteral("прервано")))
                        losses << list->item(row)->text();
                }
                connected = db::events::manager::instance()->is_sse_connected(QString());
                played = media_requests(server);
                window->close();
            });
            poll.start();

            startup_options options;
            options.app = true;
            options.connection = QStringLiteral("demo:demo@") + server.address();
            options.force_login = true;
            QCOMPARE(startup::run_application(options), 0);
            QVERIFY(window_seen);
            QVERIFY2(connected, "the event stream was not up 10 s after the main window showed");
            QVERIFY2(played >= 4, qPrintable(QStringLiteral("%1 media requests").arg(played)));
            if (!losses.isEmpty()) {
                ++warned;
                seen << losses;
            }
            // A first request the server closed unanswered: the loss it would have
            // announced is what this test guards against.
            for (const logs::record& r : testsupport::journal_records_since(mark, logs::category::events)) {
                if (r.lines.join(QLatin1Char(' ')).contains(QStringLiteral("before any answer to the request"))) {
                    ++resent;
                    break;
                }
            }
            // The next sign-in starts from no server, as a new start does.
            for (const QString& ident : db::servers::instance()->idents())
                db::servers::instance()->remove(ident);
        }
        std::fprintf(stderr, "sign-ins with a false warning: %d of %d\n", warned, sign_ins);
        std::fprintf(stderr, "sign-ins whose first stream request the server closed unanswered: %d of %d\n", resent,
                     sign_ins);
        QVERIFY2(warned == 0, qPrintable(seen.join(QStringLiteral("\n"))));
    }
};

VELUNAR_TEST(SignInEventStream)
#include "test_sign_in_stream.moc"
