// The application mode run in this process: journal, settings, login dialog and main
// window. The singletons live for the whole process, so CTest runs each class in a
// process of its own (--class=). The application folder is this executable's folder
// (a folder of its own in the build tree); the XDG folders and TMPDIR point to a fresh
// folder, and without XDG_RUNTIME_DIR the launcher's socket lives in a per-user folder
// inside TMPDIR.
#include "support/sip_door.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include "app/ipc/ipc_client.h"
#include "app/ipc/ipc_server.h"
#include "core/logs/journal.h"
#include "core/logs/journal_container.h"
#include "core/logs/log_routing.h"
#include "debug/VJournalWindow.h"
#include "app/startup/modes.h"
#include "api/client.h"
#include "api/sip_target.h"
#include "db/server.h"
#include "db/servers.h"
#include "intercom/IncomingCallWidget.h"
#include "intercom/sip_client.h"
#include "sip/sip_process_engine.h"
#include "mainwindow/MainWindow.h"
#include "settings/manager.h"
#include "settings/settings_file.h"
#include "settings/user_settings.h"
#include "settings_ui/LoginDialog.h"
#include "settings_ui/pages/VSettingsPageACS.h"

#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtTest/QtTest>
#include <QtWidgets/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtGui/QTextBlock>
#include "debug/VJournalTextWidget.h"

#include <algorithm>
#include <thread>
#include <csignal>
#include <cstdio>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Points the XDG configuration, data and cache folders at fresh folders inside dir.
void point_xdg_folders(const testsupport::temp_dir& dir)
{
    for (const char* sub : {"config", "data", "cache"})
        QDir().mkpath(dir.file(QString::fromLatin1(sub)));
    qputenv("XDG_CONFIG_HOME", dir.file(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", dir.file(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", dir.file(QStringLiteral("cache")).toUtf8());
}

// Points the per-user folders at dir and removes settings files left beside this
// executable by an earlier run. The application file then only points the update
// check at the test server (the login dialog's first show starts one).
void isolate(const testsupport::temp_dir& dir, const testsupport::test_server& server)
{
    point_xdg_folders(dir);
    QDir().mkpath(dir.file(QStringLiteral("tmp")));
    qputenv("TMPDIR", dir.file(QStringLiteral("tmp")).toUtf8());
    qunsetenv("XDG_RUNTIME_DIR");
    for (const char* name : {"velunar.app.json", "velunar.debug.json"})
        QFile::remove(QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(name)));
    const QString url = server.base_url().toString() + QStringLiteral("/update");
    const QJsonObject updates{{QStringLiteral("url"), url}};
    QFile app_file(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("velunar.app.json")));
    if (app_file.open(QIODevice::WriteOnly))
        app_file.write(QJsonDocument(QJsonObject{{QStringLiteral("version"), 3}, {QStringLiteral("updates"), updates}}).toJson());
}

// The Core records in their log-file form without the time: "[   level] <source>: text".
QStringList core_texts(qint64 since)
{
    QStringList texts;
    for (const logs::record& r : testsupport::journal_records_since(since, logs::category::core)) {
        const QString text = logs::record_to_log_text(r, false);
        texts << text.mid(text.indexOf(QStringLiteral("] ")) + 2);
    }
    return texts;
}

bool has_text(qint64 since, int category, const QString& needle)
{
    for (const logs::record& r : testsupport::journal_records_since(since, category)) {
        if (r.lines.join(QLatin1Char('\n')).contains(needle))
            return true;
    }
    return false;
}

QString log_name(const QDate& day, const QString& suffix = QStringLiteral(".log"))
{
    return QStringLiteral("velunar_") + day.toString(QStringLiteral("ddMMyyyy")) + suffix;
}

QByteArray read_all(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int mode_of(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return static_cast<int>(info.st_mode & 07777);
}

QString find_file(const QString& dir, const QString& name)
{
    QDirIterator it(dir, {name}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

// Calls act with the first visible top-level widget of type T, once, from the event loop.
template <typename T>
void when_shown(QTimer& poll, std::function<void(T*)> act)
{
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&poll, act] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<T*>(w); found && found->isVisible()) {
                poll.stop();
                act(found);
                return;
            }
        }
    });
    poll.start();
}

// Copies the folder from into to, sub-folders included.
bool copy_folder(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(source, target))
            return false;
    }
    return true;
}

