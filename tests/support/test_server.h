// Runs tools/testserver as a child process on a free loopback port, and talks to
// its control interface ("/_control/...", see tools/testserver/README.md).
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QUrl>

namespace testsupport {

// A certificate and its private key (PEM files) for the server's HTTPS mode.
struct tls_files {
    QString cert;
    QString key;
};

// Makes a self-signed certificate for 127.0.0.1 with the openssl command in dir.
// False with error set when openssl fails.
bool make_self_signed_certificate(const QString& dir, tls_files& files, QString* error = nullptr);

// One request as the server logged it.
struct logged_request {
    QString method;
    QString path;
    QString target;                              // path with any URL query
    QByteArray body;                             // the raw body (as UTF-8 text)
    QList<QPair<QString, QString>> headers;
    QList<QPair<QString, QString>> pairs;        // decoded form items, in order
    QList<QPair<QString, QString>> query;        // decoded URL query items, in order

    // Value of the first form item with this name; a null QString when there is none.
    QString value(const QString& name) const;
    bool has(const QString& name) const;
    // The item names in order.
    QStringList names() const;
};

// The outcome of one plain request to the server.
struct http_result {
    int status = 0;          // HTTP status; 0 when no answer came
    QByteArray body;
    QString content_type;    // the Content-Type header
    int network_error = 0;   // QNetworkReply::NetworkError
    QString error_text;
    // The body as a JSON object (empty when it is not one).
    QJsonObject json() const;
};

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
    // The same on HTTPS with the given certificate and key.
    bool start_tls(const tls_files& files, const QString& data_dir = QString(), int timeout_ms = 10000);
    // SIGTERM, then a bounded wait; true when it ended with exit code 0.
    bool stop(int timeout_ms = 5000);

    bool is_running() const;
    int port() const { return bound_port; }
    bool is_tls() const { return tls; }
    // "http://127.0.0.1:PORT", or "https://..." when started with TLS
    QUrl base_url() const;
    // "127.0.0.1:PORT": the address as a user types it, without a scheme
    QString address() const;
    QString error_text() const { return error; }

    // A blocking POST of body to path, waiting at most timeout_ms. The control
    // helpers below accept the server's own certificate; ignore_tls_errors = false
    // checks it like any client.
    http_result post(const QString& path, const QByteArray& body,
                     const QByteArray& content_type = "application/x-www-form-urlencoded",
                     bool ignore_tls_errors = true, int timeout_ms = 5000);
    http_result get(const QString& path, bool ignore_tls_errors = true, int timeout_ms = 5000);

    // Control interface. A rule is the JSON object of "/_control/rule", e.g.
    // {"path": "/api/getCameras", "error_code": 5}; returns false when refused.
    bool add_rule(const QJsonObject& rule);
    bool expire_sessions();
    // Forgets rules, sessions and the request log, and re-reads the fixtures.
    bool reset();
    bool clear_requests();
    // The request log, oldest first ("/_control" requests are not in it).
    QList<logged_request> requests();
    // Signs in through the API and returns the session id (empty on failure).
    QString login(const QString& user, const QString& password);

private:
    bool launch(const QStringList& extra_args, const QString& data_dir, int timeout_ms);
    http_result send(const QByteArray& verb, const QString& path, const QByteArray& body,
                     const QByteArray& content_type, bool ignore_tls_errors, int timeout_ms);

    QProcess process;
    int bound_port = 0;
    bool tls = false;
    QString error;
};

} // namespace testsupport
