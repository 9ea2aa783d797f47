#include "db/events/sse_connection.h"

#include "core/utils/clock.h"
#include "core/utils/constants.h"
#include "core/utils/text_format.h"
#include "db/server.h"
#include "db/servers.h"
#include "settings/manager.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QJsonDocument>
#include <QtCore/QLocale>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <system_error>

namespace db::events {

namespace {

QString hex_address(const void* p)
{
    return QString::number(reinterpret_cast<quintptr>(p), 16);
}

const QStringList& bit_units()
{
    static const QStringList units{QStringLiteral("бит/с"), QStringLiteral("Кбит/с"), QStringLiteral("Мбит/с")};
    return units;
}

QString byte_size(quint64 size)
{
    return utils::size_text(size, utils::size_units(), true);
}

} // namespace

sse_connection::sse_connection(const QString& server, utils::clock* time_source)
    : writer(logs::category::events, QString())
    , server_ident(server)
    , clock(time_source)
    , socket(new QTcpSocket(this))
{
    framing.set_callbacks({[this](const sse_framing::head& head) { on_headers(head); },
                           [this](const QByteArray& event) { process_sse(event); },
                           [this](const QString& fault) {
                               error(QStringLiteral("process_data"), fault);
                               abort_stream();
                           },
                           [this] { end_stream(); },
                           [this](qint64 bytes) {
                               warning(QStringLiteral("process_data"),
                                       QStringLiteral("Event of %1 bytes exceeds %2 bytes: skipped")
                                           .arg(bytes)
                                           .arg(sse_framing::max_event_bytes));
                           }});
}

sse_connection::~sse_connection()
{
    if (current == connection_state::connected)
        disconnect();
}

QDateTime sse_connection::now() const
{
    return utils::clock::or_system(clock)->now();
}

void sse_connection::set_keep_alive(const keep_alive_settings& settings)
{
    keep_alive = settings;
}

QAbstractSocket* sse_connection::current_socket() const
{
    return current == connection_state::disconnected ? nullptr : socket.data();
}

QString sse_connection::hidden_path(const QUrl& target)
{
    QString path = target.path(QUrl::FullyDecoded);
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0 && slash + 1 < path.size())
        path = path.left(slash + 1) + QStringLiteral("hidden");
    return path;
}

void sse_connection::connect(const QUrl& target, bool ignore_errors)
{
    const QString tag = QStringLiteral("connect");
    set_log_name(target.host(QUrl::FullyDecoded) + hidden_path(target));
    if (current != connection_state::disconnected) {
        warning(tag, QStringLiteral("Unable to connect: not disconnected"));
        return;
    }
    const QString scheme = target.scheme();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) {
        error(tag, QStringLiteral("Bad target protocol: %1").arg(scheme));
        return;
    }
    ignore_ssl_errors = ignore_errors;
    secure = scheme == QLatin1String("https");
    url = target;
    resends_left = unanswered_resends;
    open_socket();
}

void sse_connection::open_socket()
{
    const QString tag = QStringLiteral("connect");
    current = connection_state::connecting;
    socket = secure ? new QSslSocket(this) : new QTcpSocket(this);
    framing.reset();
    request_sent = false;

    QTcpSocket* s = socket;
    s->setReadBufferSize(read_buffer_bytes);
    QObject::connect(s, &QTcpSocket::connected, this, [this] { s_connected(); });
    QObject::connect(s, &QTcpSocket::disconnected, this, [this] { s_disconnected(); });
    QObject::connect(s, &QTcpSocket::readyRead, this, [this] { process_data(); });
    // What the peer sent before it closed is framed before the close is handled.
    QObject::connect(s, &QTcpSocket::readChannelFinished, this, [this] { drain(); });
    QObject::connect(s, &QAbstractSocket::errorOccurred, this,
                     [this](QAbstractSocket::SocketError code) { s_error(code); });
    if (auto* tls = qobject_cast<QSslSocket*>(s)) {
        QObject::connect(tls, qOverload<const QList<QSslError>&>(&QSslSocket::sslErrors), this,
                         [this](const QList<QSslError>& errors) { s_ssl_errors(errors); });
    }
    debug(tag, QStringLiteral("SSE instance signals connected for 0x%1").arg(hex_address(s)));
    if (secure && ignore_ssl_errors)
        warning(tag, QStringLiteral("Set to ignore SSL errors"));
    const quint64 this_attempt = ++attempt;
    utils::clock::or_system(clock)->single_shot(head_timeout_ms, this,
                                                [this, this_attempt] { head_timed_out(this_attempt); });
    if (auto* tls = qobject_cast<QSslSocket*>(s))
        tls->connectToHostEncrypted(url.host(), static_cast<quint16>(url.port(443)));
    else
        s->connectToHost(url.host(), static_cast<quint16>(url.port(80)));
}