// The REGISTER requests of the relay's log that register (not the unregisters).
QList<testsupport::sip_datagram> registrations(testsupport::test_server& server)
{
    QList<testsupport::sip_datagram> found;
    for (const testsupport::sip_datagram& d : server.sip_datagrams()) {
        if (d.method == QLatin1String("REGISTER") && d.header(QStringLiteral("Expires")) != QLatin1String("0")
            && !d.header(QStringLiteral("Contact")).contains(QStringLiteral("expires=0")))
            found.append(d);
    }
    return found;
}

QString binding_of(testsupport::test_server& server, const QString& login)
{
    return server.get(QStringLiteral("/_control/sip"))
        .json()
        .value(QStringLiteral("bindings"))
        .toObject()
        .value(login)
        .toString();
}

int requests_to(testsupport::test_server& server, const QString& path)
{
    int count = 0;
    for (const testsupport::logged_request& r : server.requests())
        count += r.path.compare(path, Qt::CaseInsensitive) == 0 ? 1 : 0;
    return count;
}

// Makes the account "admin" of the server data in `data` name the relay on this
// host's sip_port as its SIP server; false when users.json cannot be read or written.
bool name_relay_as_sip_server(const QString& data, int sip_port)
{
    QFile users_file(QDir(data).filePath(QStringLiteral("users.json")));
    if (!users_file.open(QIODevice::ReadOnly))
        return false;
    QJsonArray users = QJsonDocument::fromJson(users_file.readAll()).array();
    users_file.close();
    for (int i = 0; i < users.size(); ++i) {
        QJsonObject user = users.at(i).toObject();
        if (user.value(QStringLiteral("Login")).toString() != QLatin1String("admin"))
            continue;
        QJsonObject user_settings = user.value(QStringLiteral("Settings")).toObject();
        user_settings.insert(QStringLiteral("SipServerHost"), QStringLiteral("127.0.0.1"));
        user_settings.insert(QStringLiteral("SipServerTCPPort"), sip_port);
        user.insert(QStringLiteral("Settings"), user_settings);
        users.replace(i, user);
    }
    return users_file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && users_file.write(QJsonDocument(users).toJson()) > 0;
}

