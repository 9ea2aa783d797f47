// Starts one helper program as the tests do, from the main thread: "server" the test
// server (testsupport::test_server), "pulse FOLDER" a private PulseAudio,
// "bus FOLDER" a private D-Bus daemon. Prints "started PID" once it runs, then waits
// to be killed (for process_deadline_ms at most, then it ends the helper and itself).
#include "support/private_bus.h"
#include "support/private_pulse.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

#include <cstdio>
#include <cstring>

namespace {

int wait_to_be_killed(QCoreApplication& app, qint64 pid)
{
    std::printf("started %lld\n", pid);
    std::fflush(stdout);
    QTimer::singleShot(testsupport::process_deadline_ms, &app, &QCoreApplication::quit);
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "server") == 0) {
        testsupport::test_server server;
        if (!server.start()) {
            std::fprintf(stderr, "helper_starter: %s\n", qPrintable(server.error_text()));
            return 1;
        }
        return wait_to_be_killed(app, server.process_id());
    }
    if (argc == 3 && std::strcmp(argv[1], "pulse") == 0) {
        testsupport::private_pulse pulse;
        if (!pulse.start(QString::fromLocal8Bit(argv[2]), QStringLiteral("sink")))
            return 1;
        return wait_to_be_killed(app, pulse.process_id());
    }
    if (argc == 3 && std::strcmp(argv[1], "bus") == 0) {
        testsupport::private_bus bus;
        if (!bus.start(QString::fromLocal8Bit(argv[2])))
            return 1;
        return wait_to_be_killed(app, bus.process_id());
    }
    std::fprintf(stderr, "usage: helper_starter server | pulse FOLDER | bus FOLDER\n");
    return 2;
}