bool sse_connection::resend_unanswered(const QString& why)
{
    if (current != connection_state::connecting || !request_sent || bytes_received != 0 || resends_left <= 0)
        return false;
    --resends_left;
    info(QStringLiteral("resend"),
         QStringLiteral("%1 before any answer to the request: sending it again on a new connection").arg(why));
    disconnect();
    open_socket();
    return true;
}

void sse_connection::head_timed_out(quint64 of_attempt)
{
    if (of_attempt != attempt || current != connection_state::connecting)
        return;
    fail(QAbstractSocket::SocketTimeoutError,
         QStringLiteral("No response head within %1 ms").arg(head_timeout_ms));
}

void sse_connection::disconnect()
{
    if (socket) {
        QTcpSocket* s = socket;
        QObject::disconnect(s, nullptr, this, nullptr);
        s->disconnect();
        if (s->isOpen())
            s->abort();
        s->deleteLater();
        debug(QStringLiteral("disconnect"), QStringLiteral("SSE instance signals disconnected for 0x%1").arg(hex_address(s)));
    }
    socket = nullptr;
    ++attempt;
    slice_queued = false;
    current = connection_state::disconnected;
    framing.reset();
    bytes_received = 0;
    multi_packets = 0;
    events_received = 0;
    last_event_id = 0;
    max_event_size = 0;
    min_event_size = 0;
    parse_errors = 0;
    connected_at = QDateTime();
    last_data_at = QDateTime();
}

void sse_connection::s_connected()
{
    const QString tag = QStringLiteral("s_connected");
    info(tag, QStringLiteral("SSE socket is now connected. Setting up socket parameters and sending request…"));
    setup_tcp_keepalive();
    if (!socket)
        return;
    const QString host = QStringLiteral("Host: %1").arg(url.host());
    const QStringList tail{QStringLiteral("Accept: text/event-stream"), QStringLiteral("Connection: keep-alive"), host,
                           QStringLiteral("User-Agent: VelunarApp")};
    const QString request = (QStringList{QStringLiteral("GET %1 HTTP/1.1").arg(url.path(QUrl::FullyDecoded))} + tail)
                                .join(QStringLiteral("\r\n"))
                            + QStringLiteral("\r\n\r\n");
    socket->write(request.toUtf8());
    request_sent = true;
    info(tag, QStringLiteral("HTTP request headers sent"));
    // The journal never shows the session id.
    debug_lines(tag, QStringList{QStringLiteral("GET %1 HTTP/1.1").arg(hidden_path(url))} + tail);
}

void sse_connection::setup_tcp_keepalive()
{
    const QString tag = QStringLiteral("setup_tcp_keepalive");
    const keep_alive_settings settings =
        keep_alive ? *keep_alive : settings::manager::instance()->app_settings().settings.sse.tcp_keep_alive;
    if (!settings.enabled) {
        info(tag, QStringLiteral("TCP Keep-Alive option is disabled for SSE by application settings"));
        return;
    }
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const qintptr descriptor = socket->socketDescriptor();
    if (descriptor == -1) {
        error(tag, QStringLiteral("Invalid socket for Windows network subsystem"));
        return;
    }
    const int fd = static_cast<int>(descriptor);
    const int values[3] = {static_cast<int>(qBound<qint64>(1, settings.start_after_s, 32767)),
                           static_cast<int>(qBound<qint64>(1, settings.check_interval_s, 32767)),
                           static_cast<int>(qBound<qint64>(1, settings.max_failed, 127))};
    const int options[3] = {TCP_KEEPIDLE, TCP_KEEPINTVL, TCP_KEEPCNT};
    for (int i = 0; i < 3; ++i) {
        if (setsockopt(fd, IPPROTO_TCP, options[i], &values[i], sizeof(values[i])) != 0) {
            const int code = errno;
            error(tag, QStringLiteral("Failed to setup TCP Keep-Alive parameters: error %1 (\"%2\")")
                           .arg(QString::number(code), QString::fromStdString(std::system_category().message(code))));
            return;
        }
    }
    debug(tag, QStringLiteral("SSE TCP Keep-Alive option configuration: %1s wait, %2s interval, %3 max failures")
                   .arg(values[0])
                   .arg(values[1])
                   .arg(values[2]));
}