// A SIP-enabled account ("admin" names the relay of the server over dir's
// "server-data") signs in from the command line; a door calls while the main window
// shows, and the process is sent SIGTERM while the call rings or, answered, runs.
// The program ends as after a normal exit: the ringing door hears 603, the answered
// one a BYE, the registrar an unregister, and the run returns 0 with its settings
// saved.
void signal_ends_a_call(bool answer)
{
    constexpr int wait_ms = 30000;
    testsupport::temp_dir dir;
    const QString data = dir.file(QStringLiteral("server-data"));
    QVERIFY(copy_folder(QStringLiteral(VELUNAR_TEST_DATA_DIR), data));
    testsupport::test_server server;
    QVERIFY2(server.start(data), qPrintable(server.error_text()));
    const int sip_port = server.sip_port();
    QVERIFY(sip_port > 0);
    QVERIFY(name_relay_as_sip_server(data, sip_port));
    QVERIFY(server.reset());
    const QString sip_login = QStringLiteral("sip-admin");
    QVERIFY(server.sip_account(sip_login, QStringLiteral("sip-secret-7")));
    QVERIFY(server.sip_account(QStringLiteral("door-3"), QStringLiteral("door-3-secret")));
    isolate(dir, server);
    const qint64 mark = testsupport::last_journal_id();

    testsupport::sip_door door;
    int last_seq = 0;
    bool signalled = false;
    qint64 sip_process = 0;
    QString failure;
    QElapsedTimer since_signal;
    QTimer poll;
    when_shown<MainWindow>(poll, [&](MainWindow*) {
        // Any failure leaves the window to the closing below.
        const auto fail = [&failure](const QString& why) {
            failure = why;
            for (QWidget* w : QApplication::topLevelWidgets())
                w->close();
        };
        db::sip::client* sip = db::sip::client::instance();
        if (!QTest::qWaitFor([&] { return !binding_of(server, sip_login).isEmpty(); }, wait_ms))
            return fail(QStringLiteral("the client did not register"));
        if (!door.start(dir.file(QStringLiteral("door")), sip_port, QStringLiteral("door-3"),
                        QStringLiteral("door-3-secret"))
            || !QTest::qWaitFor([&] { return door.registered(); }, wait_ms))
            return fail(QStringLiteral("the door did not register"));
        if (!door.call(QStringLiteral("sip:%1@127.0.0.1:%2").arg(sip_login).arg(sip_port))
            || !QTest::qWaitFor([&] { return sip->call_window() && door.reached(QStringLiteral("OutgoingRinging")); },
                                wait_ms))
            return fail(QStringLiteral("the call did not ring"));
        if (answer) {
            QTest::mouseClick(sip->call_window()->findChild<QPushButton*>(QStringLiteral("accept_btn")),
                              Qt::LeftButton);
            if (!QTest::qWaitFor([&] { return door.reached(QStringLiteral("StreamsRunning")); }, wait_ms))
                return fail(QStringLiteral("the answered call did not run"));
        }
        for (const testsupport::sip_datagram& d : server.sip_datagrams())
            last_seq = std::max(last_seq, d.seq);
        // The SIP library runs in a process of the program's.
        if (auto* engine = dynamic_cast<db::sip::process_engine*>(sip->sip_engine()))
            sip_process = engine->child_pid();
        signalled = true;
        since_signal.start();
        ::kill(::getpid(), SIGTERM);
    });

    startup_options options;
    options.app = true;
    options.connection = QStringLiteral("admin:admin-pass@http://") + server.host_port();
    options.force_login = true;
    const int code = startup::run_application(options);
    const qint64 ended_after_ms = signalled ? since_signal.elapsed() : -1;
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(signalled);
    QCOMPARE(code, 0);
    std::fprintf(stderr, "SIGTERM to the end of the run: %lld ms\n", static_cast<long long>(ended_after_ms));
    // The SIP process ended with the program.
    QVERIFY(sip_process > 0);
    QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(sip_process)));

    // The door's call ended by the program: declined while it rang, hung up once answered.
    QTRY_VERIFY_WITH_TIMEOUT(door.idle(), testsupport::event_deadline_ms);
    QCOMPARE(door.end_code(), answer ? 0 : 603);
    // The registration is gone at the registrar.
    bool unregistered = false;
    for (const testsupport::sip_datagram& d : server.sip_datagrams()) {
        if (d.seq > last_seq && d.method == QLatin1String("REGISTER")
            && (d.header(QStringLiteral("Expires")) == QLatin1String("0")
                || d.header(QStringLiteral("Contact")).contains(QStringLiteral("expires=0"))))
            unregistered = true;
    }
    QStringList seen;
    for (const testsupport::sip_datagram& d : server.sip_datagrams())
        seen << QString::number(d.seq) + QLatin1Char(' ') + (d.method.isEmpty() ? QString::number(d.status) : d.method + QLatin1Char(' ') + d.header(QStringLiteral("Expires")) + QLatin1Char(' ') + d.header(QStringLiteral("Contact")));
    QVERIFY2(unregistered, qPrintable(seen.join(QLatin1Char('\n'))));
    QVERIFY(binding_of(server, sip_login).isEmpty());

    const QStringList texts = core_texts(mark);
    QCOMPARE(texts.count(QStringLiteral("[    info] <Core/main>: Signal %1 received: the program ends").arg(SIGTERM)), 1);
    QCOMPARE(texts.count(QStringLiteral("[    info] <Core/main>: Application will be terminated")), 1);
    bool unattended = false;
    for (int category = 0; category < logs::category::count; ++category)
        unattended = unattended || has_text(mark, category, QStringLiteral("Ending without questions"));
    QVERIFY(unattended);
    // Saved as on a normal exit: the main window's place is in the user file.
    const QJsonObject user_file = QJsonDocument::fromJson(read_all(
        find_file(dir.file(QStringLiteral("config")), QStringLiteral("velunar.user.json")))).object();
    QVERIFY(QJsonDocument(user_file).toJson(QJsonDocument::Compact).contains("\"main_window\""));
}

} // namespace

class ApplicationSignalRinging : public QObject
{
    Q_OBJECT

private slots:
    void signal_declines_a_ringing_call() { signal_ends_a_call(false); }
};

class ApplicationSignalAnswered : public QObject
{
    Q_OBJECT

private slots:
    void signal_hangs_up_an_answered_call() { signal_ends_a_call(true); }
};

