// The executable's modes and exit codes, run as real processes. Each run uses a copy
// of the executable in a fresh folder (its application folder) and fresh XDG folders,
// so the test can tell which files a run wrote.
#include "process_sandbox.h"
#include "x_display.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include "app/ipc/instance_guard.h"
#include "app/startup/modes.h"
#include "core/utils/desktop.h"

#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTextCodec>
#include <QtCore/QProcess>
#include <QtNetwork/QLocalSocket>
#include <QtTest/QtTest>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <string>

#include <sys/types.h>
#include <unistd.h>

namespace {

// Ends a started program and, for a launcher, the application it started: a launcher
// ended by a signal leaves its application running. False when one outlives the
// process deadline.
bool end_with_children(QProcess& process)
{
    QStringList children;
    QFile list(QStringLiteral("/proc/%1/task/%1/children").arg(process.processId()));
    if (list.open(QIODevice::ReadOnly))
        children = QString::fromLatin1(list.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    process.terminate();
    if (!process.waitForFinished(testsupport::process_deadline_ms)) {
        process.kill();
        process.waitForFinished();
    }
    bool ended = true;
    for (const QString& pid : children) {
        ::kill(pid.toInt(), SIGTERM);
        QElapsedTimer waited;
        waited.start();
        while (QFile::exists(QStringLiteral("/proc/%1").arg(pid)) && waited.elapsed() < testsupport::process_deadline_ms)
            QTest::qWait(20);
        ended = ended && !QFile::exists(QStringLiteral("/proc/%1").arg(pid));
    }
    return ended;
}

// The application process a launcher started; 0 when there is none.
qint64 child_of(qint64 pid)
{
    QFile list(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (!list.open(QIODevice::ReadOnly))
        return 0;
    return QString::fromLatin1(list.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts).value(0).toLongLong();
}

// Stops a process for the object's life (SIGSTOP, then SIGCONT).
class stopped_process
{
public:
    explicit stopped_process(qint64 pid) : pid(pid) { stopped = pid > 0 && ::kill(pid_t(pid), SIGSTOP) == 0; }
    ~stopped_process() { resume(); }
    stopped_process(const stopped_process&) = delete;
    stopped_process& operator=(const stopped_process&) = delete;

    bool is_stopped() const { return stopped; }
    void resume()
    {
        if (stopped)
            ::kill(pid_t(pid), SIGCONT);
        stopped = false;
    }

private:
    qint64 pid;
    bool stopped = false;
};

// The journal line of a login window being shown.
const QByteArray login_window_shown = "Login banner file to load";

// Starts the program in `box` with its journal echoed to standard output and reads
// that output until the login window is shown, the process ends or the deadline.
QByteArray start_to_login_window(sandbox& box, QProcess& process, const QStringList& arguments)
{
    const QJsonObject debug{{QStringLiteral("logging"), QJsonObject{{QStringLiteral("enable_stdout"), true}}}};
    if (!box.dir.write(QStringLiteral("bin/velunar.debug.json"), QJsonDocument(debug).toJson()))
        return "cannot write the debug settings";
    box.start(process, arguments);
    if (!process.waitForStarted())
        return "the process did not start";
    QByteArray out;
    QElapsedTimer waited;
    waited.start();
    while (!out.contains(login_window_shown) && waited.elapsed() < testsupport::process_deadline_ms
           && process.state() == QProcess::Running) {
        process.waitForReadyRead(200);
        out += process.readAllStandardOutput();
    }
    return out;
}

} // namespace

class StartupProcess : public QObject
{
    Q_OBJECT

private slots:
    void window_icon_choice_data()
    {
        QTest::addColumn<bool>("given_exists");
        QTest::addColumn<bool>("app_ico_exists");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("given file") << true << true << "given";
        QTest::newRow("missing file, app.ico") << false << true << "app.ico";
        QTest::newRow("missing file, no app.ico") << false << false << "built-in";
    }

    void window_icon_choice()
    {
        QFETCH(bool, given_exists);
        QFETCH(bool, app_ico_exists);
        QFETCH(QString, chosen);

        testsupport::temp_dir dir;
        const QString given = dir.file(QStringLiteral("icon.png"));
        if (given_exists)
            QVERIFY(dir.write(QStringLiteral("icon.png"), "png"));
        const QString app_ico = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("app.ico"));
        QFile::remove(app_ico);
        if (app_ico_exists) {
            QFile file(app_ico);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString file = startup::window_icon_file(given);
        QFile::remove(app_ico);

        const QString expected = chosen == QLatin1String("given")     ? given
                                 : chosen == QLatin1String("app.ico") ? app_ico
                                                                      : QStringLiteral(":/images/app-icon.png");
        QCOMPARE(file, expected);
        QCOMPARE(startup::window_icon_file(QString()), QStringLiteral(":/images/app-icon.png"));
    }

    // Texts follow the Russian locale where the system has it; numbers keep the "C" form.
    void c_locale()
    {
        const std::string before = std::setlocale(LC_ALL, nullptr);
        startup::set_c_locale();
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 1.5);
        const QByteArray numeric = std::setlocale(LC_NUMERIC, nullptr);
        const QByteArray time = std::setlocale(LC_TIME, nullptr);
        const QByteArray codec = QTextCodec::codecForLocale()->name();
        std::setlocale(LC_ALL, before.c_str());

        QCOMPARE(QByteArray(text), QByteArray("1.5"));
        QCOMPARE(numeric, QByteArray("C"));
        QCOMPARE(codec, QByteArray("UTF-8"));
        const bool russian_installed = std::setlocale(LC_TIME, "ru_RU.UTF-8") != nullptr;
        std::setlocale(LC_ALL, before.c_str());
        if (russian_installed)
            QCOMPARE(time, QByteArray("ru_RU.UTF-8"));
    }

    void launch_record_branch_data()
    {
        QTest::addColumn<QString>("branch");
        QTest::addColumn<QString>("shown");
        QTest::newRow("develop") << "develop" << "main";
        QTest::newRow("master") << "master" << "master";
        QTest::newRow("feature") << "feature/develop" << "feature/develop";
    }

    void launch_record_branch()
    {
        QFETCH(QString, branch);
        QFETCH(QString, shown);
        QCOMPARE(startup::shown_branch(branch), shown);
    }

    void exit_codes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");

        QTest::newRow("unknown option") << QStringList{"--bogus"} << 1 << "Unknown option 'bogus'.";
        QTest::newRow("no help option") << QStringList{"--help"} << 1 << "Unknown option 'help'.";
        QTest::newRow("no version option") << QStringList{"--version", "--app"} << 1 << "Unknown option 'version'.";
        QTest::newRow("missing value") << QStringList{"--app", "--connection"} << 1
                                       << "Missing value after '--connection'.";
        QTest::newRow("unknown tool, launcher mode") << QStringList{"--tool", "foo"} << 255 << "";
        QTest::newRow("unknown tool, application mode") << QStringList{"--app", "--tool", "foo"} << 255 << "";
        QTest::newRow("tool name is case-sensitive") << QStringList{"--tool", "Logs"} << 255 << "";
    }

