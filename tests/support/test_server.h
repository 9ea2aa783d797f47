// Runs tools/testserver as a child process on a free loopback port, and talks to
// its control interface ("/_control/...", see tools/testserver/README.md): forced
// answers and transport faults of the HTTP side, byte scripts of its raw listener.
#pragma once

#include "support/test_support.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonArray>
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

// One part of a multipart body as the server logged it.
struct form_part {
    QString name;
    QString disposition;    // the Content-Disposition value
    QString content_type;   // empty when the part has none
    QByteArray body;
};

// One request as the server logged it.
struct logged_request {
    QString method;
    QString path;
    QString target;                              // path with any URL query
    QByteArray body;                             // the raw body (as UTF-8 text)
    QList<QPair<QString, QString>> headers;
    QList<QPair<QString, QString>> pairs;        // decoded form items, in order
    QList<QPair<QString, QString>> query;        // decoded URL query items, in order
    QList<form_part> parts;                      // an announcement upload's parts, in order

    // Value of the first form item with this name; a null QString when there is none.
    QString value(const QString& name) const;
    bool has(const QString& name) const;
    // The item names in order.
    QStringList names() const;
    // Value of the first header with this name in any letter case; null when none.
    QString header(const QString& name) const;
};

// One datagram the SIP relay received, as it logged it.
struct sip_datagram {
    int seq = 0;
    QString from;    // "ip:port" of the sender
    QString method;  // a request's method; empty for an answer
    int status = 0;  // an answer's code; 0 for a request
    QString text;    // the whole message

    // Value of the first header with this name (any letter case); null when none.
    QString header(const QString& name) const;
    // The request line or the status line.
    QString start_line() const { return text.section(QStringLiteral("\r\n"), 0, 0); }
};

// A forced answer for test_server::add_rule, item by item (the rule items of
// tools/testserver/README.md), e.g.
//   server.add_rule(testsupport::rule("/api/getPTZ").form("CameraID", "5").drip(1, 100));
class rule
{
public:
    // path: any path but "/_control/..." (an API path, "/update", "/files/<name>",
    // another GET path), or "*" for every API path and "/update".
    explicit rule(const QString& path);

    rule& count(int n);                           // answers given; 0: until reset
    rule& delay(int ms);
    rule& status(int code);
    rule& error_code(int code, const QString& text = QString());
    rule& malformed();
    rule& body(const QByteArray& text, const QString& content_type = QString());
    // The same for bytes that are no text (a picture), sent through base64.
    rule& bytes(const QByteArray& body, const QString& content_type);
    // An answer header as given (e.g. "Content-Disposition"); the normal answer
    // otherwise unless the rule gives one.
    rule& header(const QString& name, const QString& value);
    // Answers with status and "Location: to".
    rule& redirect(const QUrl& to, int status = 302);
    // Only for requests whose form item (or URL query item) name has this value.
    rule& form(const QString& name, const QString& value);

    // Transport faults
    rule& close();                                // no answer: the connection is closed
    rule& reset();                                // no answer: the connection is reset (RST)
    rule& drip(int bytes, int every_ms);          // the body in pieces, a pause before each
    rule& body_size(qint64 size);                 // a generated JSON body of this size
    // The Content-Type of the body or the generated one; "video/mp4" makes the
    // generated body an MP4 file's boxes.
    rule& content_type(const QString& type);
    rule& content_length(qint64 declared);        // sent in place of the real length
    rule& no_length();                            // no length: the body ends with the connection
    rule& packed();                               // the body gzip-packed, "Content-Encoding: gzip"
    // The shaped answer notes when this many of its bytes had gone out (shaped_answers).
    rule& mark_after(qint64 bytes);

    operator QJsonObject() const { return item; }

private:
    QJsonObject item;
};

