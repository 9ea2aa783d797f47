// A signal that asks the program to end (SIGTERM, SIGINT, SIGHUP) ends it from any
// state, as real processes on the test's X display against the test server: a box up
// over the login window, a sign-in in progress, the main window's requests pending.
// Each run ends with 0 and no crash report, without a box, within a bound far below the
// deadlines of the requests it leaves (30 s each): a wait for them would show.
#include "process_sandbox.h"
#include "x_display.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QDateTime>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtTest/QtTest>

#include <csignal>
#include <cstdio>
#include <functional>

#include <sys/types.h>
#include <unistd.h>

namespace {

// How soon a signalled run must have ended: the program itself ends within about a
// second; the rest allows for a loaded machine (a run that waited for one pending
// request would take its 30 s deadline).
constexpr int box_end_ms = 5000;         // the login window's box up
constexpr int launcher_end_ms = 8000;    // both processes, the box up
constexpr int sign_in_end_ms = 6000;     // a sign-in in progress
constexpr int main_window_end_ms = 10000; // the main window with its requests pending

// The API paths that a sign-in and the main window ask for, answered normally while
// every other one drips.
const QStringList answered_paths{QStringLiteral("/api/settings"), QStringLiteral("/api/login")};
// Slow answers: the head at once, then a byte every few seconds.
constexpr int drip_every_ms = 3000;

const QString password = QStringLiteral("admin-pass");
const QByteArray login_window_shown = "Login banner file to load";

// One connection for the whole run: the X server resets when its last client leaves.
x_display& display()
{
    static x_display connection;
    return connection;
}

bool is_error_box(const x_display::window& w)
{
    return w.title.startsWith(QStringLiteral("Ошибка"));
}

bool box_shown()
{
    for (const x_display::window& w : display().top_levels()) {
        if (is_error_box(w))
            return true;
    }
    return false;
}

// The run's settings: the update check at the test server, the journal on standard
// output.
bool write_settings(sandbox& box, testsupport::test_server& server)
{
    const QString update_url = server.base_url().toString() + QStringLiteral("/update");
    const QJsonObject app{{QStringLiteral("version"), 3},
                          {QStringLiteral("updates"), QJsonObject{{QStringLiteral("url"), update_url}}}};
    const QJsonObject debug{{QStringLiteral("logging"), QJsonObject{{QStringLiteral("enable_stdout"), true}}}};
    return box.dir.write(QStringLiteral("bin/velunar.app.json"), QJsonDocument(app).toJson())
           && box.dir.write(QStringLiteral("bin/velunar.debug.json"), QJsonDocument(debug).toJson());
}

QStringList sign_in_arguments(const testsupport::test_server& server, const QString& pass)
{
    return {QStringLiteral("--connection"), QStringLiteral("admin:%1@%2").arg(pass, server.address()),
            QStringLiteral("--force-login")};
}

// Reads the output into out until done() holds, the process ends or the deadline.
bool read_until(QProcess& process, QByteArray& out, const std::function<bool()>& done,
                int deadline_ms = testsupport::process_deadline_ms)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < deadline_ms && process.state() == QProcess::Running) {
        process.waitForReadyRead(100);
        out += process.readAllStandardOutput();
    }
    return done();
}

bool read_until(QProcess& process, QByteArray& out, const QByteArray& needle)
{
    return read_until(process, out, [&out, &needle] { return out.contains(needle); });
}

// Waits for the process to end, looking for an error box meanwhile; the time it took.
qint64 wait_for_end(QProcess& process, QByteArray& out, bool& box_seen, const QElapsedTimer& since)
{
    while (process.state() == QProcess::Running && since.elapsed() < testsupport::process_deadline_ms) {
        process.waitForFinished(50);
        out += process.readAllStandardOutput();
        box_seen = box_seen || box_shown();
    }
    const qint64 took = since.elapsed();
    if (process.state() == QProcess::Running) {
        process.kill();
        process.waitForFinished();
    }
    out += process.readAllStandardOutput();
    return took;
}

QStringList crash_reports(const sandbox& box)
{
    return QDir(box.dir.file(QStringLiteral("bin"))).entryList({QStringLiteral("velunar_*.dmp")}, QDir::Files);
}