class ApplicationClosedAtLogin : public QObject
{
    Q_OBJECT

private slots:
    void closing_the_login_dialog_ends_with_0()
    {
        testsupport::temp_dir dir;
        testsupport::test_server server;
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        isolate(dir, server);
        const qint64 mark = testsupport::last_journal_id();

        // The dialog's first show created the updater, which asks the update service.
        // Qt's HTTP layer sends a request again by itself when its connection closes
        // before an answer (a loaded machine can keep the request past the server's
        // idle limit), so the service may see the same request twice, never another.
        QList<testsupport::logged_request> checks;
        const auto update_checks = [&] {
            checks.clear();
            for (const testsupport::logged_request& r : server.requests())
                if (r.path == QLatin1String("/update"))
                    checks << r;
            return checks.size();
        };

        bool dialog_seen = false;
        QString app_file;
        QString user_file;
        QStringList texts_at_dialog;
        QTimer poll;
        QTimer close_poll;
        QElapsedTimer shown_for;
        when_shown<LoginDialog>(poll, [&](LoginDialog* dialog) {
            dialog_seen = true;
            app_file = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("velunar.app.json"));
            user_file = find_file(dir.file(QStringLiteral("config")), QStringLiteral("velunar.user.json"));
            texts_at_dialog = core_texts(mark);
            // Closing ends the application and drops a request not sent yet, so the
            // dialog stays until the service has seen the check (a loaded machine
            // can take a while to get it out), or a minute has passed.
            shown_for.start();
            close_poll.setInterval(20);
            QObject::connect(&close_poll, &QTimer::timeout, dialog, [&, dialog] {
                if (update_checks() >= 1 || shown_for.hasExpired(60000)) {
                    close_poll.stop();
                    dialog->close();
                }
            });
            close_poll.start();
        });

        startup_options options;
        options.app = true;
        QCOMPARE(startup::run_application(options), 0);

        QVERIFY(dialog_seen);
        // The application file is completed with every key; the user file is new.
        QFile written(app_file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QJsonObject app_object = QJsonDocument::fromJson(written.readAll()).object();
        QVERIFY(app_object.contains(QStringLiteral("version")));
        QVERIFY(app_object.size() > 1);
        QVERIFY2(!user_file.isEmpty(), "no velunar.user.json written");

        const QRegularExpression launched(QStringLiteral(
            R"(^\[    info\] <Core/main>: Application launched, version \d+\.\d+\.\d+ build \d+ \(\S+\), \S+, Qt 5\.15\.\d+$)"));
        QCOMPARE(texts_at_dialog.filter(launched).size(), 1);
        QVERIFY(!texts_at_dialog.filter(QStringLiteral("Application launched, version 2.3.9 ")).isEmpty());
        const QStringList texts = core_texts(mark);
        QCOMPARE(texts.count(QStringLiteral("[    info] <Core/main>: Application terminated from login window")), 1);
        QVERIFY(texts.filter(QStringLiteral("Application will be terminated")).isEmpty());

        QVERIFY2(update_checks() >= 1, "the update service was not asked while the dialog was shown");
        for (const testsupport::logged_request& check : checks) {
            QCOMPARE(check.method, QStringLiteral("GET"));
            QStringList keys;
            for (const auto& item : check.query)
                keys << item.first;
            QCOMPARE(keys, (QStringList{"build", "os", "server"}));
            QCOMPARE(check.query, checks.first().query);
        }
    }
};

