#include "api/reply_bounds.h"

#include "api/transport_limits.h"
#include "core/utils/clock.h"
#include "core/utils/stop_switch.h"

#include <QtCore/QEventLoop>
#include <QtCore/QPointer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkRequest>

#include <cstring>

#include <zlib.h>
#include <utility>

namespace api {

namespace transport {

namespace {

// A form body that the network layer reads from this thread, once the request is
// under way and before it can be answered: at that first read the reply's read buffer
// is given (see bound_reply_size), which the network layer would lose if given sooner
// and which could come too late for a reply read out meanwhile if given later. A body
// sent once cannot be rewound: the network layer, which sends a request again when its
// connection broke before the reply, ends the request with an error instead.
class form_body : public QIODevice
{
public:
    form_body(const QByteArray& bytes, bool once)
        : bytes(bytes)
        , once(once)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    // The reply whose read buffer the first read gives; set right after the post.
    void set_reply(QNetworkReply* r) { reply = r; }

    bool isSequential() const override { return once; }
    bool reset() override { return !once && QIODevice::reset(); }
    qint64 size() const override { return once ? QIODevice::size() : bytes.size(); }
    qint64 bytesAvailable() const override { return bytes.size() - offset() + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 size) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 offset() const { return once ? taken : pos(); }

    const QByteArray bytes;
    const bool once;
    qint64 taken = 0;
    bool read_once = false;
    QPointer<QNetworkReply> reply;
};

// Dynamic properties of a reply that a transport limit ended.
const char* const timed_out_property = "velunar_timed_out";
const char* const too_large_property = "velunar_too_large";
const char* const cancelled_property = "velunar_cancelled";

// Ends a reply that passed a limit: aborted, and its connection closed at once, so
// that the rest of the body is neither read nor waited for.
void refuse_reply(QNetworkReply* reply, const char* property)
{
    if (reply->property(timed_out_property).toBool() || reply->property(too_large_property).toBool()
        || reply->property(cancelled_property).toBool())
        return;
    reply->setProperty(property, true);
    reply->abort();
}

// The body of a reply as it comes, taken out of the reply at each readyRead. The reply
// has a read buffer of read_ahead_bytes, so the network layer's thread reads no further
// ahead of this than that: a reader held up (a busy or starved thread) holds up the
// connection too, rather than finding the whole reply in memory when it wakes.
// A body that the server packed (gzip, or zlib's deflate) is unpacked here as it comes,
// never past one byte over the bound: a few kilobytes can unpack to gigabytes.
class bounded_body : public QObject
{
public:
    explicit bounded_body(QNetworkReply* reply)
        : QObject(reply)
    {
    }
    ~bounded_body() override
    {
        if (inflating)
            inflateEnd(&stream);
    }
    bounded_body(const bounded_body&) = delete;
    bounded_body& operator=(const bounded_body&) = delete;

    // Takes what the reply holds, up to one byte (unpacked) past the bound.
    void take(QNetworkReply* reply);
    // Whether the body is whole: a packed one unpacked to its end, without a fault.
    bool whole() const { return !damaged && (!inflating || stream_end); }

    QByteArray bytes;       // the body, unpacked
    qint64 received = 0;    // the reply's bytes as they came (packed ones packed)

private:
    // Reads the reply's "Content-Encoding" at the first bytes.
    void choose_encoding(QNetworkReply* reply);
    void unpack(const QByteArray& packed);