    // Nothing but the parser runs: no journal, no settings, no files.
    void exit_codes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, message);

        sandbox box;
        const run_result result = box.run(arguments);
        QVERIFY(result.finished);
        QCOMPARE(result.code, code);
        if (!message.isEmpty())
            QVERIFY2(result.err.contains(message.toUtf8()), result.err.constData());
        QCOMPARE(box.written_files(), QStringList());
    }

    // The options are checked before anything needs a display: without one, a bad
    // option still ends with its message and 1, and no crash report. Qt's own options
    // are left to Qt.
    void bad_option_without_a_display_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");

        QTest::newRow("launcher") << QStringList{"--bogus"} << QString() << 1 << "Unknown option 'bogus'.";
        QTest::newRow("application") << QStringList{"--app", "--proxy"} << QString() << 1
                                     << "Missing value after '--proxy'.";
        QTest::newRow("qt's platform option") << QStringList{"-platform", "offscreen", "--tool", "foo"} << QString()
                                              << 255 << "";
        QTest::newRow("qt's style option") << QStringList{"-style=fusion", "--app", "--tool", "foo"}
                                           << QStringLiteral("offscreen") << 255 << "";
    }

    void bad_option_without_a_display()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, platform);
        QFETCH(int, code);
        QFETCH(QString, message);

        sandbox box;
        box.platform = platform;
        const run_result result = box.run(arguments);
        QVERIFY(result.finished);
        QCOMPARE(result.code, code);
        if (!message.isEmpty())
            QVERIFY2(result.err.contains(message.toUtf8()), result.err.constData());
        QCOMPARE(box.written_files(), QStringList());
    }

    // A second start of the program for the same configuration folder brings the
    // first one's window forward and ends with 0 before it touches any settings; a
    // second launcher leaves the first one's socket to it.
    void second_start_hands_over_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("application") << QStringList{"--app"};
        QTest::newRow("launcher") << QStringList();
    }

    void second_start_hands_over()
    {
        QFETCH(QStringList, arguments);
        sandbox box;
        QProcess first;
        QByteArray out = start_to_login_window(box, first, arguments);
        QVERIFY2(out.contains(login_window_shown), out.right(4000).constData());

        const run_result second = box.run(arguments);
        QVERIFY(second.finished);
        QCOMPARE(second.code, 0);
        QVERIFY2(second.err.contains("The program already runs for the configuration folder "),
                 second.err.constData());
        QVERIFY2(second.err.contains(": its window is brought forward"), second.err.constData());

        QElapsedTimer waited;
        waited.start();
        const QByteArray brought = "A second start of the program brings this window forward";
        while (!out.contains(brought) && waited.elapsed() < testsupport::process_deadline_ms
               && first.state() == QProcess::Running) {
            first.waitForReadyRead(200);
            out += first.readAllStandardOutput();
        }
        QVERIFY2(out.contains(brought), out.right(4000).constData());
        QCOMPARE(first.state(), QProcess::Running);
        if (arguments.isEmpty()) {
            // The first launcher still serves its socket.
            QLocalSocket socket;
            socket.connectToServer(box.dir.file(QStringLiteral("tmp/vlnr-%1/vlnr_ipc").arg(::geteuid())));
            QVERIFY(socket.waitForConnected(testsupport::event_deadline_ms));
        }
        QVERIFY(end_with_children(first));
    }

    // A second start against a first copy that is stopped (SIGSTOP; a hung window looks
    // the same) claims no hand-over: once the hand-over time has passed without an
    // answer it tells the user in a box, with the first copy's process id, that the copy
    // runs but does not answer, and ends with its own code; a launcher ends with that
    // code too, without starting the run again. The test closes the box as a user would.
    void second_start_against_a_stopped_copy_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("application") << QStringList{"--app"};
        QTest::newRow("launcher") << QStringList();
    }

    void second_start_against_a_stopped_copy()
    {
        QFETCH(QStringList, arguments);
        // One connection for the whole run: the X server resets when its last client leaves.
        static x_display display;
        QVERIFY2(display.ok(), "no X display");
        sandbox box;
        QProcess first;
        const QByteArray out = start_to_login_window(box, first, arguments);
        QVERIFY2(out.contains(login_window_shown), out.right(4000).constData());
        const qint64 app_pid = arguments.isEmpty() ? child_of(first.processId()) : first.processId();
        QVERIFY(app_pid > 0);
        {
            stopped_process stopped(app_pid);
            QVERIFY(stopped.is_stopped());

            box.platform = QStringLiteral("xcb");
            QProcess second;
            QElapsedTimer waited;
            waited.start();
            box.start(second, arguments);
            QVERIFY(second.waitForStarted());
            const auto shown = display.wait_for(
                [](const x_display::window& w) { return w.title.contains(QStringLiteral("Велунар")); },
                testsupport::process_deadline_ms);
            const qint64 shown_after_ms = waited.elapsed();
            stopped.resume();
            QVERIFY2(shown.id != XCB_WINDOW_NONE, second.readAllStandardError().constData());
            QVERIFY2(shown_after_ms >= utils::ipc::instance_guard::handover_wait_ms,
                     qPrintable(QString::number(shown_after_ms)));
            QCOMPARE(second.state(), QProcess::Running);
            display.close(shown);
            QVERIFY2(second.waitForFinished(testsupport::process_deadline_ms), "the box did not end the start");
            QCOMPARE(second.exitStatus(), QProcess::NormalExit);
            QCOMPARE(second.exitCode(), utils::exit_code_copy_not_answering);
            const QByteArray err = second.readAllStandardError();
            QVERIFY2(err.contains(QStringLiteral("(process %1), but did not answer").arg(app_pid).toUtf8()),
                     err.constData());
            QVERIFY2(!err.contains("brought forward"), err.constData());
        }
        QVERIFY(end_with_children(first));
    }

    // A lock left by a run that was killed does not keep the next start out.
    void start_after_a_killed_run()
    {
        sandbox box;
        QProcess first;
        QByteArray out = start_to_login_window(box, first, {QStringLiteral("--app")});
        QVERIFY2(out.contains(login_window_shown), out.right(4000).constData());
        first.kill();
        QVERIFY(first.waitForFinished(testsupport::process_deadline_ms));
        QDirIterator locks(box.dir.file(QStringLiteral("config")), {QStringLiteral("velunar.lock")},
                           QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        QVERIFY(locks.hasNext());
        QProcess next;
        out = start_to_login_window(box, next, {QStringLiteral("--app")});
        QVERIFY2(out.contains(login_window_shown), out.right(4000).constData());
        next.terminate();
        if (!next.waitForFinished(testsupport::process_deadline_ms)) {
            next.kill();
            next.waitForFinished();
        }
    }

    // Without a display every mode that needs one says so and ends with 1: no abort,
    // no crash report, no file written.
    void no_display_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("journal tool") << QStringList{"--tool", "logs"};
        QTest::newRow("application") << QStringList{"--app"};
        QTest::newRow("launcher") << QStringList();
        QTest::newRow("unknown tool") << QStringList{"--tool", "bogus"};
    }

    void no_display()
    {
        QFETCH(QStringList, arguments);
        sandbox box;
        box.platform.clear();
        const run_result result = box.run(arguments);
        QVERIFY(result.finished);
        QCOMPARE(result.code, 1);
        QVERIFY2(result.err.contains(": no display could be opened: "), result.err.constData());
        QCOMPARE(box.written_files(), QStringList());
    }

    // Signing in from the command line: the main server joins the registry with the
    // empty ident. The journal goes to standard output (debug settings), and the
    // update check to the test server (application settings).
    void connection_option_adds_the_main_server()
    {
        testsupport::test_server server;
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        sandbox box;
        const QString update_url = server.base_url().toString() + QStringLiteral("/update");
        const QJsonObject app{{QStringLiteral("version"), 3},
                              {QStringLiteral("updates"), QJsonObject{{QStringLiteral("url"), update_url}}}};
        const QJsonObject debug{{QStringLiteral("logging"), QJsonObject{{QStringLiteral("enable_stdout"), true}}}};
        QVERIFY(box.dir.write(QStringLiteral("bin/velunar.app.json"), QJsonDocument(app).toJson()));
        QVERIFY(box.dir.write(QStringLiteral("bin/velunar.debug.json"), QJsonDocument(debug).toJson()));

        // The server as typed: upper-case scheme and a trailing "/".
        const QString password = QStringLiteral("admin-pass");
        const QString typed = QStringLiteral("HTTP://%1/").arg(server.host_port());
        QProcess process;
        box.start(process, {QStringLiteral("--app"), QStringLiteral("--connection"),
                            QStringLiteral("admin:%1@%2").arg(password, typed), QStringLiteral("--force-login")});
        QVERIFY(process.waitForStarted());
        QByteArray out;
        const QByteArray added = "Added server, ident \"\"";
        const QByteArray logged_in = "Logged in";
        QElapsedTimer waited;
        waited.start();
        while (!(out.contains(added) && out.contains(logged_in)) && waited.elapsed() < 30000
               && process.state() == QProcess::Running) {
            process.waitForReadyRead(200);
            out += process.readAllStandardOutput();
        }
        process.terminate();
        if (!process.waitForFinished(testsupport::process_deadline_ms)) {
            process.kill();
            process.waitForFinished();
        }
        out += process.readAllStandardOutput() + process.readAllStandardError();
        QVERIFY2(out.contains(added), out.right(4000).constData());
        QVERIFY2(out.contains(logged_in), out.right(4000).constData());
        QVERIFY(out.contains(QStringLiteral("Successfully parsed as \"admin:hidden@%1\"").arg(typed).toUtf8()));
        QVERIFY(out.contains("Logging in…"));
        QVERIFY(!out.contains(password.toUtf8()));
        // Nor in any file the run wrote (the settings keep it scrambled).
        QDirIterator files(box.dir.path(), QDir::Files, QDirIterator::Subdirectories);
        int read = 0;
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.fileName().endsWith(QLatin1String("/bin/velunar")) || !file.open(QIODevice::ReadOnly))
                continue;
            ++read;
            QVERIFY2(!file.readAll().contains(password.toUtf8()), qPrintable(file.fileName()));
        }
        QVERIFY(read > 0);
    }

    // A first start up to its login window loads no library that only some sessions
    // use: not the SIP library (incoming calls), FFmpeg's capture devices (screen
    // recording), the web engine (web cells, maps, web pages) nor FFmpeg's and
    // OpenCV's libraries (video, loaded at their first call). Through the
    // launcher, neither process loads them, and the launcher itself, which only
    // watches the application, loads none of the application's libraries (FFmpeg,
    // OpenCV, Qt Multimedia and WebEngine, the program's module).
    void login_window_loads_no_session_library_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("app") << QStringList{QStringLiteral("--app")};
        QTest::newRow("launcher") << QStringList();
    }

    void login_window_loads_no_session_library()
    {
        QFETCH(QStringList, arguments);
        sandbox box;
        QProcess process;
        const QByteArray out = start_to_login_window(box, process, arguments);
        // The maps of the started process, and of the launcher's application.
        QStringList maps;
        QStringList pids{QString::number(process.processId())};
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(process.processId()));
        if (children.open(QIODevice::ReadOnly))
            pids += QString::fromLatin1(children.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString& pid : pids) {
            QFile file(QStringLiteral("/proc/%1/maps").arg(pid));
            if (file.open(QIODevice::ReadOnly))
                maps << QString::fromLatin1(file.readAll());
        }
        QVERIFY(end_with_children(process));
        QVERIFY2(out.contains(login_window_shown), out.right(4000).constData());
        QCOMPARE(maps.size(), arguments.isEmpty() ? 2 : 1);
        for (const QString& map : maps) {
            QVERIFY(map.contains(QLatin1String("libQt5Widgets")));
            QVERIFY(!map.contains(QLatin1String("liblinphone")));
            QVERIFY(!map.contains(QLatin1String("libavdevice")));
            QVERIFY(!map.contains(QLatin1String("libQt5WebEngine")));
            // FFmpeg's and OpenCV's libraries, with the many they bring, load at the
            // first video.
            for (const char* library : {"libavcodec", "libavformat", "libavfilter", "libswscale", "libopencv"})
                QVERIFY2(!map.contains(QLatin1String(library)), library);
        }
        QVERIFY(maps.last().contains(QLatin1String("libvelunar_application")));
        if (arguments.isEmpty()) {
            for (const char* library : {"libQt5Multimedia", "libvelunar_application"})
                QVERIFY2(!maps.first().contains(QLatin1String(library)), library);
        }
    }

    // A crash of the application (here a fatal signal at the login window) writes its
    // report beside the executable, with the frames of the application's code named.
    void application_crash_leaves_report()
    {
        sandbox box;
        QProcess process;
        const QByteArray out = start_to_login_window(box, process, {QStringLiteral("--app")});
        QVERIFY2(out.contains(login_window_shown), out.right(4000).constData());
        QCOMPARE(::kill(static_cast<pid_t>(process.processId()), SIGSEGV), 0);
        QVERIFY(process.waitForFinished(testsupport::process_deadline_ms));
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        QCOMPARE(process.exitCode(), SIGSEGV);

        const QStringList reports = QDir(box.dir.file(QStringLiteral("bin")))
                                        .entryList({QStringLiteral("velunar_*.dmp")}, QDir::Files);
        QCOMPARE(reports.size(), 1);
        QFile file(box.dir.file(QStringLiteral("bin/") + reports.first()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString report = QString::fromUtf8(file.readAll());
        QVERIFY2(report.contains(QStringLiteral("Signal: %1 (SIGSEGV)\n").arg(SIGSEGV)), qPrintable(report));
        // The event loop of the login window, under the application's start and main.
        QVERIFY2(report.contains(QStringLiteral("run_application")), qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("velunar(main+")), qPrintable(report));
    }

    // A signal that asks the program to end (the desktop's logout or shutdown, Ctrl+C,
    // a closed terminal) ends the application at its login window as closing the
    // window does: exit code 0, no crash report.
    void signal_at_the_login_window_ends_with_0_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void signal_at_the_login_window_ends_with_0()
    {
        QFETCH(int, signal);
        sandbox box;
        QProcess process;
        QByteArray out = start_to_login_window(box, process, {QStringLiteral("--app")});
        QVERIFY2(out.contains(login_window_shown), out.right(4000).constData());
        QCOMPARE(::kill(static_cast<pid_t>(process.processId()), signal), 0);
        QVERIFY(process.waitForFinished(testsupport::process_deadline_ms));
        out += process.readAllStandardOutput();
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QVERIFY2(out.contains(QStringLiteral("Signal %1 received: the program ends").arg(signal).toUtf8()),
                 out.right(4000).constData());
        QVERIFY2(out.contains("Application terminated from login window"), out.right(4000).constData());
        QCOMPARE(QDir(box.dir.file(QStringLiteral("bin"))).entryList({QStringLiteral("velunar_*.dmp")}, QDir::Files),
                 QStringList());
    }

    // Under the launcher: SIGTERM to the application ends it with 0, and the launcher
    // with it, without a restart; SIGTERM to the launcher goes on to the application,
    // and both end with 0, none left behind.
    void signal_under_the_launcher_data()
    {
        QTest::addColumn<bool>("to_application");
        QTest::newRow("to the application") << true;
        QTest::newRow("to the launcher") << false;
    }

    void signal_under_the_launcher()
    {
        QFETCH(bool, to_application);
        sandbox box;
        QProcess launcher;
        QByteArray out = start_to_login_window(box, launcher, {});
        QVERIFY2(out.contains(login_window_shown), out.right(4000).constData());
        const qint64 app_pid = child_of(launcher.processId());
        QVERIFY(app_pid > 0);
        const qint64 target = to_application ? app_pid : launcher.processId();
        QElapsedTimer waited;
        waited.start();
        QCOMPARE(::kill(static_cast<pid_t>(target), SIGTERM), 0);
        const bool launcher_ended = launcher.waitForFinished(testsupport::process_deadline_ms);
        while (QFile::exists(QStringLiteral("/proc/%1").arg(app_pid)) && waited.elapsed() < testsupport::process_deadline_ms)
            QTest::qWait(20);
        const bool app_ended = !QFile::exists(QStringLiteral("/proc/%1").arg(app_pid));
        if (!app_ended)
            ::kill(static_cast<pid_t>(app_pid), SIGKILL);
        if (!launcher_ended) {
            launcher.kill();
            launcher.waitForFinished();
        }
        out += launcher.readAllStandardOutput();
        const QByteArray err = launcher.readAllStandardError();
        std::fprintf(stderr, "SIGTERM to both ended: %lld ms\n", static_cast<long long>(waited.elapsed()));
        QVERIFY2(app_ended, "the application was left running");
        QVERIFY2(launcher_ended, "the launcher did not end");
        QCOMPARE(launcher.exitStatus(), QProcess::NormalExit);
        QCOMPARE(launcher.exitCode(), 0);
        QVERIFY2(err.contains("App finished with code 0"), err.constData());
        QCOMPARE(out.count("Application launched, version"), 1);
        QVERIFY2(out.contains("Signal 15 received: the program ends"), out.right(4000).constData());
    }

    // The journal viewer runs alone: it stays up until closed and touches no settings file.
    void journal_tool_touches_no_settings()
    {
        sandbox box;
        QProcess process;
        box.start(process, {QStringLiteral("--tool"), QStringLiteral("logs"), QStringLiteral("--app")});
        QVERIFY(process.waitForStarted());
        QVERIFY(!process.waitForFinished(1500));
        process.terminate();
        QVERIFY(process.waitForFinished(testsupport::process_deadline_ms));
        QCOMPARE(box.written_files(), QStringList());
    }
};

VELUNAR_TEST(StartupProcess)
#include "test_modes.moc"
