// The program with the accessibility bridge on, as under a screen reader, signed in
// from the command line to an account of 20 000 cameras in one group: its main
// window comes on the X display. The process runs on a session bus of the test's
// own, where at-spi's bus launcher serves the accessibility bus and its registry.
#include "process_sandbox.h"
#include "x_display.h"
#include "support/large_account.h"
#include "support/private_bus.h"
#include "support/test_server.h"
#include "support/test_support.h"
#include "support/tied_process.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtTest/QtTest>

namespace {

constexpr int camera_count = 20000;
// Generous for a loaded machine: the window comes in seconds.
constexpr int window_deadline_ms = 90000;
const char* const bus_launcher = "/usr/libexec/at-spi-bus-launcher";

// dbus-send on the given bus ("--session" with the test's session bus in the
// environment, or "--bus=ADDRESS"); its reply printed as text.
QByteArray bus_call(const QProcessEnvironment& environment, const QStringList& arguments)
{
    QProcess send;
    send.setProcessEnvironment(environment);
    send.start(QStringLiteral("dbus-send"), QStringList{QStringLiteral("--print-reply")} + arguments);
    if (!send.waitForFinished(testsupport::process_deadline_ms)) {
        send.kill();
        send.waitForFinished();
    }
    return send.readAllStandardOutput() + send.readAllStandardError();
}

// Ends a process with SIGTERM on every way out of the test: the bus launcher then ends
// the accessibility bus it started (killed, it would leave that bus behind).
struct terminate_at_end {
    QProcess& process;
    ~terminate_at_end()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished();
        }
    }
};

} // namespace

class AccessibleStart : public QObject
{
    Q_OBJECT

private slots:
    void main_window_shown_with_the_bridge_on()
    {
        if (!QFile::exists(QString::fromLatin1(bus_launcher)))
            QSKIP("at-spi2-core is not installed");
        testsupport::temp_dir data;
        QString error;
        QVERIFY2(testsupport::write_large_account(data, camera_count, 60, &error), qPrintable(error));
        QJsonArray every_id;
        for (int id = 1; id <= camera_count; ++id)
            every_id.append(id);
        const QJsonArray group{QJsonObject{{"ID", 1}, {"ParentID", 0}, {"Name", QStringLiteral("Все камеры")},
                                           {"CameraIDList", every_id}}};
        QVERIFY(data.write(QStringLiteral("groups.json"), QJsonDocument(group).toJson()));
        testsupport::test_server server;
        QVERIFY2(server.start(data.path()), qPrintable(server.error_text()));

        sandbox box;
        box.platform = QStringLiteral("xcb");
        testsupport::private_bus bus;
        QVERIFY(bus.start(box.dir.path()));
        const QJsonObject app{{QStringLiteral("version"), 3},
                              {QStringLiteral("updates"),
                               QJsonObject{{QStringLiteral("url"), QString(server.base_url().toString() + QStringLiteral("/update"))}}}};
        const QJsonObject debug{{QStringLiteral("logging"), QJsonObject{{QStringLiteral("enable_stdout"), true}}}};
        QVERIFY(box.dir.write(QStringLiteral("bin/velunar.app.json"), QJsonDocument(app).toJson()));
        QVERIFY(box.dir.write(QStringLiteral("bin/velunar.debug.json"), QJsonDocument(debug).toJson()));

        QProcessEnvironment environment = box.environment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(box.program, {QStringLiteral("--app"), QStringLiteral("--connection"),
                                    QStringLiteral("op:p&ss w+rd%@") + server.address(), QStringLiteral("--force-login")});
        QVERIFY(process.waitForStarted());
        const terminate_at_end program_ends{process};
        // The accessibility bus comes once the program runs: Qt's bridge takes a bus
        // that is there at its start before it has connected to it, and stays off.
        QByteArray out;
        QElapsedTimer waited;
        waited.start();
        while (!out.contains("Application launched") && waited.elapsed() < testsupport::process_deadline_ms
               && process.state() == QProcess::Running) {
            process.waitForReadyRead(100);
            out += process.readAllStandardOutput();
        }
        QVERIFY2(out.contains("Application launched"), out.right(2000).constData());
        testsupport::tied_process launcher;
        launcher.setProcessEnvironment(environment);
        launcher.start_tied(QString::fromLatin1(bus_launcher), {QStringLiteral("--launch-immediately")});
        QVERIFY(launcher.waitForStarted());
        const terminate_at_end launcher_ends{launcher};
        QByteArray address;
        waited.restart();
        while (!address.startsWith("unix:") && waited.elapsed() < testsupport::process_deadline_ms) {
            QTest::qWait(100);
            address = bus_call(environment, {QStringLiteral("--session"), QStringLiteral("--dest=org.a11y.Bus"),
                                             QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus.GetAddress")});
            address = address.mid(address.indexOf("string \"") + 8);
            address = address.left(address.indexOf('"'));
        }
        QVERIFY2(address.startsWith("unix:"), address.constData());
        const QStringList registry_children{QStringLiteral("--bus=") + QString::fromUtf8(address),
                                            QStringLiteral("--dest=org.a11y.atspi.Registry"),
                                            QStringLiteral("/org/a11y/atspi/accessible/root"),
                                            QStringLiteral("org.a11y.atspi.Accessible.GetChildren")};

        // The main window (the login window is narrower), its journal read meanwhile:
        // a full pipe would hold the program.
        x_display display;
        QVERIFY(display.ok());
        bool shown = false;
        waited.restart();
        while (!shown && waited.elapsed() < window_deadline_ms && process.state() == QProcess::Running) {
            process.waitForReadyRead(100);
            out += process.readAllStandardOutput();
            out = out.right(200000);
            for (const x_display::window& w : display.top_levels())
                shown = shown || (w.geometry.width() >= 1000 && !w.override_redirect);
        }
        // The bridge is on: the program is registered on the accessibility bus.
        QVERIFY2(bus_call(environment, registry_children).contains("/org/a11y/atspi/accessible/root"),
                 bus_call(environment, registry_children).constData());
        out += process.readAllStandardOutput();
        QVERIFY2(shown, out.right(3000).constData());
        QVERIFY2(out.contains("Logged in"), out.right(3000).constData());
    }
};

VELUNAR_TEST(AccessibleStart)
#include "test_accessible_start.moc"