class ApplicationAccountFromLauncher : public QObject
{
    Q_OBJECT

private slots:
    // The launcher hands over the account of a change of user: the dialog signs in
    // with it, the main window runs, and closing it ends the application with 0.
    void account_from_launcher_signs_in()
    {
        testsupport::temp_dir dir;
        testsupport::test_server server;
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        isolate(dir, server);

        logs::install_log_routing();
        const qint64 mark = testsupport::last_journal_id();
        const QString socket = utils::ipc::ipc_base::default_server_name;
        utils::ipc::ipc_server launcher_side(nullptr, socket);
        {
            // The previous run hands the account over before it ends.
            utils::ipc::ipc_client previous_run(nullptr, socket);
            const QString password = QStringLiteral("p&ss w+rd%");
            previous_run.send_change_user(settings::account(server.address(), QStringLiteral("op"), password));
            QTRY_VERIFY_WITH_TIMEOUT(has_text(mark, logs::category::qt, QStringLiteral("IPC server holds account")),
                                     testsupport::event_deadline_ms);
        }

        bool window_seen = false;
        QString title;
        QTimer poll;
        when_shown<MainWindow>(poll, [&](MainWindow* window) {
            window_seen = true;
            title = window->windowTitle();
            window->close();
        });

        startup_options options;
        options.app = true;
        options.title = QStringLiteral("Пост охраны");
        QCOMPARE(startup::run_application(options), 0);
        QVERIFY(window_seen);
        QCOMPARE(title, options.title);

        const QStringList texts = core_texts(mark);
        const QString forced =
            QStringLiteral("[    info] <Core/operator ()>: IPC server forcing account op@%1 login").arg(server.address());
        QCOMPARE(texts.count(forced), 1);
        QCOMPARE(texts.count(QStringLiteral("[    info] <Core/main>: Application will be terminated")), 1);
        QVERIFY(texts.filter(QStringLiteral("Application terminated from login window")).isEmpty());

        // The password never reaches the journal, in clear or encoded.
        for (int category = 0; category < logs::category::count; ++category) {
            QVERIFY(!has_text(mark, category, QStringLiteral("p&ss")));
            QVERIFY(!has_text(mark, category, QStringLiteral("p%26ss")));
        }
    }
};

class ApplicationSipRegistration : public QObject
{
    Q_OBJECT

    static constexpr int wait_ms = 30000;

    // What the settings window does when "Принимать входящие звонки" is saved.
    static void store_sip_switch(bool on)
    {
        settings::manager* manager = settings::manager::instance();
        settings::user_settings user = manager->user_settings();
        user.sip.enable = on;
        manager->set_user_settings(manager->current_account(), user);
    }

    // The СКУД page as the settings window loads it: its login and state texts, and
    // the state it should read connected, which names a missing sound device (a
    // machine with no sound server has none).
    static QStringList page_texts()
    {
        settings::pages::VSettingsPageACS page;
        page.load(settings::manager::instance()->user_settings());
        const QString connected = db::sip::client::instance()->sound_devices()
            ? QStringLiteral("Подключено")
            : QStringLiteral("Подключено, нет звукового устройства");
        return {page.findChild<QLabel*>(QStringLiteral("sip_login"))->text(),
                page.findChild<QLabel*>(QStringLiteral("sip_status"))->text(), connected};
    }

