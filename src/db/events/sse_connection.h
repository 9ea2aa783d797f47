// The event stream of one signed-in server: one HTTP/1.1 GET over a plain or TLS
// socket, the response framed by sse_framing, each "data: " payload parsed as JSON
// into an event and handed to the owner through a callback. The connection never
// reconnects by itself; its owner (the event manager) does. GUI thread only.
#pragma once

#include "core/mixins/logging/writer.h"
#include "db/events/event.h"
#include "db/events/sse_framing.h"
#include "settings/app_settings.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPair>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtCore/QVariant>
#include <QtNetwork/QAbstractSocket>
#include <QtNetwork/QSslError>

#include <functional>
#include <deque>
#include <optional>
#include <utility>

class QTcpSocket;

namespace utils {
class clock;
}

namespace db::events {

class sse_connection : public QObject, public mixins::logging::writer
{
    Q_OBJECT

public:
    struct callbacks {
        // The stream ended: the peer closed it, its last chunk came, or it was
        // refused (status, framing fault).
        std::function<void(const QString& server)> closed;
        std::function<void(const QString& server, event_ptr event)> data;
        // The socket failed; the value is a QAbstractSocket::SocketError.
        std::function<void(const QString& server, int socket_error)> error;
        // The stream became usable (true) or stopped being usable (false).
        std::function<void(const QString& server, bool connected)> status;
    };

    enum class connection_state { disconnected = 0, connecting = 1, connected = 2 };

    using keep_alive_settings = settings::app_settings::settings_::sse_::tcp_keep_alive_;

    // From connect to the accepted response head, as for any request of the API
    // client: a server that accepts and stays silent, or never ends its head, fails
    // the attempt (a socket time-out) so that its owner reconnects. Once the head is
    // accepted the TCP keep-alive probes watch the connection.
    static constexpr int head_timeout_ms = 30000;
    // A pass of the event loop frames at most this many bytes of the stream, so that
    // a burst never holds the GUI thread long; the rest waits in the socket's buffer
    // for the next pass.
    static constexpr qint64 read_slice_bytes = 64 * 1024;
    // The socket's buffer: past it, the server's sending waits for the client.
    static constexpr qint64 read_buffer_bytes = 8 * 1024 * 1024;
    // Marks of when the bytes in the socket's buffer came, one for each read of the
    // socket, at most this many (the oldest go: their bytes count as later).
    static constexpr int max_arrival_marks = 4096;
    using status_row = QPair<QString, QVariant>;

    // clock: time stamps and the status table's durations (nullptr: the system clock).
    explicit sse_connection(const QString& server, utils::clock* clock = nullptr);
    ~sse_connection() override;

    // Starts a stream to url ("http" or "https"); a warning when one runs.
    void connect(const QUrl& url, bool ignore_ssl_errors);
    // Stops the stream and resets the per-connection figures; calls no callback.
    void disconnect();

    connection_state state() const { return current; }
    bool is_connected() const { return current == connection_state::connected; }
    QString server() const { return server_ident; }

    // Parses one data payload as JSON and delivers the event; false (with error
    // records) when it is not JSON.
    bool parse_sse(const QString& payload);

    // The status table of the debug console; empty when the server is not registered.
    QList<status_row> status_info() const;
    // "%1 (%2)": the time from now to t (since: from t to now) and t itself.
    static QString elapsed_text(const QDateTime& t, bool since, utils::clock* clock = nullptr);

    // A request whose connection the server closes before any byte of its answer
    // went out too late for the server's idle time-out (the GUI thread was busy
    // between the connect and the request): it goes out again at once on a new
    // connection, as HTTP clients resend such an idempotent request, up to this many
    // times per connect, without a loss being reported.
    static constexpr int unanswered_resends = 2;

    // The keep-alive timers of the next connections instead of the application
    // settings' (tests).
    void set_keep_alive(const keep_alive_settings& settings);
    // The socket, for tests that read its options; null while disconnected.
    QAbstractSocket* current_socket() const;

    callbacks handlers;
    bool allowed = true;     // may be (re)connected
    QString node;            // the server's event-source address
    quint64 reconnects = 0;  // attempts since the last accepted response
    quint64 bytes_received = 0;
    quint64 multi_packets = 0;
    QDateTime connected_at;
    quint64 events_received = 0;
    QDateTime last_data_at;
    quint64 last_event_id = 0;
    quint64 max_event_size = 0;
    quint64 min_event_size = 0;
    quint64 parse_errors = 0;

private:
    void s_connected();
    void s_disconnected();
    void process_data();
    // Frames the next slice of what the socket holds; another pass follows while
    // bytes remain.
    void read_slice();
    // Frames everything the socket still holds, at once.
    void drain();
    void s_error(QAbstractSocket::SocketError code);
    // Logs the failure as "Error %1: %2", ends the stream and reports it.
    void fail(QAbstractSocket::SocketError code, const QString& text);
    void head_timed_out(quint64 of_attempt);
    void s_ssl_errors(const QList<QSslError>& errors);

    void setup_tcp_keepalive();
    void on_headers(const sse_framing::head& head);
    void process_sse(const QByteArray& event);
    // Ends a stream that is refused or broken: disconnect, status(false) when it was
    // connected or is a first attempt, then closed.
    void abort_stream();
    // Ends a stream as the peer's close does.
    void end_stream();
    // The peer closed the connection after the request and before any byte of the
    // answer: true when the request goes out again (a resend is left), which then
    // replaces the failure.
    bool resend_unanswered(const QString& why);
    void open_socket();
    void log_certificate();
    QDateTime now() const;
    // The path with the session id (its last part) shown as "hidden".
    static QString hidden_path(const QUrl& target);

    const QString server_ident;
    utils::clock* clock = nullptr;
    std::optional<keep_alive_settings> keep_alive;
    sse_framing framing;
    bool chunked = false;
    connection_state current = connection_state::disconnected;
    bool ignore_ssl_errors = false;
    QPointer<QTcpSocket> socket;
    quint64 attempt = 0; // raised by connect and disconnect: a deadline of an older one is void
    bool slice_queued = false;
    // Per read of the socket: where the bytes it held then end in the stream (as
    // bytes_received counts) and the steady time they had come by, oldest first.
    std::deque<std::pair<quint64, qint64>> arrivals;
    // The arrival of the slice being framed; -1 outside read_slice.
    qint64 slice_arrival_ms = -1;
    bool request_sent = false;  // of the current attempt
    int resends_left = 0;
    bool secure = false;
    QUrl url;
};

} // namespace db::events
