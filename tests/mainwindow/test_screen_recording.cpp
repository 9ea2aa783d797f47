// The main window's control of the screen recorder on the test server: the user
// settings decide, the tray icon shows a running recording, failures restart it or
// ask the user through the failure box.
#include "../app/startup/modal_answers.h"
#include "app/FeedbackDialog.h"
#include "core/logs/journal.h"
#include "core/utils/manual_clock.h"
#include "db/servers.h"
#include "mainwindow/MainWindow.h"
#include "player/screen_recorder.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "settings_ui/pages/VSettingsPageRecording.h"
#include "support/qt_output.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSystemTrayIcon>

#include <limits>

namespace {

const QString test_source = QStringLiteral("testsrc2=size=320x240:rate=15,realtime");
constexpr int event_timeout_ms = 30000;

// Qt's messages, from the recorder's threads as well; made at the start of the run.
std::unique_ptr<testsupport::qt_output> qt_lines;

QStringList journal_since(qint64 since)
{
    QStringList texts;
    for (const logs::record& r :
         logs::journal::instance()->records(since + 1, std::numeric_limits<qint64>::max(), logs::message_level::trace))
        texts << r.lines.join(QLatin1Char('\n'));
    return texts;
}

QPushButton* button(QWidget* box, const QString& text_start)
{
    for (QPushButton* b : box->findChildren<QPushButton*>()) {
        if (b->text().startsWith(text_start))
            return b;
    }
    return nullptr;
}

} // namespace

class screen_recording_test : public QObject
{
    Q_OBJECT

    testsupport::test_server server;
    QTemporaryDir folder;
    int upload_port = 0;
    settings::account account;
    // What the creation hook does: the first `failing` recorders get an input that
    // does not open; every recorder gets the reconnect interval.
    int created = 0;
    int failing = 0;
    int reconnect_ms = 3600000;

    void set_recording(bool on)
    {
        auto* manager = settings::manager::instance();
        settings::user_settings user = manager->user_settings();
        user.logging.screen_record_enable = on;
        user.logging.screen_record_camera_id = 42;
        user.logging.screen_record_fps = 15;
        manager->set_user_settings(account, user);
    }

    static bool recording_wanted() { return settings::manager::instance()->user_settings().logging.screen_record_enable; }

    static QSystemTrayIcon* tray(MainWindow& window) { return window.findChild<QSystemTrayIcon*>(QStringLiteral("tray_icon")); }

    static int count(const QStringList& lines, const QString& text) { return int(lines.count(text)); }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        QVERIFY(folder.isValid());
        const QByteArray start = server.post(QStringLiteral("/_control/upload/start"), "{}", "application/json").body;
        upload_port = QJsonDocument::fromJson(start).object().value(QStringLiteral("port")).toInt();
        QVERIFY(upload_port > 0);