    // The page's login and state against what they should read connected.
    static bool reads_connected(const QStringList& texts, const QString& login)
    {
        if (texts.size() != 3 || texts.at(0) != login || texts.at(1) != texts.at(2)) {
            std::fprintf(stderr, "СКУД page: %s\n", qPrintable(texts.join(QStringLiteral(" | "))));
            return false;
        }
        return true;
    }

private slots:
    // Signed in through the login window to a server whose account names its SIP
    // relay: the client registers there, the СКУД page shows the account connected;
    // a re-login after an expired session and the switch turned off and on again
    // each register anew. Then the door "door-3" calls through the relay: the window
    // of its camera opens, "Открыть" opens its door, and the door's hang-up closes it.
    void sign_in_registers()
    {
        testsupport::temp_dir dir;
        const QString data = dir.file(QStringLiteral("server-data"));
        QVERIFY(copy_folder(QStringLiteral(VELUNAR_TEST_DATA_DIR), data));
        testsupport::test_server server;
        QVERIFY2(server.start(data), qPrintable(server.error_text()));
        const int sip_port = server.sip_port();
        QVERIFY(sip_port > 0);
        // The account "admin" names the relay as its SIP server.
        QVERIFY(name_relay_as_sip_server(data, sip_port));
        QVERIFY(server.reset());
        // The account the server hands for "admin" ("GetSipAccountDevice").
        const QString sip_login = QStringLiteral("sip-admin");
        QVERIFY(server.sip_account(sip_login, QStringLiteral("sip-secret-7")));
        isolate(dir, server);
        // A failure shows the program's own account of the SIP steps.
        struct log_on_failure {
            qint64 mark = testsupport::last_journal_id();
            ~log_on_failure()
            {
                if (!QTest::currentTestFailed())
                    return;
                for (int kind : {int(logs::category::old_log), int(logs::category::core)}) {
                    for (const logs::record& r : testsupport::journal_records_since(mark, kind))
                        std::fprintf(stderr, "log: %s\n", qPrintable(logs::record_to_log_text(r, false)));
                }
            }
        } program_log;

        QElapsedTimer since_sign_in;
        qint64 register_after_ms = -1;
        QStringList page_at_start;
        QStringList page_after_relogin;
        QStringList page_after_switch;
        bool relogin_loaded_again = false;
        bool relogin_registered = false;
        bool off_unregistered = false;
        bool on_registered = false;
        bool window_seen = false;
        QString caller_shown;
        QList<QPair<QString, QString>> opened;
        bool call_window_gone = false;

        QTimer login_poll;
        when_shown<LoginDialog>(login_poll, [&](LoginDialog*) { since_sign_in.start(); });
        QTimer poll;
        when_shown<MainWindow>(poll, [&](MainWindow* window) {
            window_seen = true;
            // The window closes whatever the steps below find.
            struct closer {
                MainWindow* w;
                ~closer() { w->close(); }
            } close_at_end{window};
            db::sip::client* sip = db::sip::client::instance();

            QElapsedTimer waited;
            waited.start();
            while (registrations(server).isEmpty() && !waited.hasExpired(wait_ms))
                QTest::qWait(10);
            if (!registrations(server).isEmpty())
                register_after_ms = since_sign_in.elapsed();
            QTRY_COMPARE_WITH_TIMEOUT(sip->state(), uint(db::sip::client::connected), wait_ms);
            QTRY_VERIFY_WITH_TIMEOUT(!binding_of(server, sip_login).isEmpty(), wait_ms);
            page_at_start = page_texts();

            // The session expires; the next request signs in again, which loads the
            // SIP data again and registers anew.
            QVERIFY(server.sip_clear());
            QVERIFY(server.clear_requests());
            QVERIFY(server.expire_sessions());
            db::servers::instance()->find(QString())->api()->getCurrentTime();
            relogin_loaded_again = requests_to(server, QStringLiteral("/api/GetSipAccountDevice")) == 1;
            QTRY_VERIFY_WITH_TIMEOUT(!registrations(server).isEmpty(), wait_ms);
            relogin_registered = true;
            QTRY_COMPARE_WITH_TIMEOUT(sip->state(), uint(db::sip::client::connected), wait_ms);
            page_after_relogin = page_texts();

            // Off: the account unregisters; on again: it registers anew. A sign-in
            // again on another thread (a request of the window's that met the expired
            // session) hands its SIP data just before the switch goes off: its
            // registration, queued to this thread, must not run once the switch is off.
            QVERIFY(server.sip_clear());
            std::thread([] { api::hand_sip_data(api::held_sip_data(), true); }).join();
            store_sip_switch(false);
            QTRY_COMPARE_WITH_TIMEOUT(sip->state(), uint(db::sip::client::disabled), wait_ms);
            QTRY_VERIFY_WITH_TIMEOUT(!server.sip_datagrams().isEmpty(), wait_ms);
            // A registration sent after the removal reaches the relay well within this.
            QTest::qWait(1500);
            off_unregistered = registrations(server).isEmpty() && sip->state() == db::sip::client::disabled;
            if (!off_unregistered)
                std::fprintf(stderr, "switched off: state %s, REGISTERs %d\n", qPrintable(sip->state_text()),
                             int(registrations(server).size()));
            QVERIFY(server.sip_clear());
            store_sip_switch(true);
            QTRY_VERIFY_WITH_TIMEOUT(!registrations(server).isEmpty(), wait_ms);
            on_registered = true;
            QTRY_COMPARE_WITH_TIMEOUT(sip->state(), uint(db::sip::client::connected), wait_ms);
            QTRY_VERIFY_WITH_TIMEOUT(!binding_of(server, sip_login).isEmpty(), wait_ms);
            page_after_switch = page_texts();

            testsupport::sip_door door;
            QVERIFY(server.sip_account(QStringLiteral("door-3"), QStringLiteral("door-3-secret")));
            QVERIFY(door.start(dir.file(QStringLiteral("door")), sip_port, QStringLiteral("door-3"),
                               QStringLiteral("door-3-secret")));
            QTRY_VERIFY_WITH_TIMEOUT(door.registered(), wait_ms);
            QVERIFY(server.clear_requests());
            QVERIFY(door.call(QStringLiteral("sip:%1@127.0.0.1:%2").arg(sip_login).arg(sip_port)));
            QTRY_VERIFY_WITH_TIMEOUT(sip->call_window() != nullptr, wait_ms);
            QPointer<IncomingCallWidget> call = sip->call_window();
            caller_shown = call->findChild<QLabel*>(QStringLiteral("caller_label"))->text();
            QTRY_VERIFY_WITH_TIMEOUT(door.reached(QStringLiteral("OutgoingRinging")), wait_ms);
            QTest::mouseClick(call->findChild<QPushButton*>(QStringLiteral("open_btn")), Qt::LeftButton);
            for (const testsupport::logged_request& r : server.requests()) {
                if (r.path.compare(QStringLiteral("/api/callControlledDevice"), Qt::CaseInsensitive) == 0)
                    opened.append({r.value(QStringLiteral("ControlledDeviceID")), r.value(QStringLiteral("CameraID"))});
            }
            door.hang_up();
            QTRY_VERIFY_WITH_TIMEOUT(call.isNull(), wait_ms);
            call_window_gone = sip->call_id() == -1;
            QTRY_VERIFY_WITH_TIMEOUT(door.idle(), wait_ms);
        });

        startup_options options;
        options.app = true;
        options.connection = QStringLiteral("admin:admin-pass@") + server.address();
        options.force_login = true;
        QCOMPARE(startup::run_application(options), 0);
        QVERIFY(window_seen);
        std::fprintf(stderr, "sign-in to the first REGISTER: %lld ms\n", static_cast<long long>(register_after_ms));
        QVERIFY2(register_after_ms >= 0, "no REGISTER reached the relay");
        QVERIFY(reads_connected(page_at_start, sip_login));
        QVERIFY(relogin_loaded_again);
        QVERIFY(relogin_registered);
        QVERIFY(reads_connected(page_after_relogin, sip_login));
        QVERIFY(off_unregistered);
        QVERIFY(on_registered);
        QVERIFY(reads_connected(page_after_switch, sip_login));
        QCOMPARE(caller_shown, QStringLiteral("Домофон"));
        QCOMPARE(opened, (QList<QPair<QString, QString>>{{QStringLiteral("301"), QStringLiteral("3")}}));
        QVERIFY(call_window_gone);
    }
};