    bool chosen = false;
    bool inflating = false;
    bool stream_end = false;
    bool damaged = false;   // packed in a way the client does not read, or broken
    z_stream stream{};
};

// The pieces in which packed bytes are read and unpacked.
constexpr qint64 unpack_piece_bytes = 64 * 1024;

void bounded_body::choose_encoding(QNetworkReply* reply)
{
    chosen = true;
    const QByteArray encoding = reply->rawHeader(QByteArrayLiteral("Content-Encoding")).trimmed().toLower();
    if (encoding.isEmpty() || encoding == "identity")
        return;
    if (encoding != "gzip" && encoding != "x-gzip" && encoding != "deflate") {
        damaged = true;
        return;
    }
    // 15 window bits + 32: a gzip or a zlib header, whichever comes.
    inflating = inflateInit2(&stream, 15 + 32) == Z_OK;
    damaged = !inflating;
}

void bounded_body::unpack(const QByteArray& packed)
{
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    stream.avail_in = static_cast<uInt>(packed.size());
    while (!stream_end && !damaged) {
        const qint64 room = max_reply_bytes + 1 - bytes.size();
        if (room <= 0)
            return;
        const qint64 piece = qMin(room, unpack_piece_bytes);
        const int before = bytes.size();
        bytes.resize(before + static_cast<int>(piece));
        stream.next_out = reinterpret_cast<Bytef*>(bytes.data() + before);
        stream.avail_out = static_cast<uInt>(piece);
        const uInt in_before = stream.avail_in;
        const int result = inflate(&stream, Z_NO_FLUSH);
        const int made = static_cast<int>(piece) - static_cast<int>(stream.avail_out);
        bytes.resize(before + made);
        if (result == Z_STREAM_END)
            stream_end = true;
        else if (result != Z_OK && result != Z_BUF_ERROR)
            damaged = true;
        else if (stream.avail_out > 0 || (made == 0 && stream.avail_in == in_before))
            return; // all taken in: nothing more until more bytes come
    }
}

void bounded_body::take(QNetworkReply* reply)
{
    if (!chosen)
        choose_encoding(reply);
    while (bytes.size() <= max_reply_bytes && !damaged) {
        const qint64 available = reply->bytesAvailable();
        if (available <= 0)
            return;
        if (!inflating) {
            const QByteArray raw = reply->read(qMin(max_reply_bytes + 1 - bytes.size(), available));
            received += raw.size();
            bytes.append(raw);
            continue;
        }
        const QByteArray packed = reply->read(qMin(unpack_piece_bytes, available));
        received += packed.size();
        unpack(packed);
    }
}

// How far the network layer's thread may read ahead of the reply's reader.
constexpr qint64 read_ahead_bytes = 4 * 1024 * 1024;

bounded_body* body_of(QNetworkReply* reply)
{
    for (QObject* child : reply->children()) {
        if (auto* body = dynamic_cast<bounded_body*>(child))
            return body;
    }
    return nullptr;
}


qint64 form_body::readData(char* data, qint64 size)
{
    if (!read_once) {
        read_once = true;
        if (reply && reply->isRunning())
            reply->setReadBufferSize(read_ahead_bytes);
    }
    const qint64 at = offset();
    const qint64 n = qMin<qint64>(size, bytes.size() - at);
    if (n <= 0)
        return -1;
    std::memcpy(data, bytes.constData() + at, static_cast<size_t>(n));
    if (once)
        taken += n;
    return n;
}

// Whether the body ended before the length the reply declared (size: the bytes that
// came, packed ones packed). The network layer tells such an end as a closed
// connection (or another error of the transport), or not at all; an error that this
// side made (an abort) is no early end.
bool shorter_than_declared(QNetworkReply* reply, QNetworkReply::NetworkError error, qint64 size)
{
    if (error == QNetworkReply::OperationCanceledError || !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    bool known = false;
    const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    return known && size < declared;
}

} // namespace

QNetworkRequest form_request(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Asked for by name, a packed reply is left packed by the network layer, which
    // would unpack it unbounded; bounded_body unpacks it under the bound.
    request.setRawHeader(QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("gzip"));
    return request;
}

// Aborts the reply once it is known to be larger than the bound: by its declared
// length, or by the bytes come so far. The read buffer is given when the body is read
// (form_body); again when the reply's head comes and at the first bytes, should a
// request have gone without that read (giving it again changes nothing).
void bound_reply_size(QNetworkReply* reply)
{
    auto* body = new bounded_body(reply);
    const auto limit_read_ahead = [reply] {
        if (reply->isRunning())
            reply->setReadBufferSize(read_ahead_bytes);
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, limit_read_ahead] {
        limit_read_ahead();
        bool known = false;
        const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && declared > max_reply_bytes)
            refuse_reply(reply, too_large_property);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, limit_read_ahead] {
        if (reply->readBufferSize() == 0)
            limit_read_ahead();
        body->take(reply);
        if (body->bytes.size() > max_reply_bytes)
            refuse_reply(reply, too_large_property);
    });
}

// Posts a form body: see form_body.
QNetworkReply* post_form(QNetworkAccessManager* manager, QNetworkRequest request, const QByteArray& bytes, bool once)
{
    request.setHeader(QNetworkRequest::ContentLengthHeader, bytes.size());
    if (once)
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    auto* body = new form_body(bytes, once);
    QNetworkReply* reply = manager->post(request, body);
    body->setParent(reply);
    body->set_reply(reply);
    return reply;
}

// Aborts the reply when it has not finished within timeout_ms: an overall deadline,
// which a reply trickling in cannot stretch. Needs the thread's event dispatcher.
void bound_reply_time(QNetworkReply* reply, int timeout_ms, utils::clock* clock)
{
    clock->single_shot(timeout_ms, reply, [reply] {
        if (reply->isFinished())
            return;
        refuse_reply(reply, timed_out_property);
    });
}

// Reads a finished reply: the deadline (timeout_ms) and the size bound come before
// whatever the network layer says.
reply_outcome judge(QNetworkReply* reply, int timeout_ms)
{
    reply_outcome out;
    out.http_status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool cancelled = reply->property(cancelled_property).toBool();
    const bool timed_out = !cancelled && reply->property(timed_out_property).toBool();
    bool too_large = !cancelled && reply->property(too_large_property).toBool();
    qint64 received = 0;
    bool whole = true;
    if (!cancelled && !timed_out && !too_large && reply->isOpen()) {
        if (bounded_body* body = body_of(reply)) {
            body->take(reply);
            out.body = std::move(body->bytes);
            received = body->received;
            whole = body->whole();
        } else {
            out.body = reply->read(max_reply_bytes + 1);
            received = out.body.size();
        }
        if (out.body.size() > max_reply_bytes) {
            too_large = true;
            out.body.clear();
        }
    }
    out.limit_hit = timed_out || too_large;
    out.cancelled = cancelled;
    if (cancelled) {
        out.error = QNetworkReply::OperationCanceledError;
        out.error_text = cancelled_error_text();
    } else if (timed_out) {
        out.error = QNetworkReply::TimeoutError;
        out.error_text = timeout_error_text(timeout_ms);
    } else if (too_large) {
        out.error = QNetworkReply::OperationCanceledError;
        out.error_text = too_large_error_text();
    } else {
        out.error = reply->error();
        out.error_text = reply->errorString();
        if (shorter_than_declared(reply, out.error, received)) {
            out.cut_short = true;
            out.error = QNetworkReply::RemoteHostClosedError;
            out.error_text =
                short_reply_error_text(received, reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
            out.body.clear();
        } else if (!whole) {
            // Packed in a way the client does not read, or broken: nothing to read.
            out.body.clear();
        }
    }
    return out;
}

void wait_for(QNetworkReply* reply, int timeout_ms, utils::clock* clock,
              std::initializer_list<const utils::stop_switch*> stops)
{
    QEventLoop loop;   // first: it gives a thread that has none its event dispatcher
    bound_reply_time(reply, timeout_ms, clock);
    if (reply->isFinished())
        return;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Connected before the switches are read: one set in between is seen either way.
    // The reply lives on this thread, so a switch set on another one reaches it
    // through this loop.
    for (const utils::stop_switch* stop : stops)
        QObject::connect(stop, &utils::stop_switch::stopped, reply, [reply] { refuse_reply(reply, cancelled_property); });
    for (const utils::stop_switch* stop : stops) {
        if (stop->is_set())
            refuse_reply(reply, cancelled_property);
    }
    // A loop the program's end told to exit before it ran returns at once (see
    // QCoreApplication::exit): the reply is not waited for then either.
    if (!reply->isFinished())
        loop.exec();
    if (!reply->isFinished())
        refuse_reply(reply, cancelled_property);
}

} // namespace transport

QString cancelled_error_text()
{
    return QStringLiteral("Request cancelled");
}

QString timeout_error_text(int timeout_ms)
{
    return QStringLiteral("Request timed out: no complete reply within %1 ms").arg(timeout_ms);
}

QString too_large_error_text()
{
    return QStringLiteral("Reply is larger than %1 bytes").arg(max_reply_bytes);
}

QString short_reply_error_text(qint64 received, qint64 declared)
{
    return QStringLiteral("Reply ended after %1 of its %2 bytes").arg(received).arg(declared);
}

} // namespace api
