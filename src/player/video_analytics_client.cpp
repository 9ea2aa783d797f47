#include "player/video_analytics_client.h"

#include "api/journal_text.h"
#include "core/utils/clock.h"

#include <QtCore/QUrlQuery>
#include <QtNetwork/QSslSocket>

namespace {

// The address as the journal shows it: a password and secret query items as "hidden".
QString shown_address(QUrl url)
{
    if (!url.password().isEmpty())
        url.setPassword(QStringLiteral("hidden"));
    if (url.hasQuery()) {
        QUrlQuery query(url);
        QList<QPair<QString, QString>> items = query.queryItems(QUrl::FullyDecoded);
        for (auto& item : items) {
            if (api::is_secret_name(item.first))
                item.second = QStringLiteral("hidden");
        }
        query.setQueryItems(items);
        url.setQuery(query);
    }
    return url.toString();
}

// The request target: the stream's path with every "rtsp" made "va". Bytes that would
// end or split a request line (controls, spaces) and "%", "?" and "#" are escaped.
QByteArray request_target(const QUrl& url)
{
    QString path = url.path(QUrl::FullyDecoded);
    path.replace(QStringLiteral("rtsp"), QStringLiteral("va"));
    if (path.isEmpty())
        path = QStringLiteral("/");
    QByteArray out;
    for (const char c : path.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f || c == '%' || c == '?' || c == '#')
            out += '%' + QByteArray::number(u, 16).rightJustified(2, '0').toUpper();
        else
            out += c;
    }
    return out;
}

} // namespace

void VideoAnalyticsClient::timer_slot::arm(utils::clock* clock, QObject* owner, int ms, std::function<void()> function)
{
    disarm();
    QObject* armed = new QObject(owner);
    context = armed;
    clock->single_shot(ms, armed, [this, armed, function = std::move(function)] {
        if (context != armed)
            return;
        disarm();
        function();
    });
}

void VideoAnalyticsClient::timer_slot::disarm()
{
    // Never deleted at once: disarm may run inside the shot's own call.
    if (context)
        context->deleteLater();
    context = nullptr;
}

VideoAnalyticsClient::VideoAnalyticsClient(QObject* parent, utils::clock* clock)
    : QObject(parent)
    , mixins::logging::writer(logs::category::analytics, QString())
    , clock(utils::clock::or_system(clock))
{
}

VideoAnalyticsClient::~VideoAnalyticsClient()
{
    if (running)
        stop();
}

void VideoAnalyticsClient::start(const QString& address)
{
    url = QUrl(address, QUrl::TolerantMode);
    errorCount = 0;
    running = true;
    reconnect();
    info("start", QStringLiteral("va client start. url = %1").arg(shown_address(url)));
}

void VideoAnalyticsClient::stop()
{
    running = false;
    retryTimer.disarm();
    dropSocket();
    info("stop", QStringLiteral("va client stop. url = %1").arg(shown_address(url)));
}

quint16 VideoAnalyticsClient::port_for(const QUrl& url)
{
    const int given = url.port();
    if (given > 0)
        return static_cast<quint16>(given);
    if (url.scheme() == QLatin1String("https"))
        return 443;
    if (url.scheme() == QLatin1String("rtsp"))
        return 554;
    return 80;
}

void VideoAnalyticsClient::dropSocket()
{
    ++generation;
    connectTimer.disarm();
    noResponseTimer.disarm();
    pacingTimer.disarm();
    connected = false;
    reader.clear();
    if (!socket)
        return;
    // Its signals may be on the stack (a receiver stopping inside dataReceived): cut
    // off, aborted now, deleted later.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    socket = nullptr;
}