class ApplicationLogFolder : public QObject
{
    Q_OBJECT

private slots:
    // The user settings name a log folder holding files of earlier days: the start
    // rotates that folder as its rotation keys say, and the day's log file there
    // receives the start-up records.
    void configured_log_folder_is_rotated_at_start()
    {
        testsupport::temp_dir dir;
        testsupport::test_server server;
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        isolate(dir, server);

        const QString folder = dir.file(QStringLiteral("logs"));
        const QDate today = QDate::currentDate();
        const QString yesterday = log_name(today.addDays(-1));
        const QString week_old = log_name(today.addDays(-7));
        const QString not_ours = QStringLiteral("velunar_01012020.txt");
        for (const QString& name : {yesterday, week_old, not_ours})
            QVERIFY(dir.write(QStringLiteral("logs/") + name, "from " + name.toUtf8() + "\n"));

        // The user file of a first start (no account yet) with the log folder set.
        settings::user_settings user;
        user.logging.directory = folder;
        user.logging.enable = true;
        user.logging.rotation.compress = true;
        user.logging.rotation.delete_ = true;
        user.logging.rotation.delete_after = 5;
        const QJsonObject user_file{{QStringLiteral("version"), settings::settings_file_version},
                                    {QStringLiteral("accounts"), QJsonArray{user.write()}}};
        const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        QVERIFY(QDir().mkpath(config));
        QFile file(QDir(config).filePath(QStringLiteral("velunar.user.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(user_file).toJson());
        file.close();

        QTimer poll;
        when_shown<LoginDialog>(poll, [](LoginDialog* dialog) { dialog->close(); });
        startup_options options;
        options.app = true;
        QCOMPARE(startup::run_application(options), 0);

        QVERIFY(!QFile::exists(dir.file(QStringLiteral("logs/") + week_old)));
        QVERIFY(!QFile::exists(dir.file(QStringLiteral("logs/") + yesterday)));
        const QString packed = dir.file(QStringLiteral("logs/") + yesterday + QStringLiteral(".gz"));
        QCOMPARE(utils::gunzip(read_all(packed)), "from " + yesterday.toUtf8() + "\n");
        QCOMPARE(mode_of(packed), 0600);
        QCOMPARE(read_all(dir.file(QStringLiteral("logs/") + not_ours)), "from " + not_ours.toUtf8() + "\n");

        const QString current = dir.file(QStringLiteral("logs/") + log_name(today));
        QCOMPARE(mode_of(current), 0600);
        const QString text = QString::fromUtf8(read_all(current));
        QVERIFY2(text.contains(QStringLiteral("] [    info] <Core/main>: Application launched, version ")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("] [    info] <Core/main>: Application terminated from login window\n")),
                 qPrintable(text));
    }
};

class JournalToolClosed : public QObject
{
    Q_OBJECT

private slots:
    // The stand-alone journal viewer ends the tool mode with 0 when its "Закрыть" is chosen.
    void close_action_ends_with_0()
    {
        testsupport::temp_dir dir;
        point_xdg_folders(dir);

        QString close_text;
        QTimer poll;
        when_shown<debug::VJournalWindow>(poll, [&close_text](debug::VJournalWindow* window) {
            auto* close = window->findChild<QAction*>(QStringLiteral("act_close"));
            QVERIFY(close);
            close_text = close->text();
            close->trigger();
        });
        startup_options options;
        options.tool = QStringLiteral("logs");
        QCOMPARE(startup::run_tool(options), 0);
        QCOMPARE(close_text, QStringLiteral("Закрыть"));
        QDirIterator files(dir.path(), QDir::Files, QDirIterator::Subdirectories);
        QVERIFY2(!files.hasNext(), qPrintable(files.hasNext() ? files.next() : QString()));
    }
};

class JournalToolConsole : public QObject
{
    Q_OBJECT

private slots:
    // The stand-alone viewer shows what its console line answers, and nothing else
    // of the journal: "sse.status" finds no handler there.
    void console_replies_are_shown()
    {
        testsupport::temp_dir dir;
        point_xdg_folders(dir);

        QStringList lines;
        bool replied = false;
        QString counted;
        int replies = 0;
        QTimer poll;
        QTimer watch;
        QElapsedTimer waited;
        when_shown<debug::VJournalWindow>(poll, [&](debug::VJournalWindow* window) {
            logs::journal::instance()->info(logs::category::core, QStringLiteral("test"), QStringLiteral("tool"),
                                            QStringLiteral("Not a console record"), 0);
            auto* console = window->findChild<QLineEdit*>(QStringLiteral("console"));
            console->setText(QStringLiteral("sse.status"));
            QTest::keyClick(console, Qt::Key_Return);
            waited.start();
            watch.setInterval(20);
            QObject::connect(&watch, &QTimer::timeout, window, [&, window] {
                lines.clear();
                const QTextDocument* document =
                    window->findChild<debug::VJournalTextWidget*>(QStringLiteral("output"))->document();
                for (QTextBlock b = document->firstBlock(); b.isValid(); b = b.next())
                    lines << b.text();
                replied = lines.join(QLatin1Char('\n')).contains(QStringLiteral("Missing command handler sse"));
                counted = window->findChild<QLabel*>(QStringLiteral("records_label"))->text();
                replies = static_cast<int>(window->shown().size());
                if (replied || waited.hasExpired(60000)) {
                    watch.stop();
                    window->findChild<QAction*>(QStringLiteral("act_close"))->trigger();
                }
            });
            watch.start();
        });
        startup_options options;
        options.tool = QStringLiteral("logs");
        QCOMPARE(startup::run_tool(options), 0);
        QVERIFY2(replied, qPrintable(lines.join(QLatin1Char('\n'))));
        const QString shown = lines.join(QLatin1Char('\n'));
        QVERIFY(shown.contains(QStringLiteral("Processing \"sse.status\"")));
        QVERIFY(!shown.contains(QStringLiteral("Not a console record")));
        // The status bar counts the replies shown.
        QCOMPARE(counted, QStringLiteral("Записей: %1").arg(replies));
        QVERIFY2(replies >= 2, qPrintable(counted));
    }
};

VELUNAR_TEST(JournalToolConsole)
VELUNAR_TEST(ApplicationClosedAtLogin)
VELUNAR_TEST(JournalToolClosed)
VELUNAR_TEST(ApplicationLogFolder)
VELUNAR_TEST(ApplicationAccountFromLauncher)
VELUNAR_TEST(ApplicationSipRegistration)
VELUNAR_TEST(ApplicationSignalRinging)
VELUNAR_TEST(ApplicationSignalAnswered)
#include "test_application_run.moc"
