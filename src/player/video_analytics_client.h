// Fetches the analytics events of one live camera from the server that delivers its
// stream: GET requests, one after another, on one keep-alive connection (TLS for
// "https"), each answered by a JSON body that the owner receives.
#pragma once

#include "core/mixins/logging/writer.h"
#include "player/video_analytics_responses.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtNetwork/QAbstractSocket>

#include <chrono>
#include <functional>

class QSslSocket;

namespace utils {
class clock;
}

// Lives and works on the thread that creates it (the GUI thread); never blocks it.
// The host and port are those of the stream address (without a port: 443 for "https",
// 554 for "rtsp", 80 otherwise); the path is the stream's with every "rtsp" replaced
// by "va". Each response (status 200, "Content-Length", at most
// va_response_reader::max_body_size) gives one dataReceived and the next request.
// A failure (connect, TLS, socket, a response refused) drops the connection and
// counts: while at most max_retries failures came in a row without a connection, a
// new connection follows after failures × retry_step_ms; after that error() is
// emitted once and the client waits for the next start(). Silence of
// no_response_ms while a response is awaited drops the connection and connects anew
// at once, without counting. One request is in flight at a time, and one starts at
// least min_request_interval_ms after the one before: a server that answers at once
// is asked about ten times a second, not as fast as the loop can turn.
class VideoAnalyticsClient : public QObject, public mixins::logging::writer
{
    Q_OBJECT

public:
    static constexpr int no_response_ms = 10000;
    static constexpr int connect_timeout_ms = 30000;
    static constexpr int retry_step_ms = 500;
    static constexpr int max_retries = 10;
    static constexpr int min_request_interval_ms = 100;
    // Bytes taken from the socket at once (the socket's read buffer).
    static constexpr qint64 read_buffer_size = 1024 * 1024;

    // clock: the retry delays, the no-response time and the connect time-out
    // (nullptr: the system clock).
    explicit VideoAnalyticsClient(QObject* parent = nullptr, utils::clock* clock = nullptr);
    ~VideoAnalyticsClient() override;

    // Connects to the address (parsed tolerantly) and asks for events until stop().
    // A second start begins anew, with the count of failures at 0.
    void start(const QString& url);
    // Drops the connection and every pending timer. Safe inside dataReceived: the
    // socket goes by deleteLater and no further response of that read is handed on.
    void stop();

    QUrl address() const { return url; }
    // The port connected to: the address's own, else 443 for "https", 554 for
    // "rtsp" and 80 for any other scheme.
    static quint16 port_for(const QUrl& url);

signals:
    // One response body: a JSON event object or an array of them.
    void dataReceived(const QString& data);
    // The client gave up reconnecting (once per start).
    void error();

private slots:
    void reconnect();
    void onConnected();
    void onReadyRead();
    void onError(QAbstractSocket::SocketError socketError);
    void onNoResponseTimer();

private:
    // A single shot of the clock that can be called off: only the newest armed one
    // runs, and none after disarm().
    class timer_slot
    {
    public:
        void arm(utils::clock* clock, QObject* owner, int ms, std::function<void()> function);
        void disarm();

    private:
        QPointer<QObject> context;
    };

    quint16 port() const { return port_for(url); }
    void sendRequest();
    // Sends the next request once min_request_interval_ms have passed since the
    // last one started.
    void scheduleRequest();
    // Closes and lets go of the socket (deleteLater) and calls off the connect and
    // no-response timers.
    void dropSocket();
    // Counts a failure: drops the connection, logs, and schedules the next try or
    // gives up.
    void fail(const QString& reason);
    void onConnectTimeout();
    void logConnectError();

    utils::clock* clock = nullptr;
    QUrl url;
    bool running = false;
    QSslSocket* socket = nullptr;
    bool connected = false;
    int errorCount = 0;
    // Incremented whenever the connection is dropped: a parse loop that sees it
    // change stops at once.
    quint64 generation = 0;
    player::va_response_reader reader;
    timer_slot noResponseTimer;
    timer_slot connectTimer;
    timer_slot retryTimer;
    timer_slot pacingTimer;
    std::chrono::steady_clock::time_point lastRequest;
};