void VideoAnalyticsClient::reconnect()
{
    retryTimer.disarm();
    dropSocket();
    if (!running)
        return;

    socket = new QSslSocket(this);
    socket->setReadBufferSize(read_buffer_size);
    const bool tls = url.scheme() == QLatin1String("https");
    connect(socket, &QIODevice::readyRead, this, &VideoAnalyticsClient::onReadyRead);
    connect(socket, &QAbstractSocket::errorOccurred, this, &VideoAnalyticsClient::onError);
    // Over TLS the connection counts once the handshake has verified the server.
    if (tls)
        connect(socket, &QSslSocket::encrypted, this, &VideoAnalyticsClient::onConnected);
    else
        connect(socket, &QAbstractSocket::connected, this, &VideoAnalyticsClient::onConnected);

    connectTimer.arm(clock, this, connect_timeout_ms, [this] { onConnectTimeout(); });
    // The default TLS configuration (the system's CA certificates); certificate errors
    // are never ignored.
    QSslSocket* const connecting = socket;
    if (tls)
        connecting->connectToHostEncrypted(url.host(), port());
    else
        connecting->connectToHost(url.host(), port());
}

void VideoAnalyticsClient::onConnected()
{
    if (sender() != socket)
        return;
    connectTimer.disarm();
    connected = true;
    errorCount = 0;
    sendRequest();
}

void VideoAnalyticsClient::sendRequest()
{
    const QByteArray request = "GET " + request_target(url) + " HTTP/1.1\r\nConnection: keep-alive\r\n\r\n";
    lastRequest = clock->steady();
    socket->write(request);
    noResponseTimer.arm(clock, this, no_response_ms, [this] { onNoResponseTimer(); });
}

void VideoAnalyticsClient::scheduleRequest()
{
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(clock->steady() - lastRequest).count();
    if (since >= min_request_interval_ms) {
        sendRequest();
        return;
    }
    pacingTimer.arm(clock, this, static_cast<int>(min_request_interval_ms - since), [this] {
        if (socket && connected)
            sendRequest();
    });
}

void VideoAnalyticsClient::onReadyRead()
{
    if (!socket || sender() != socket)
        return;
    noResponseTimer.disarm();
    reader.append(socket->readAll());

    const QPointer<VideoAnalyticsClient> self(this);
    const quint64 current = generation;
    bool answered = false;
    for (;;) {
        const player::va_response_reader::result r = reader.next();
        if (r.what == player::va_response_reader::status::failed) {
            // The record names the socket's error text, as for any other failure.
            fail(socket->errorString());
            return;
        }
        if (r.what == player::va_response_reader::status::incomplete)
            break;
        info("onReadyRead", QStringLiteral("va received events"));
        debug("onReadyRead", QStringLiteral("data: %1").arg(api::hidden_body(r.body)));
        emit dataReceived(QString::fromUtf8(r.body));
        // The receiver may have stopped, restarted or deleted the client.
        if (!self || generation != current)
            return;
        answered = true;
    }
    // The request in flight is answered: the next one follows, paced. Otherwise the
    // rest of a response is awaited.
    if (answered)
        scheduleRequest();
    else
        noResponseTimer.arm(clock, this, no_response_ms, [this] { onNoResponseTimer(); });
}

void VideoAnalyticsClient::onError(QAbstractSocket::SocketError)
{
    if (!socket || sender() != socket)
        return;
    if (!connected)
        logConnectError();
    fail(socket->errorString());
}

void VideoAnalyticsClient::onConnectTimeout()
{
    logConnectError();
    fail(QStringLiteral("Socket operation timed out"));
}

void VideoAnalyticsClient::logConnectError()
{
    writer::error("reconnect", QStringLiteral("Error connecting to %1:%2").arg(url.host()).arg(port()));
}

void VideoAnalyticsClient::fail(const QString& reason)
{
    dropSocket();
    ++errorCount;
    writer::error("onError", QStringLiteral("va client error: \"%1\"").arg(reason));
    if (errorCount <= max_retries) {
        retryTimer.arm(clock, this, errorCount * retry_step_ms, [this] { reconnect(); });
        return;
    }
    emit error();
}

void VideoAnalyticsClient::onNoResponseTimer()
{
    writer::error("onNoResponseTimer", QStringLiteral("va client timeout"));
    reconnect();
}