// The application process a launcher started; 0 when there is none.
qint64 child_of(qint64 pid)
{
    QFile list(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (!list.open(QIODevice::ReadOnly))
        return 0;
    return QString::fromLatin1(list.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts).value(0).toLongLong();
}

bool is_running(qint64 pid)
{
    return pid > 0 && QFile::exists(QStringLiteral("/proc/%1").arg(pid));
}

// Every API path but answered_paths drips, as a server that answers slowly.
bool drip_everything_else(testsupport::test_server& server)
{
    for (const QString& path : answered_paths) {
        // A pause of a millisecond: the rule only keeps the path out of the next one.
        if (!server.add_rule(testsupport::rule(path).delay(1).count(0)))
            return false;
    }
    return server.add_rule(testsupport::rule(QStringLiteral("*")).drip(1, drip_every_ms).count(0));
}

QString user_file(const sandbox& box)
{
    QDirIterator it(box.dir.path(), {QStringLiteral("velunar.user.json")}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

int requests_to(testsupport::test_server& server, const QString& path)
{
    int count = 0;
    for (const testsupport::logged_request& r : server.requests())
        count += r.path.compare(path, Qt::CaseInsensitive) == 0 ? 1 : 0;
    return count;
}

} // namespace

class SignalEnd : public QObject
{
    Q_OBJECT

    testsupport::test_server server;

private slots:
    void initTestCase()
    {
        QVERIFY2(display().ok(), "no X display");
        QVERIFY2(server.start(), qPrintable(server.error_text()));
    }

    void init() { QVERIFY(server.reset()); }

    // A failed sign-in's box up over the login window ("Неверный логин или пароль"):
    // the signal closes it and the window, and the run ends with 0. Under the launcher
    // the signal goes to the launcher (the desktop's logout), which passes it on.
    void signal_with_the_error_box_up_data()
    {
        QTest::addColumn<bool>("launcher");
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("twice");
        QTest::newRow("SIGTERM") << false << int(SIGTERM) << false;
        QTest::newRow("SIGINT") << false << int(SIGINT) << false;
        QTest::newRow("SIGHUP") << false << int(SIGHUP) << false;
        // A second signal while ending undoes nothing.
        QTest::newRow("SIGTERM twice") << false << int(SIGTERM) << true;
        QTest::newRow("SIGTERM to the launcher") << true << int(SIGTERM) << false;
    }

    void signal_with_the_error_box_up()
    {
        QFETCH(bool, launcher);
        QFETCH(int, signal);
        QFETCH(bool, twice);
        sandbox box;
        box.platform = QStringLiteral("xcb");
        QVERIFY(write_settings(box, server));
        QProcess process;
        QStringList arguments = sign_in_arguments(server, QStringLiteral("wrong"));
        if (!launcher)
            arguments.prepend(QStringLiteral("--app"));
        box.start(process, arguments);
        QVERIFY(process.waitForStarted());
        QByteArray out;
        QVERIFY2(read_until(process, out, "Logging in failed"), out.right(4000).constData());
        const x_display::window shown = display().wait_for(is_error_box, testsupport::process_deadline_ms);
        QVERIFY2(shown.id != XCB_WINDOW_NONE, "no error box");
        const qint64 app_pid = launcher ? child_of(process.processId()) : process.processId();
        QVERIFY(app_pid > 0);

        QCOMPARE(process.state(), QProcess::Running);
        QElapsedTimer since;
        since.start();
        QCOMPARE(::kill(static_cast<pid_t>(process.processId()), signal), 0);
        if (twice) {
            const pid_t pid = static_cast<pid_t>(process.processId());
            QTest::qWait(20);
            if (pid > 0 && process.state() == QProcess::Running)
                ::kill(pid, signal);
        }
        bool box_left = false;
        const qint64 took = wait_for_end(process, out, box_left, since);
        while (is_running(app_pid) && since.elapsed() < testsupport::process_deadline_ms)
            QTest::qWait(20);
        const qint64 both_took = since.elapsed();
        const bool app_left = is_running(app_pid);
        if (app_left)
            ::kill(static_cast<pid_t>(app_pid), SIGKILL);
        const QByteArray err = process.readAllStandardError();
        std::fprintf(stderr, "signal %d with the error box up%s: ended in %lld ms\n", signal,
                     launcher ? " (launcher)" : "", static_cast<long long>(both_took));

        QVERIFY2(!app_left, "the application was left running");
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == 0, QByteArray(out.right(3000) + process.readAllStandardError().right(2000)).constData());
        QVERIFY2(took < (launcher ? launcher_end_ms : box_end_ms), qPrintable(QString::number(took)));
        QVERIFY2(both_took < (launcher ? launcher_end_ms : box_end_ms), qPrintable(QString::number(both_took)));
        QVERIFY2(!box_shown(), "a box is left on the display");
        QVERIFY2(out.contains(QStringLiteral("Signal %1 received: the program ends").arg(signal).toUtf8()),
                 out.right(4000).constData());
        QVERIFY2(out.contains("Application terminated from login window"), out.right(4000).constData());
        if (launcher) {
            QVERIFY2(err.contains("App finished with code 0"), err.constData());
            QVERIFY2(!err.contains("killed"), err.constData());
        }
        QCOMPARE(crash_reports(box), QStringList());
    }

    // A signal while the sign-in waits for the server, which then refuses it (the
    // password is wrong) or keeps dripping its answers: the run ends at once, without
    // waiting for the answers and without a box.
    void signal_during_a_sign_in_data()
    {
        QTest::addColumn<bool>("slow");
        QTest::newRow("sign-in that then fails") << false;
        QTest::newRow("slow sign-in") << true;
    }

    void signal_during_a_sign_in()
    {
        QFETCH(bool, slow);
        sandbox box;
        box.platform = QStringLiteral("xcb");
        QVERIFY(write_settings(box, server));
        if (slow)
            QVERIFY2(drip_everything_else(server), qPrintable(server.error_text()));
        else
            QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/api/login")).delay(4000).error_code(
                1, QStringLiteral("Неверный логин или пароль"))));
        QProcess process;
        box.start(process, QStringList{QStringLiteral("--app")} + sign_in_arguments(server, password));
        QVERIFY(process.waitForStarted());
        QByteArray out;
        // Waiting for the login's answer, or, slow, for the cameras' (past the login).
        const QString waited_path = slow ? QStringLiteral("/api/getCameras") : QStringLiteral("/api/login");
        QVERIFY2(read_until(process, out, [&] { return requests_to(server, waited_path) > 0; }),
                 out.right(4000).constData());
        QTest::qWait(500);
        QCOMPARE(process.state(), QProcess::Running);

        QElapsedTimer since;
        since.start();
        QCOMPARE(::kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
        bool box_seen = false;
        const qint64 took = wait_for_end(process, out, box_seen, since);
        std::fprintf(stderr, "SIGTERM during a %s sign-in: ended in %lld ms\n", slow ? "slow" : "failing",
                     static_cast<long long>(took));
        // What the failing one would have shown: the answer came while ending.
        if (!slow)
            QTest::qWait(4000);
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == 0, QByteArray(out.right(3000) + process.readAllStandardError().right(2000)).constData());
        QVERIFY2(took < sign_in_end_ms, qPrintable(QString::number(took)));
        QVERIFY2(!box_seen, "a box showed after the signal");
        QVERIFY2(!out.contains("Logged in"), out.right(4000).constData());
        QVERIFY2(out.contains("Logging in abandoned"), out.right(4000).constData());
        QVERIFY2(out.contains("Application terminated from login window"), out.right(4000).constData());
        QCOMPARE(crash_reports(box), QStringList());
        // The settings read at the start are still there, whole.
        const QString settings = user_file(box);
        if (!settings.isEmpty()) {
            QFile file(settings);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(QJsonDocument::fromJson(file.readAll()).isObject());
        }
    }

    // The main window up, its blocking request for the camera groups (and the rest)
    // dripping: the signal ends the run at once, and the window saves the user's
    // settings as it closes, as it does without a signal.
    void signal_with_the_main_window_requests_pending()
    {
        sandbox box;
        box.platform = QStringLiteral("xcb");
        QVERIFY(write_settings(box, server));
        for (const char* path : {"/api/GetAccountGroupCameras", "/api/GetUnavailableCameras", "/api/GetUserAreaSettings",
                                 "/api/getEvents"})
            QVERIFY(server.add_rule(testsupport::rule(QString::fromLatin1(path)).drip(1, drip_every_ms).count(0)));
        QProcess process;
        box.start(process, QStringList{QStringLiteral("--app")} + sign_in_arguments(server, password));
        QVERIFY(process.waitForStarted());
        QByteArray out;
        QVERIFY2(read_until(process, out, "Logged in"), out.right(4000).constData());
        QVERIFY2(read_until(process, out,
                            [&] { return requests_to(server, QStringLiteral("/api/GetAccountGroupCameras")) > 0; }),
                 out.right(4000).constData());
        QTest::qWait(1000);
        QCOMPARE(process.state(), QProcess::Running);

        const QDateTime signalled = QDateTime::currentDateTime();
        QElapsedTimer since;
        since.start();
        QCOMPARE(::kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
        bool box_seen = false;
        const qint64 took = wait_for_end(process, out, box_seen, since);
        std::fprintf(stderr, "SIGTERM with the main window's requests pending: ended in %lld ms\n",
                     static_cast<long long>(took));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == 0, QByteArray(out.right(3000) + process.readAllStandardError().right(2000)).constData());
        QVERIFY2(took < main_window_end_ms, qPrintable(QString::number(took)));
        QVERIFY2(!box_seen, "a box showed after the signal");
        QVERIFY2(out.contains("Ending without questions"), out.right(4000).constData());
        QVERIFY2(out.contains("Application will be terminated"), out.right(4000).constData());
        QCOMPARE(crash_reports(box), QStringList());
        // Written as the window closed: the account and the window's place in it.
        const QString settings = user_file(box);
        QVERIFY2(!settings.isEmpty(), "no user file");
        QVERIFY(QFileInfo(settings).lastModified().addSecs(1) >= signalled);
        QFile file(settings);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        QVERIFY(QJsonDocument::fromJson(saved).isObject());
        QVERIFY2(saved.contains("main_window"), saved.left(2000).constData());
    }
};

VELUNAR_TEST(SignalEnd)
#include "test_signal_end.moc"
