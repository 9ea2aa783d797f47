// Fuzzes the event stream's framing with what follows it: the response head, the
// chunked or plain body cut into pieces, the events, their "data: " payloads, the
// JSON parse and the event factory (pictures decoded under an offscreen
// QGuiApplication).
#include "db/events/event.h"
#include "db/events/sse_framing.h"

#include <QtCore/QJsonDocument>
#include <QtGui/QGuiApplication>

#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>

namespace {

void take_event(const QByteArray& event)
{
    bool has_data = false;
    const QByteArray payload = db::events::sse_framing::data_payload(event, &has_data);
    if (!has_data)
        return;
    QJsonParseError error;
    const QJsonDocument document = fuzz::parse_json(payload, &error);
    if (error.error != QJsonParseError::NoError)
        return;
    const db::events::event_ptr e = db::events::make_event(document, QStringLiteral("{fuzz}"));
    if (!e)
        abort();
    (void)e->description();
    (void)e->image();
    (void)e->user_id();
}

} // namespace

// The first byte picks the piece size the rest is fed in (1 to 256 bytes); the
// second whether a chunked head goes before the rest, and (its upper bits) a small
// bound of one event, so that oversize events are skipped within short inputs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ensure_application<QGuiApplication>("fuzz_sse_framing");
    fuzz::quiet_journal();
    // Pictures that do not decode make Qt warn on nearly every input.
    fuzz::silence_qt_messages();
    if (size < 2)
        return 0;
    const size_t piece = static_cast<size_t>(data[0]) + 1;
    const bool with_head = data[1] & 1;
    const bool chunked = data[1] & 2;
    db::events::sse_framing framing;
    framing.set_callbacks({[](const db::events::sse_framing::head&) {}, take_event, [](const QString&) {}, [] {},
                           [](qint64 bytes) {
                               if (bytes <= 0)
                                   abort();
                           }});
    if (const int bound = data[1] >> 2)
        framing.set_event_bound(qint64(bound) * 64);
    if (with_head)
        framing.feed(chunked ? QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
                             : QByteArray("HTTP/1.1 200 OK\r\n\r\n"));
    const char* bytes = reinterpret_cast<const char*>(data + 2);
    size_t left = size - 2;
    while (left > 0) {
        const size_t n = left < piece ? left : piece;
        framing.feed(QByteArray(bytes, static_cast<int>(n)));
        bytes += n;
        left -= n;
    }
    return 0;
}