void sse_connection::process_data()
{
    // The socket holds new bytes: they came now. Framed later, slice by slice, their
    // events carry this time, so that what waits here counts as their delay.
    if (socket) {
        const quint64 end = bytes_received + quint64(std::max<qint64>(0, socket->bytesAvailable()));
        if (arrivals.empty() || arrivals.back().first < end) {
            arrivals.emplace_back(end, utils::clock::or_system(clock)->steady_ms());
            if (arrivals.size() > size_t(max_arrival_marks))
                arrivals.pop_front();
        }
    }
    if (!slice_queued)
        read_slice();
}

void sse_connection::read_slice()
{
    const QString tag = QStringLiteral("process_data");
    slice_queued = false;
    if (!socket)
        return;
    const QByteArray bytes = socket->read(read_slice_bytes);
    if (bytes.isEmpty())
        return;
    bytes_received += static_cast<quint64>(bytes.size());
    // The slice's last byte came with the first read that held it.
    while (!arrivals.empty() && arrivals.front().first < bytes_received)
        arrivals.pop_front();
    slice_arrival_ms = arrivals.empty() ? utils::clock::or_system(clock)->steady_ms() : arrivals.front().second;
    last_data_at = now();
    const quint64 this_attempt = attempt;
    framing.feed(bytes);
    slice_arrival_ms = -1;
    if (!socket || current == connection_state::disconnected || attempt != this_attempt)
        return;
    if (!framing.head_done()) {
        debug(tag, QStringLiteral("Awaiting HTTP headers"));
    } else {
        for (int i = framing.multiple_in_last_feed(); i > 0; --i) {
            debug(tag, QStringLiteral("Multiple data packets received"));
            ++multi_packets;
        }
        if (framing.buffered() > 0)
            debug(tag, QStringLiteral("Data is not complete, stored %1")
                           .arg(byte_size(static_cast<quint64>(framing.buffered()))));
    }
    if (socket->bytesAvailable() > 0) {
        // The rest in a later pass: the events of this slice reach their receivers
        // and the window repaints meanwhile.
        slice_queued = true;
        QMetaObject::invokeMethod(
            this,
            [this, this_attempt] {
                if (attempt == this_attempt)
                    read_slice();
            },
            Qt::QueuedConnection);
    }
}

void sse_connection::on_headers(const sse_framing::head& head)
{
    const QString tag = QStringLiteral("process_headers");
    info(tag, QStringLiteral("Got HTTP response headers"));
    debug_lines(tag, head.lines);
    if (head.judged == sse_framing::verdict::unsupported) {
        error(tag, QStringLiteral("Unsupported HTTP code: %1 (%2)").arg(head.code_text, head.reason));
        abort_stream();
        return;
    }
    if (head.judged == sse_framing::verdict::bad) {
        error(tag, QStringLiteral("Bad HTTP code: %1 (%2)").arg(head.code_text, head.reason));
        abort_stream();
        return;
    }
    chunked = head.chunked;
    const connection_state previous = current;
    current = connection_state::connected;
    connected_at = now();
    reconnects = 0;
    info(tag, QStringLiteral("HTTP code %1, SSE connection is now established").arg(head.code));
    if (previous != connection_state::connected && handlers.status)
        handlers.status(server_ident, true);
}

void sse_connection::process_sse(const QByteArray& event)
{
    bool has_data = false;
    const QByteArray payload = sse_framing::data_payload(event, &has_data);
    if (!has_data)
        return;
    if (!parse_sse(QString::fromUtf8(payload)))
        error_lines(QStringLiteral("process_sse"),
                    {QStringLiteral("Parsing splitted data returned error"), QString::fromUtf8(event)});
}

