// A D-Bus daemon of the test's own, without any activatable services, so that
// nothing on this machine is started by a call and no real bus is touched.
#pragma once

#include "support/test_support.h"
#include "support/tied_process.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QString>

namespace testsupport {

class private_bus
{
public:
    // Writes the daemon's configuration into the folder and starts it; address
    // then holds the bus address.
    bool start(const QString& folder)
    {
        const QString config = folder + QStringLiteral("/bus.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>\n"
                   "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        file.close();
        daemon.start_tied(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                          QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!daemon.waitForStarted(testsupport::process_deadline_ms))
            return false;
        while (!daemon.canReadLine()) {
            if (!daemon.waitForReadyRead(testsupport::process_deadline_ms))
                return false;
        }
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        return !address.isEmpty();
    }

    ~private_bus()
    {
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            if (!daemon.waitForFinished(5000)) {
                daemon.kill();
                daemon.waitForFinished(5000);
            }
        }
    }

    // The daemon's process id (0 when it does not run).
    qint64 process_id() const { return daemon.processId(); }

    QString address;

private:
    tied_process daemon; // ends with the test
};

} // namespace testsupport