        // The stored user settings of "op", with the upload listener as target.
        const QJsonObject settings{
            {"DefaultPortalURL", "/account/admin/cameras.html"},
            {"EventSourceAddress", ""},
            {"IsArchiveBookmarksUseEnabled", 1},
            {"IsGuardUser", 0},
            {"MaxArchiveSpeed", 16},
            {"UploadCameraStreamers", QJsonArray{QStringLiteral("http://127.0.0.1:%1").arg(upload_port)}},
            {"IsAccountUserAdmin", 0},
            {"GetCamerasDevices", 0},
        };
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/api/GetUserSettings"))
                                    .count(0)
                                    .body(QJsonDocument(settings).toJson(QJsonDocument::Compact))));

        account = settings::account(server.address(), QStringLiteral("op"), QStringLiteral("p&ss w+rd%"));
        settings::manager::instance()->set_current_account(account);

        MainWindow::set_feedback_runner([](QWidget* parent) { FeedbackDialog(parent).exec(); });
        screen_recorder::set_creation_hook([this](screen_recorder* recorder) {
            ++created;
            screen_recorder::capture_source capture;
            capture.format = QStringLiteral("lavfi");
            capture.input = created <= failing ? QStringLiteral("no_such_source") : test_source;
            recorder->set_capture(capture);
            screen_recorder::timings times;
            times.reconnect_ms = reconnect_ms;
            recorder->set_timings(times);
        });
        qt_lines = std::make_unique<testsupport::qt_output>();
    }

    void init()
    {
        // A closed main window stops the server registry: each window gets it anew.
        if (!db::servers::instance()->find(QString())) {
            QString error;
            QVERIFY2(db::servers::instance()->add(QString(), server.address(), account.login, account.password(), error,
                                                  {}, {}, 5000),
                     qPrintable(error));
        }
        created = 0;
        failing = 0;
        reconnect_ms = 3600000;
        qt_lines->clear();
    }

    void cleanupTestCase()
    {
        qt_lines.reset();
        screen_recorder::set_creation_hook({});
        MainWindow::set_feedback_runner({});
    }

    void recording_off_starts_nothing()
    {
        set_recording(false);
        MainWindow window;
        QVERIFY(!screen_recorder::is_running());
        QCOMPARE(created, 0);
        QVERIFY(!tray(window)->isVisible());
        for (const QString& text : qt_lines->lines())
            QVERIFY2(!text.startsWith(QStringLiteral("ScreenRecordCameras:"))
                         && !text.startsWith(QStringLiteral("UploadCameraStreamers:")),
                     qPrintable(text));
    }

    // Recording on: the recorder starts with the main server's targets and the tray
    // icon shows it; the hourly reconnect restarts it without asking.
    void recording_on_shows_the_tray_icon_and_reconnects()
    {
        set_recording(true);
        reconnect_ms = 1500;
        const qint64 since = testsupport::last_journal_id();
        startup_test::modal_answers answers({});
        {
            MainWindow window;
            QVERIFY(screen_recorder::is_running());
            // Camera 4 of the fixtures is the screen-record camera.
            const QStringList qt_messages = qt_lines->lines();
            QVERIFY2(qt_messages.contains(QStringLiteral("ScreenRecordCameras: (4)")), qPrintable(qt_messages.join('|')));
            bool targets_logged = false;
            for (const QString& text : qt_messages)
                targets_logged |= text.startsWith(QStringLiteral("UploadCameraStreamers:"))
                                  && text.contains(QStringLiteral("http://127.0.0.1:%1").arg(upload_port));
            QVERIFY2(targets_logged, qPrintable(qt_messages.join('|')));

            QTRY_VERIFY_WITH_TIMEOUT(tray(window)->isVisible(), event_timeout_ms);
            QCOMPARE(tray(window)->toolTip(), QCoreApplication::applicationName() + QStringLiteral(". Идет запись экрана"));
            QVERIFY(!tray(window)->icon().isNull());
            QVERIFY(journal_since(since).contains(QStringLiteral("Screen recorder started")));

            QTRY_VERIFY_WITH_TIMEOUT(count(journal_since(since), QStringLiteral("Screen recorder started")) == 2,
                                     event_timeout_ms);
            QCOMPARE(created, 2);
            QVERIFY(journal_since(since).contains(QStringLiteral("reconnect timeout")));
            QVERIFY(journal_since(since).contains(QStringLiteral("Screen recorder stopped")));
            QVERIFY(tray(window)->isVisible());
            QVERIFY(answers.seen.isEmpty());
            QVERIFY(recording_wanted());
        }
        QVERIFY(!screen_recorder::is_running());
    }

    // A locked desktop session stops a running recording; the unlock starts it again.
    // (The session monitor's path from logind to these calls is tested with the window.)
    void session_lock_stops_and_unlock_restarts()
    {
        set_recording(true);
        const qint64 since = testsupport::last_journal_id();
        MainWindow window;
        QTRY_VERIFY_WITH_TIMEOUT(tray(window)->isVisible(), event_timeout_ms);

        window.session_locked();
        QVERIFY(!screen_recorder::is_running());
        QTRY_VERIFY_WITH_TIMEOUT(journal_since(since).contains(QStringLiteral("Screen recorder stopped")),
                                 event_timeout_ms);
        QTRY_VERIFY_WITH_TIMEOUT(!tray(window)->isVisible(), event_timeout_ms);
        QVERIFY(recording_wanted());

        window.session_unlocked();
        QVERIFY(screen_recorder::is_running());
        QTRY_VERIFY_WITH_TIMEOUT(count(journal_since(since), QStringLiteral("Screen recorder started")) == 2,
                                 event_timeout_ms);
        QTRY_VERIFY_WITH_TIMEOUT(tray(window)->isVisible(), event_timeout_ms);
        QCOMPARE(created, 2);
        const QStringList lines = journal_since(since);
        QVERIFY(lines.indexOf(QStringLiteral("Session locked")) < lines.indexOf(QStringLiteral("Screen recorder stopped")));
    }

    // Save on the settings' recording page drives the recorder, which reports to the
    // main window also when the settings window belongs to another window (an alarm
    // screen's): a new rate restarts it, a new camera alone does not, off stops it.
    void recording_page_apply()
    {
        set_recording(false);
        const qint64 since = testsupport::last_journal_id();
        MainWindow window;
        QVERIFY(!screen_recorder::is_running());
        QWidget alarm_screen_settings;
        settings::pages::VSettingsPageRecording page(&alarm_screen_settings);
        settings::user_settings user = settings::manager::instance()->user_settings();
        user.logging.screen_record_enable = true;
        user.logging.screen_record_camera_id = 4;
        user.logging.screen_record_fps = 5;
        page.load(user);
        settings::user_settings saved = user;
        page.save(saved);
        QVERIFY(saved.logging.screen_record_enable);
        QCOMPARE(saved.logging.screen_record_fps, 5);

        page.apply(saved);
        QVERIFY(screen_recorder::is_running());
        QCOMPARE(screen_recorder::fps(), 5);
        QTRY_VERIFY_WITH_TIMEOUT(journal_since(since).contains(QStringLiteral("Screen recorder started")),
                                 event_timeout_ms);
        QTRY_VERIFY_WITH_TIMEOUT(tray(window)->isVisible(), event_timeout_ms);
        QCOMPARE(created, 1);

        saved.logging.screen_record_camera_id = 1;
        page.apply(saved);
        QCOMPARE(created, 1);

        saved.logging.screen_record_fps = 10;
        page.apply(saved);
        QCOMPARE(created, 2);
        QCOMPARE(screen_recorder::fps(), 10);
        QTRY_VERIFY_WITH_TIMEOUT(count(journal_since(since), QStringLiteral("Screen recorder started")) == 2,
                                 event_timeout_ms);

        saved.logging.screen_record_enable = false;
        page.apply(saved);
        QVERIFY(!screen_recorder::is_running());
        QTRY_VERIFY_WITH_TIMEOUT(!tray(window)->isVisible(), event_timeout_ms);
        QCOMPARE(created, 2);
    }

    void failure_box_data()
    {
        QTest::addColumn<QString>("press");   // the button pressed; empty: left alone
        QTest::addColumn<bool>("restarted");
        QTest::addColumn<QString>("dialog");  // a dialog run after the box
        QTest::newRow("left alone, the countdown retries") << QString() << true << QString();
        QTest::newRow("close switches recording off") << QStringLiteral("Закрыть") << false << QString();
        QTest::newRow("report runs the feedback dialog, then switches off")
            << QStringLiteral("Сообщить") << false << QStringLiteral("FeedbackDialog");
    }

    void failure_box()
    {
        QFETCH(QString, press);
        QFETCH(bool, restarted);
        QFETCH(QString, dialog);
        set_recording(true);
        failing = 1;
        utils::manual_clock clock;
        QStringList labels;
        const qint64 since = testsupport::last_journal_id();

        // The box is answered by its button, or left to the countdown; the feedback
        // dialog is cancelled.
        startup_test::modal_answers answers(
            {press.isEmpty() ? QStringLiteral("none") : QStringLiteral("button:") + press, QStringLiteral("reject")});
        answers.set_inspector([&](QWidget* window) {
            auto* box = qobject_cast<QMessageBox*>(window);
            if (!box)
                return;
            QPushButton* retry = button(box, QStringLiteral("Попробовать"));
            labels << retry->text();
            if (!press.isEmpty())
                return;
            clock.advance(MainWindow::retry_countdown_ms);
            labels << retry->text();
            clock.advance(14 * MainWindow::retry_countdown_ms);
            labels << retry->text();
            QVERIFY(box->isVisible());
            clock.advance(MainWindow::retry_countdown_ms);
        });

        // The clock is in place before the constructor's requests, whose waits may
        // already run the recorder's failure.
        MainWindow::environment env;
        env.clock = &clock;
        MainWindow window(env);
        QTRY_VERIFY_WITH_TIMEOUT(!answers.seen.isEmpty(), event_timeout_ms);
        const startup_test::modal_record& box = answers.seen.first();
        QCOMPARE(box.title, QStringLiteral("Ошибка"));
        QCOMPARE(box.text, QStringLiteral("Произошла ошибка во время записи экрана."));
        QCOMPARE(box.icon, int(QMessageBox::Critical));
        QCOMPARE(labels.first(), QStringLiteral("Попробовать\nещё раз"));

        if (restarted) {
            QCOMPARE(labels, (QStringList{"Попробовать\nещё раз", "Попробовать\nещё раз (15)", "Попробовать\nещё раз (1)"}));
            QTRY_VERIFY_WITH_TIMEOUT(tray(window)->isVisible(), event_timeout_ms);
            QCOMPARE(created, 2);
            QVERIFY(recording_wanted());
            QCOMPARE(answers.seen.size(), 1);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!recording_wanted(), event_timeout_ms);
            QVERIFY(!screen_recorder::is_running());
            QCOMPARE(created, 1);
            QCOMPARE(answers.seen.size(), dialog.isEmpty() ? 1 : 2);
            if (!dialog.isEmpty())
                QCOMPARE(answers.seen.at(1).class_name, dialog);
            QVERIFY(!journal_since(since).contains(QStringLiteral("Screen recorder started")));
        }
    }
};

VELUNAR_TEST(screen_recording_test)
#include "test_screen_recording.moc"
