// Runs tools/testserver as a child process on a free loopback port.
#pragma once

#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QUrl>

namespace testsupport {

class test_server
{
public:
    test_server() = default;
    ~test_server();

    test_server(const test_server&) = delete;
    test_server& operator=(const test_server&) = delete;

    // Starts the server over the fixture directory (the shared test data when empty)
    // and waits, at most timeout_ms, for it to report its port.
    bool start(const QString& data_dir = QString(), int timeout_ms = 10000);
    // SIGTERM, then a bounded wait; true when it ended with exit code 0.
    bool stop(int timeout_ms = 5000);

    bool is_running() const;
    int port() const { return bound_port; }
    // "http://127.0.0.1:PORT"
    QUrl base_url() const;
    QString error_text() const { return error; }

private:
    QProcess process;
    int bound_port = 0;
    QString error;
};

} // namespace testsupport
