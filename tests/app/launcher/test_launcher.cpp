#include "app/ipc/ipc_client.h"
#include "app/ipc/socket_folder.h"
#include "app/launcher/launcher.h"
#include "app/launcher/launcher_failure_message.h"
#include "support/test_support.h"

#include "../ipc/ipc_test_support.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtCore/QRegularExpression>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>
#include <QtWidgets/QMessageBox>

#include <csignal>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

Q_DECLARE_METATYPE(QList<QStringList>)

namespace {

const QString failure_text = QStringLiteral(
    "Приложение «Велунар» завершило работу с ошибкой.\n"
    "Запустите его самостоятельно и обратитесь в службу технической поддержки.");

struct child_run {
    qint64 pid = 0;
    QStringList arguments;
};

// Restart delays asked for by a launcher; the restarts follow at once.
struct recorded_delays {
    QList<int> delays;
    // Child runs seen when each delay was asked for.
    QList<int> runs_then;
};

} // namespace

class launcher_test : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::temp_dir> dir;
    // The launchers' sockets live in a folder of the test's own.
    std::unique_ptr<ipctest::socket_sandbox> sockets;
    // Failure messages shown: title, text, and whether the box was critical with Ok.
    QStringList messages;

    QString log_path() const { return dir->file(QStringLiteral("runs.log")); }

    // The child's runs so far, from its log.
    QList<child_run> runs() const
    {
        QList<child_run> result;
        QFile log(log_path());
        if (!log.open(QIODevice::ReadOnly))
            return result;
        const QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& line : lines) {
            QStringList fields = line.split(QLatin1Char('\t'));
            child_run run;
            run.pid = fields.takeFirst().toLongLong();
            run.arguments = fields;
            result << run;
        }
        return result;
    }

    QList<QStringList> run_arguments() const
    {
        QList<QStringList> result;
        for (const child_run& run : runs())
            result << run.arguments;
        return result;
    }

    void set_actions(const QString& actions) { qputenv("LAUNCHER_CHILD_ACTIONS", actions.toUtf8()); }

    // A clock whose single shots are recorded and run at once: the launcher's
    // 3000 ms wait before a restart becomes an immediate one.
    class skipping_clock final : public utils::clock
    {
    public:
        skipping_clock(const launcher_test* test, recorded_delays& record)
            : test(test)
            , record(record)
        {
        }
        QDateTime now() const override { return QDateTime::currentDateTime(); }
        steady_point steady() const override { return std::chrono::steady_clock::now(); }
        void single_shot(int milliseconds, QObject* context, std::function<void()> function) override
        {
            record.delays << milliseconds;
            record.runs_then << test->runs().size();
            QTimer::singleShot(0, context, std::move(function));
        }

    private:
        const launcher_test* test;
        recorded_delays& record;
    };
    std::unique_ptr<skipping_clock> delays_clock;

    void skip_delays(utils::launcher& launcher, recorded_delays& record)
    {
        delays_clock = std::make_unique<skipping_clock>(this, record);
        launcher.set_clock(delays_clock.get());
    }

    // Wires the launcher as the launcher mode does (failure message, normal end),
    // starts it and runs the event loop until it ends; returns the loop's exit code.
    int run_launcher(utils::launcher& launcher)
    {
        QObject connections;
        connect(&launcher, &utils::launcher::failure_limit_reached, &connections, [this] {
            utils::launcher_failure_message([this](QMessageBox& box) {
                const bool critical_ok =
                    box.icon() == QMessageBox::Critical && box.standardButtons() == QMessageBox::Ok;
                messages << box.windowTitle() << box.text() << QString::number(critical_ok);
            });
        });
        connect(&launcher, &utils::launcher::terminated_normally, &connections, &QCoreApplication::quit);
        connect(&launcher, &utils::launcher::copy_not_answering, &connections,
                [] { QCoreApplication::exit(utils::launcher::copy_not_answering_code); });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-100); });
        guard.start(30000);
        launcher.start();
        return QCoreApplication::exec();
    }

    // The failure message was shown once, as a critical box with an Ok button.
    void verify_failure_message() const
    {
        QCOMPARE(messages, (QStringList{QStringLiteral("Велунар"), failure_text, QStringLiteral("1")}));
    }

    // No child starts any more.
    void verify_no_further_run(int count)
    {
        QTest::qWait(200);
        QCOMPARE(runs().size(), count);
    }

