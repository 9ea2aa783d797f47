// Starts the test server as the tests do (testsupport::test_server, from the main
// thread), prints "server PID" once it listens and waits to be killed (for
// process_deadline_ms at most, then it stops the server and ends).
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testsupport::test_server server;
    if (!server.start()) {
        std::fprintf(stderr, "testserver_starter: %s\n", qPrintable(server.error_text()));
        return 1;
    }
    std::printf("server %lld\n", server.process_id());
    std::fflush(stdout);
    QTimer::singleShot(testsupport::process_deadline_ms, &app, &QCoreApplication::quit);
    return app.exec();
}