bool sse_connection::parse_sse(const QString& payload)
{
    const QString tag = QStringLiteral("parse_sse");
    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(payload.toUtf8(), &parse_error);
    if (parse_error.error != QJsonParseError::NoError) {
        error_lines(tag, {QStringLiteral("JSON parse error"), parse_error.errorString()});
        ++parse_errors;
        return false;
    }
    debug_json(tag, document, settings::manager::instance()->extended_debug());
    const event_ptr parsed = make_event(document, server_ident);
    parsed->arrived_ms = slice_arrival_ms >= 0 ? slice_arrival_ms : utils::clock::or_system(clock)->steady_ms();
    last_event_id = parsed->id;
    if (parsed->id != 0)
        ++events_received;
    const quint64 size = static_cast<quint64>(payload.size());
    if (size > max_event_size)
        max_event_size = size;
    if (min_event_size == 0 || size < min_event_size)
        min_event_size = size;
    if (handlers.data)
        handlers.data(server_ident, parsed);
    return true;
}

void sse_connection::abort_stream()
{
    const connection_state previous = current;
    disconnect();
    if ((previous == connection_state::connected || reconnects == 0) && handlers.status)
        handlers.status(server_ident, false);
    if (handlers.closed)
        handlers.closed(server_ident);
}

void sse_connection::end_stream()
{
    if (resend_unanswered(QStringLiteral("The server closed the connection")))
        return;
    const connection_state previous = current;
    disconnect();
    if (previous == connection_state::connected && handlers.status)
        handlers.status(server_ident, false);
    if (handlers.closed)
        handlers.closed(server_ident);
}

void sse_connection::drain()
{
    const quint64 this_attempt = attempt;
    while (socket && attempt == this_attempt && socket->bytesAvailable() > 0)
        read_slice();
}

void sse_connection::s_disconnected()
{
    const quint64 this_attempt = attempt;
    drain();
    if (attempt != this_attempt)
        return;
    end_stream();
}

void sse_connection::s_error(QAbstractSocket::SocketError code)
{
    const quint64 this_attempt = attempt;
    drain();
    if (attempt != this_attempt)
        return;
    fail(code, socket ? socket->errorString() : QString());
}

void sse_connection::fail(QAbstractSocket::SocketError code, const QString& text)
{
    const QString tag = QStringLiteral("s_error");
    if ((code == QAbstractSocket::RemoteHostClosedError || code == QAbstractSocket::NetworkError)
        && resend_unanswered(QStringLiteral("Error %1: %2").arg(QString::number(static_cast<int>(code)), text)))
        return;
    error(tag, QStringLiteral("Error %1: %2").arg(QString::number(static_cast<int>(code)), text));
    if (secure && code == QAbstractSocket::SslHandshakeFailedError)
        log_certificate();
    const connection_state previous = current;
    disconnect();
    if ((previous == connection_state::connected || (previous == connection_state::connecting && reconnects == 0))
        && handlers.status)
        handlers.status(server_ident, false);
    if (handlers.error)
        handlers.error(server_ident, static_cast<int>(code));
}

void sse_connection::log_certificate()
{
    auto* tls = qobject_cast<QSslSocket*>(socket.data());
    if (!tls)
        return;
    const QSslCertificate cert = tls->peerCertificate();
    QStringList hosts;
    const auto alternates = cert.subjectAlternativeNames().values(QSsl::DnsEntry);
    for (const QString& h : alternates.isEmpty() ? cert.subjectInfo(QSslCertificate::CommonName) : alternates) {
        if (!h.isEmpty() && !hosts.contains(h))
            hosts << h;
    }
    const QDateTime expiry = cert.expiryDate();
    warning_lines(QStringLiteral("s_error"),
                  {QStringLiteral("Digest:         %1").arg(QString::fromLatin1(cert.digest(QCryptographicHash::Md5).toHex())),
                   QStringLiteral("Expiry date:    %1 (%2)")
                       .arg(utils::date_time_text(expiry, false, false),
                            utils::duration_text(now().secsTo(expiry), 0)),
                   QStringLiteral("Hosts:          %1").arg(hosts.join(QStringLiteral(", "))),
                   QStringLiteral("Issuer:         %1").arg(cert.issuerDisplayName()),
                   QStringLiteral("Self signed:    %1").arg(cert.isSelfSigned() ? QStringLiteral("yes") : QStringLiteral("no")),
                   QStringLiteral("Serial number:  %1").arg(QString::fromLatin1(cert.serialNumber()))});
}