// A byte script for the raw listener (test_server::add_raw_script): what the server
// does on the next accepted connection(s), step by step. Without close, reset or hold
// at the end the connection is closed after the last step.
class raw_script
{
public:
    raw_script& write(const QByteArray& bytes);
    // bytes in pieces of piece bytes, every_ms before each but the first.
    raw_script& drip(const QByteArray& bytes, int piece, int every_ms);
    raw_script& wait(int ms);
    // Waits until bytes have arrived after those of the previous expect, at most
    // within_ms (0: the server's default, 10000 ms); else the connection is closed.
    raw_script& expect(const QByteArray& bytes, int within_ms = 0);
    // expect("\r\n\r\n"): the end of a request head.
    raw_script& expect_head() { return expect("\r\n\r\n"); }
    raw_script& close();
    raw_script& reset();                          // RST (SO_LINGER 0)
    raw_script& hold();                           // open until the client closes it
    raw_script& count(int n);                     // connections served; 0: until cleared

    QJsonObject json() const;

private:
    QJsonArray steps;
    int connections = 1;
};

// What became of one shaped answer (a rule's drip, generated body or length), as the
// server wrote it; times in milliseconds since the epoch, 0 until they came.
struct shaped_answer {
    QString path;
    qint64 size = 0;       // bytes of the body
    qint64 sent = 0;       // bytes written
    bool ended = false;    // written to the end, or a write failed
    bool complete = false; // every byte written
    qint64 started_ms = 0;
    qint64 mark_ms = 0;    // when sent reached the rule's mark_after
    qint64 ended_ms = 0;
};

// One connection of the raw listener as the server recorded it.
struct raw_connection {
    int id = 0;
    int script = 0;            // the script that served it; 0: none was waiting (held)
    QByteArray received;       // every byte the client sent, in order
    bool truncated = false;    // more than 16 MiB came
    bool open = false;
    bool peer_closed = false;  // the client closed its side
    QString end;               // "closed", "reset", "peer closed", "expect failed", "broken", "stopped",
                               // "handshake failed" (TLS)
};

// What a plain TCP exchange got back.
struct raw_reply {
    enum class ending {
        closed,    // the server closed the connection (FIN)
        reset,     // the server reset it (RST)
        open,      // still open when the reading time ran out
        failed,    // no connection, or sending failed
    };
    QByteArray bytes;
    ending end = ending::failed;

    // The bytes up to the blank line after the head (empty when there is none), and
    // those after it.
    QByteArray head() const;
    QByteArray body() const;
};