private slots:
    void init()
    {
        dir = std::make_unique<testsupport::temp_dir>();
        sockets = std::make_unique<ipctest::socket_sandbox>();
        messages.clear();
        qputenv("LAUNCHER_CHILD_LOG", QFile::encodeName(log_path()));
    }

    void cleanup()
    {
        qunsetenv("LAUNCHER_CHILD_LOG");
        qunsetenv("LAUNCHER_CHILD_ACTIONS");
        sockets.reset();
        dir.reset();
    }

    void exit_codes_data()
    {
        QTest::addColumn<QStringList>("base");
        QTest::addColumn<QString>("actions");
        QTest::addColumn<QList<QStringList>>("expected_runs");
        QTest::addColumn<int>("delays");
        QTest::addColumn<int>("exit_code");

        const QString app = QStringLiteral("--app");
        const QString no_autologin = QStringLiteral("--no-autologin");
        const QString force_login = QStringLiteral("--force-login");
        const QStringList title{QStringLiteral("--title"), QStringLiteral("Пост охраны №1")};

        QTest::newRow("0 ends the launcher with 0")
            << title << "0" << QList<QStringList>{title + QStringList{app}} << 0 << 0;
        QTest::newRow("175 restarts at once without autologin")
            << QStringList() << "175,0" << QList<QStringList>{{app}, {app, no_autologin}} << 0 << 0;
        QTest::newRow("176 restarts at once with forced login")
            << QStringList() << "176,0" << QList<QStringList>{{app}, {app, force_login}} << 0 << 0;
        QTest::newRow("flags last one run only")
            << title << "175,176,0"
            << QList<QStringList>{title + QStringList{app}, title + QStringList{app, no_autologin},
                                  title + QStringList{app, force_login}}
            << 0 << 0;
        QTest::newRow("after a failure every run forces login, but a change of user")
            << QStringList() << "1,175,0,"
            << QList<QStringList>{{app}, {app, force_login}, {app, no_autologin}} << 1 << 0;
        // A sign-out must reach the login window: "--force-login" given to the
        // launcher (the demo's shortcut) would sign the same account in again.
        QTest::newRow("a sign-out drops a given forced login")
            << QStringList{QStringLiteral("--connection"), QStringLiteral("demo:demo@127.0.0.1"), force_login}
            << "175,176,0"
            << QList<QStringList>{{QStringLiteral("--connection"), QStringLiteral("demo:demo@127.0.0.1"), force_login,
                                   app},
                                  {QStringLiteral("--connection"), QStringLiteral("demo:demo@127.0.0.1"), app,
                                   no_autologin},
                                  {QStringLiteral("--connection"), QStringLiteral("demo:demo@127.0.0.1"), force_login,
                                   app}}
            << 0 << 0;
        QTest::newRow("a flag given to the launcher is never added")
            << QStringList{no_autologin} << "175,176,kill,0"
            << QList<QStringList>{{no_autologin, app}, {no_autologin, app}, {no_autologin, app}, {no_autologin, app}}
            << 1 << 0;
        QTest::newRow("xcompat selects the xcb platform")
            << QStringList{QStringLiteral("--xcompat")} << "176,0"
            << QList<QStringList>{{QStringLiteral("--xcompat"), app, QStringLiteral("-platform"), QStringLiteral("xcb")},
                                  {QStringLiteral("--xcompat"), app, QStringLiteral("-platform"), QStringLiteral("xcb"),
                                   force_login}}
            << 0 << 0;
        QTest::newRow("xcompat keeps a given platform")
            << QStringList{QStringLiteral("--xcompat"), QStringLiteral("-platform"), QStringLiteral("wayland")} << "0"
            << QList<QStringList>{{QStringLiteral("--xcompat"), QStringLiteral("-platform"), QStringLiteral("wayland"), app}}
            << 0 << 0;
        // The run told the user that another copy of its configuration does not answer:
        // another run would only tell it again.
        QTest::newRow("174 ends the launcher with 174, without a restart")
            << QStringList() << "174,0" << QList<QStringList>{{app}} << 0 << 174;
        QTest::newRow("third failure gives up, immediate restarts between")
            << QStringList() << "3,175,kill,176,255,0"
            << QList<QStringList>{{app}, {app, force_login}, {app, no_autologin}, {app, force_login}, {app, force_login}}
            << 2 << 1;
    }

    void exit_codes()
    {
        QFETCH(QStringList, base);
        QFETCH(QString, actions);
        QFETCH(QList<QStringList>, expected_runs);
        QFETCH(int, delays);
        QFETCH(int, exit_code);

        set_actions(actions);
        const QStringList codes = actions.split(QLatin1Char(','));
        for (int i = 0; i < expected_runs.size(); ++i) {
            const QString code = codes.at(i) == QLatin1String("kill") ? QStringLiteral("9") : codes.at(i);
            QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("App finished with code ") + code));
        }

        utils::launcher launcher(QStringLiteral(LAUNCHER_CHILD_PATH), base, testsupport::unique_socket_name());
        recorded_delays record;
        skip_delays(launcher, record);
        QCOMPARE(run_launcher(launcher), exit_code);

        QCOMPARE(run_arguments(), expected_runs);
        QCOMPARE(record.delays, QVector<int>(delays, 3000).toList());
        if (exit_code == 1)
            verify_failure_message();
        else
            QVERIFY(messages.isEmpty());
        verify_no_further_run(expected_runs.size());
    }

    void killed_child_restarts_after_delay()
    {
        set_actions(QStringLiteral("sleep,0"));
        utils::launcher launcher(QStringLiteral(LAUNCHER_CHILD_PATH), {}, testsupport::unique_socket_name());
        recorded_delays record;
        skip_delays(launcher, record);

        // Kill the first run once it is up.
        QTimer killer;
        connect(&killer, &QTimer::timeout, [&] {
            const QList<child_run> seen = runs();
            if (seen.isEmpty())
                return;
            killer.stop();
            QCOMPARE(::kill(static_cast<pid_t>(seen.first().pid), SIGKILL), 0);
        });
        killer.start(10);
        QTest::ignoreMessage(QtDebugMsg, "App finished with code 9");
        QTest::ignoreMessage(QtDebugMsg, "App finished with code 0");
        QCOMPARE(run_launcher(launcher), 0);

        QCOMPARE(record.delays, QList<int>{3000});
        QCOMPARE(record.runs_then, QList<int>{1}); // nothing restarted before the delay
        QCOMPARE(run_arguments(), (QList<QStringList>{{QStringLiteral("--app")},
                                                      {QStringLiteral("--app"), QStringLiteral("--force-login")}}));
        QVERIFY(messages.isEmpty());
    }

    // A signal to the launcher goes on to the run, and the launcher ends with it: with
    // the run's code when it ends by itself (0 after a clean end, 1 when the signal
    // killed it), after stop_wait_ms killed when it does not; nothing restarts.
    void stop_ends_with_the_run_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("code");
        QTest::newRow("ends with 0") << "term0" << 0;
        QTest::newRow("killed by the signal") << "sleep" << 1;
        QTest::newRow("deaf to it, killed after the wait") << "deaf" << 1;
    }

    void stop_ends_with_the_run()
    {
        QFETCH(QString, action);
        QFETCH(int, code);
        set_actions(action + QStringLiteral(",0"));
        utils::launcher launcher(QStringLiteral(LAUNCHER_CHILD_PATH), {}, testsupport::unique_socket_name());
        recorded_delays record;
        // The deaf run's wait passes at once; the others end before it.
        const bool deaf = action == QLatin1String("deaf");
        if (deaf)
            skip_delays(launcher, record);
        connect(&launcher, &utils::launcher::ended, [](int ended_with) { QCoreApplication::exit(ended_with); });
        QTimer stopper;
        connect(&stopper, &QTimer::timeout, [&] {
            if (runs().isEmpty())
                return;
            stopper.stop();
            launcher.stop(SIGTERM);
        });
        stopper.start(10);
        QTest::ignoreMessage(QtDebugMsg, "Launcher ends on signal 15");
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^App finished with code ")));
        if (deaf)
            QTest::ignoreMessage(QtDebugMsg, "The application did not end within 10000 ms: killed");
        QCOMPARE(run_launcher(launcher), code);
        if (deaf)
            QCOMPARE(record.delays, QList<int>{utils::launcher::stop_wait_ms});
        verify_no_further_run(1);
        QVERIFY(messages.isEmpty());
    }

    // Asked to end while no run is up (waiting to restart), it ends at once with 0.
    void stop_while_no_run_ends_at_once()
    {
        utils::launcher launcher(QStringLiteral(LAUNCHER_CHILD_PATH), {}, testsupport::unique_socket_name());
        QSignalSpy ended(&launcher, &utils::launcher::ended);
        QTest::ignoreMessage(QtDebugMsg, "Launcher ends on signal 15");
        launcher.stop(SIGTERM);
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended.first().first().toInt(), 0);
        launcher.start();
        verify_no_further_run(0);
    }

    void restart_timer_waits_3000_ms()
    {
        set_actions(QStringLiteral("kill,0"));
        utils::launcher launcher(QStringLiteral(LAUNCHER_CHILD_PATH), {}, testsupport::unique_socket_name());
        QElapsedTimer since_first_run;
        qint64 waited = -1;
        QTimer watcher;
        connect(&watcher, &QTimer::timeout, [&] {
            const int count = runs().size();
            if (count == 1 && !since_first_run.isValid())
                since_first_run.start();
            if (count == 2 && waited < 0)
                waited = since_first_run.elapsed();
        });
        watcher.start(5);
        // The second run may end before the watcher sees it.
        connect(&launcher, &utils::launcher::terminated_normally, [&] {
            if (waited < 0)
                waited = since_first_run.elapsed();
        });
        QCOMPARE(run_launcher(launcher), 0);
        QCOMPARE(runs().size(), 2);
        // A coarse timer may fire up to 5 % early.
        QVERIFY2(waited >= 2850 && waited < 10000, qPrintable(QString::number(waited)));
    }

    void failed_start_counts_as_failure_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::newRow("missing program") << false;
        QTest::newRow("program not executable") << true;
    }

    void failed_start_counts_as_failure()
    {
        QFETCH(bool, exists);
        const QString program = dir->file(QStringLiteral("velunar"));
        if (exists)
            QVERIFY(dir->write(QStringLiteral("velunar"), QByteArrayLiteral("#!/bin/sh\nexit 0\n")));
        utils::launcher launcher(program, {}, testsupport::unique_socket_name());
        recorded_delays record;
        skip_delays(launcher, record);
        for (int i = 0; i < 3; ++i)
            QTest::ignoreMessage(QtDebugMsg, "operator () Process failure: FailedToStart");

        QCOMPARE(run_launcher(launcher), 1);
        QCOMPARE(record.delays, (QList<int>{3000, 3000}));
        verify_failure_message();
    }

    // The launcher serves the single-instance socket from its creation and keeps an
    // account handed over by one run for the next, however many runs it restarts.
    void serves_the_ipc_socket()
    {
        qRegisterMetaType<settings::account>();
        const QString name = testsupport::unique_socket_name();
        set_actions(QStringLiteral("175,0"));
        utils::launcher launcher(QStringLiteral(LAUNCHER_CHILD_PATH), {}, name);
        const settings::account bob(QStringLiteral("cloud.example.ru"), QStringLiteral("bob"), QStringLiteral("pw"));
        {
            utils::ipc::ipc_client ending_run(nullptr, name);
            ending_run.send_change_user(bob);
        }
        QCOMPARE(run_launcher(launcher), 0);
        QCOMPARE(runs().size(), 2);

        utils::ipc::ipc_client next_run(nullptr, name);
        QSignalSpy received(&next_run, &utils::ipc::ipc_client::account_received);
        QVERIFY(received.wait(testsupport::event_deadline_ms));
        QVERIFY(received.takeFirst().at(0).value<settings::account>() == bob);
    }

    void foreign_socket_in_the_shared_folder_is_left_alone_data()
    {
        QTest::addColumn<bool>("runtime_folder");
        QTest::newRow("runtime folder") << true;
        QTest::newRow("per-user folder in the temporary folder") << false;
    }

    // Another user got there first and listens in the shared temporary folder under
    // the launcher's socket name: the launcher and its runs neither touch nor use it,
    // and hand the account over between themselves.
    void foreign_socket_in_the_shared_folder_is_left_alone()
    {
        QFETCH(bool, runtime_folder);
        qRegisterMetaType<settings::account>();
        const QString name = testsupport::unique_socket_name();
        ipctest::foreign_listener foreign(sockets->shared_path(name));
        QVERIFY(foreign.is_listening());
        std::optional<ipctest::scoped_env> runtime;
        if (runtime_folder) {
            const QString folder = sockets->temp_path() + QStringLiteral("/runtime");
            QVERIFY(QDir().mkdir(folder));
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            runtime.emplace("XDG_RUNTIME_DIR", folder);
        }

        set_actions(QStringLiteral("175,0"));
        utils::launcher launcher(QStringLiteral(LAUNCHER_CHILD_PATH), {}, name);
        const settings::account bob(QStringLiteral("cloud.example.ru"), QStringLiteral("bob"), QStringLiteral("pw"));
        {
            utils::ipc::ipc_client ending_run(nullptr, name);
            ending_run.send_change_user(bob);
        }
        QCOMPARE(run_launcher(launcher), 0);
        utils::ipc::ipc_client next_run(nullptr, name);
        QSignalSpy received(&next_run, &utils::ipc::ipc_client::account_received);
        QVERIFY(received.wait(testsupport::event_deadline_ms));
        QVERIFY(received.takeFirst().at(0).value<settings::account>() == bob);

        QVERIFY(foreign.only_probe_connected());
    }

    // Another user made the per-user folder first and listens in it and in the shared
    // folder: the launcher serves its socket from a private folder of its own, hands
    // that folder to its runs, and removes it at its end. No account goes to the other
    // user and none comes from there; an application started by hand (no folder
    // handed) connects nowhere.
    void folder_of_its_own_when_the_per_user_folder_is_taken()
    {
        qRegisterMetaType<settings::account>();
        const QString name = testsupport::unique_socket_name();
        const QString folder = sockets->own_folder();
        QVERIFY(QDir().mkdir(folder));
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
        ipctest::foreign_listener in_folder(sockets->own_path(name));
        ipctest::foreign_listener shared(sockets->shared_path(name));
        QVERIFY(in_folder.is_listening() && shared.is_listening());

        const QByteArray refused = QStringLiteral("IPC folder %1 refused: mode 0777, not 0700").arg(folder).toUtf8();
        QTest::ignoreMessage(QtCriticalMsg, refused.constData());
        set_actions(QStringLiteral("175,0"));
        QString handed;
        {
            utils::launcher launcher(QStringLiteral(LAUNCHER_CHILD_PATH), {}, name);
            QCOMPARE(run_launcher(launcher), 0);
            const QList<child_run> done = runs();
            QCOMPARE(done.size(), 2);
            const QString prefix = QStringLiteral("VELUNAR_IPC_DIR=");
            QVERIFY(done.at(0).arguments.last().startsWith(prefix));
            handed = done.at(0).arguments.last().mid(prefix.size());
            QCOMPARE(done.at(1).arguments.last(), prefix + handed);
            QVERIFY2(handed.startsWith(folder + QLatin1Char('-')), qPrintable(handed));
            QCOMPARE(utils::ipc::check_private_folder(handed, ::geteuid()).fault, utils::ipc::folder_fault::none);

            const settings::account bob(QStringLiteral("cloud.example.ru"), QStringLiteral("bob"),
                                        QStringLiteral("pw"));
            {
                const ipctest::scoped_env in_run(utils::ipc::handed_folder_variable, handed);
                {
                    utils::ipc::ipc_client ending_run(nullptr, name);
                    ending_run.send_change_user(bob);
                }
                utils::ipc::ipc_client next_run(nullptr, name);
                QSignalSpy received(&next_run, &utils::ipc::ipc_client::account_received);
                QVERIFY(received.wait(testsupport::event_deadline_ms));
                QVERIFY(received.takeFirst().at(0).value<settings::account>() == bob);
            }

            QTest::ignoreMessage(QtCriticalMsg, refused.constData());
            QTest::ignoreMessage(QtWarningMsg, "IPC client not connected: no private socket folder");
            utils::ipc::ipc_client by_hand(nullptr, name);
            QSignalSpy received(&by_hand, &utils::ipc::ipc_client::account_received);
            QCoreApplication::processEvents();
            QVERIFY(received.isEmpty());
        }
        QVERIFY(!QFileInfo::exists(handed));
        QVERIFY(in_folder.only_probe_connected());
        QVERIFY(shared.only_probe_connected());
    }
};

VELUNAR_TEST(launcher_test)
#include "test_launcher.moc"