void sse_connection::s_ssl_errors(const QList<QSslError>& errors)
{
    const QString tag = QStringLiteral("s_ssl_errors");
    auto* tls = qobject_cast<QSslSocket*>(socket.data());
    if (ignore_ssl_errors) {
        warning(tag, QStringLiteral("Ignoring SSL errors during handshake"));
        if (tls)
            tls->ignoreSslErrors();
        return;
    }
    for (const QSslError& e : errors)
        error(tag, QStringLiteral("SSL error: %1").arg(e.errorString()));
}

QString sse_connection::elapsed_text(const QDateTime& t, bool since, utils::clock* time_source)
{
    qint64 seconds = utils::clock::or_system(time_source)->now().secsTo(t);
    if (since)
        seconds = -seconds;
    return QStringLiteral("%1 (%2)").arg(utils::duration_text(seconds, 1), utils::date_time_text(t, false, false));
}

QList<sse_connection::status_row> sse_connection::status_info() const
{
    const db::server* found = db::servers::instance()->find(server_ident);
    if (!found)
        return {};
    const QString none = QStringLiteral("н/д");
    const qint64 seconds = connected_at.isNull() ? 0 : connected_at.secsTo(now());
    const double speed = seconds > 0 ? double(bytes_received) / double(seconds) * 8 : 0;
    const double rate = seconds > 0 ? double(events_received) / double(seconds) : 0;
    auto* tls = qobject_cast<QSslSocket*>(socket.data());
    QString certificate = none;
    if (secure && tls) {
        const QDateTime expiry = tls->peerCertificate().expiryDate();
        certificate = QStringLiteral("%1 (%2)").arg(utils::duration_text(now().secsTo(expiry), 1),
                                                    utils::date_time_text(expiry, false, false));
    }
    static const QStringList states{QStringLiteral("отключено"), QStringLiteral("подключение"),
                                    QStringLiteral("подключено")};
    const auto yes_no = [](bool v) { return v ? QStringLiteral("да") : QStringLiteral("нет"); };
    return {
        {QStringLiteral("ID последнего события"),
         last_event_id ? QStringLiteral("%L1").arg(last_event_id) : QStringLiteral("отсутствует")},
        {QStringLiteral("TCP Keep-Alive"),
         socket && socket->socketOption(QAbstractSocket::KeepAliveOption).toBool() ? QStringLiteral("применено")
                                                                                  : QStringLiteral("нет")},
        {QStringLiteral("Более 1 данных на передачу"), QString::number(multi_packets)},
        {QStringLiteral("Время подключения"), connected_at.isNull() ? none : elapsed_text(connected_at, true, clock)},
        {QStringLiteral("Данных в буфере"), byte_size(static_cast<quint64>(framing.buffered()))},
        {QStringLiteral("Данных получено"), byte_size(bytes_received)},
        {QStringLiteral("Игнорирование ошибок SSL"), secure ? yes_no(ignore_ssl_errors) : none},
        {QStringLiteral("Имя сервера"), found->display_name()},
        {QStringLiteral("Макс. размер события"), max_event_size ? byte_size(max_event_size) : none},
        {QStringLiteral("Мин. размер события"), min_event_size ? byte_size(min_event_size) : none},
        {QStringLiteral("Ошибок обработки SSE"), QString::number(parse_errors)},
        {QStringLiteral("Повторных подключений"), QString::number(reconnects)},
        {QStringLiteral("Последние данные"),
         last_data_at.isNull() ? QStringLiteral("никогда") : elapsed_text(last_data_at, false, clock)},
        {QStringLiteral("Соединение разрешено"), yes_no(allowed)},
        {QStringLiteral("Средняя скорость приёма"), utils::size_text(static_cast<quint64>(speed), bit_units(), false)},
        {QStringLiteral("Срок сертификата SSL"), certificate},
        {QStringLiteral("Статус подключения"), states.value(static_cast<int>(current))},
        {QStringLiteral("Узел SSE для данных"), node},
        {QStringLiteral("Фрагментированная передача"), yes_no(chunked)},
        {QStringLiteral("Частота событий"), rate > 0 ? utils::rate_text(rate) : none},
        {QStringLiteral("Число событий"),
         utils::plural_form(static_cast<uint>(events_received), QStringLiteral("событие"), QStringLiteral("события"),
                            QStringLiteral("событий"))},
    };
}

} // namespace db::events