// Connects to 127.0.0.1:port, sends request and reads until the server closes or
// resets the connection, or read_ms have passed (then ending::open).
raw_reply raw_exchange(int port, const QByteArray& request, int read_ms = 10000);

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
    // and waits, at most timeout_ms, for it to report its port. Started from the main
    // thread, the server ends when this process does, killed or not.
    bool start(const QString& data_dir = QString(), int timeout_ms = process_deadline_ms);
    // The same on HTTPS with the given certificate and key.
    bool start_tls(const tls_files& files, const QString& data_dir = QString(), int timeout_ms = process_deadline_ms);
    // The loopback address the next start listens on ("127.0.0.1" unless set, e.g.
    // "127.0.0.2" for a second server whose cookies stay apart: cookies ignore ports).
    void set_host(const QString& address) { host = address; }
    // SIGTERM, then a bounded wait; true when it ended with exit code 0.
    bool stop(int timeout_ms = process_deadline_ms);

    bool is_running() const;
    // The server process's id (0 when it does not run).
    qint64 process_id() const { return process.processId(); }
    int port() const { return bound_port; }
    bool is_tls() const { return tls; }
    // "http://HOST:PORT" (HOST: 127.0.0.1 unless set_host), or "https://..." when started with TLS
    QUrl base_url() const;
    // "http://HOST:PORT" ("https://..." when started with TLS): the address as the
    // tests sign in to it. A bare address is probed for TLS and never becomes http
    // by itself, so a plain server is named with its scheme.
    QString address() const;
    // "HOST:PORT", without a scheme: as the client shows and matches servers
    QString host_port() const;
    QString error_text() const { return error; }

    static constexpr int control_timeout_ms = 30000;

    // A blocking POST of body to path, waiting at most timeout_ms (by default long
    // enough for a loaded machine; the call returns as soon as the answer is in). The
    // control helpers below accept the server's own certificate; ignore_tls_errors =
    // false checks it like any client.
    http_result post(const QString& path, const QByteArray& body,
                     const QByteArray& content_type = "application/x-www-form-urlencoded",
                     bool ignore_tls_errors = true, int timeout_ms = control_timeout_ms);
    http_result get(const QString& path, bool ignore_tls_errors = true, int timeout_ms = control_timeout_ms);

    // Control interface. A rule is the JSON object of "/_control/rule", e.g.
    // {"path": "/api/getCameras", "error_code": 5}, or a testsupport::rule; returns
    // false when refused (error_text() says why).
    bool add_rule(const QJsonObject& rule);
    bool expire_sessions();
    // Forgets rules, sessions and the request log, and re-reads the fixtures.
    bool reset();
    bool clear_requests();
    // Replaces what "/api/GetUnavailableCameras" answers from (the entries of
    // "unavailable_cameras.json": {"CameraID", "Status"[, "IsActive"]}) until a reset.
    bool set_unavailable_cameras(const QJsonArray& entries);
    // Replaces the "Schemas" (plans) of the user's "GetUserSettings" reply until a reset.
    bool set_schemas(const QString& login, const QJsonArray& schemas);
    // The request log, oldest first ("/_control" requests are not in it).
    QList<logged_request> requests();
    // Signs in through the API and returns the session id (empty on failure).
    QString login(const QString& user, const QString& password);

    // The raw listener (TLS when the server was started with TLS): its port (0 when
    // the server does not answer), the scripts for its next connections, and the
    // connections it recorded, oldest first.
    int raw_port();
    // A port of the same host whose connects hang: they never complete (0 when the
    // server does not answer).
    int hanging_port();
    bool add_raw_script(const raw_script& script);
    QList<raw_connection> raw_connections();
    // The latest shaped answers (at most 100), oldest first; forgotten at reset.
    QList<shaped_answer> shaped_answers();
    // Forgets the scripts and the records and ends the open raw connections (reset()
    // does this too).
    bool clear_raw();

    // The event streams ("GET /events/<SessionID>"): bytes pushed as one piece (one
    // chunk) to every open stream (returns how many got it, -1 when refused), how the
    // next streams are answered (chunked or plain, an HTTP status), ending the open
    // ones, and how many are open. With hold the answers of new streams wait, their
    // head unsent, until a mode without hold releases them.
    int events_push(const QByteArray& bytes);
    bool events_mode(bool chunked, int status = 200, bool hold = false);
    int events_close();
    int events_open();

    // The SIP registrar and relay (UDP, same host): its port, its accounts (login
    // and password, REGISTER is challenged against them), a forced answer (a code, or
    // silence when status is 0) for the next `count` requests of a method (0: until
    // cleared), the datagrams it received, oldest first, and clearing the log and
    // the rules. Accounts and registrations stay.
    int sip_port();
    // `other_bindings`: Contact entries of the account on other machines, which the
    // registrar's 200 OK lists after the sender's in one Contact line.
    bool sip_account(const QString& login, const QString& password, const QStringList& other_bindings = {});
    bool sip_rule(const QString& method, int status, int count = 1);
    QList<sip_datagram> sip_datagrams();
    bool sip_clear();
    // The relay goes down for `seconds` and comes back without its bindings.
    bool sip_restart(int seconds);

private:
    bool launch(const QStringList& extra_args, const QString& data_dir, int timeout_ms);
    http_result send(const QByteArray& verb, const QString& path, const QByteArray& body,
                     const QByteArray& content_type, bool ignore_tls_errors, int timeout_ms);

    QProcess process;
    QString host = QStringLiteral("127.0.0.1");
    int bound_port = 0;
    int bound_raw_port = 0;
    bool tls = false;
    QString error;
};

} // namespace testsupport
