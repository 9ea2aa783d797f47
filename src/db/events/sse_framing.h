// The byte framing of an event-stream response, apart from any socket: the
// response head, the chunked transfer coding (or a plain body that ends with the
// connection), and the events cut at blank lines (LF or CR LF) as they arrive.
// Every part is bounded. An event past its bound is skipped to its end (its bytes
// counted, none kept) and the stream goes on; any other breach is a fault and ends
// the stream.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace db::events {

class sse_framing
{
public:
    // The response head, up to and including its blank line.
    static constexpr int max_header_bytes = 64 * 1024;
    // One chunk's payload, as its size line declares it. A chunk is framed as it
    // arrives and never kept whole: the bound only keeps the counts in range.
    static constexpr qint64 max_chunk_bytes = qint64(1) << 40;
    // One event, up to its blank line; a longer one is skipped.
    static constexpr qint64 max_event_bytes = 4 * 1024 * 1024;
    // One chunk-size line with its extensions.
    static constexpr int max_size_line_bytes = 1024;

    // What a status code means for the stream.
    enum class verdict {
        accepted,    // 100 to 299: the stream is established
        unsupported, // 300 to 399
        bad,         // 400 to 599, or not a number from 100 to 599
    };

    struct head {
        QStringList lines;  // the head's lines, the status line first
        QString code_text;  // the status line's second part as sent
        int code = 0;       // that part as a number; 0 when it is none
        QString reason;     // the rest of the status line
        bool chunked = false;
        verdict judged = verdict::bad;
    };

    struct callbacks {
        // The head arrived; for a verdict other than accepted the stream ends here.
        std::function<void(const head&)> headers;
        // One event: its lines without the blank line that ended it.
        std::function<void(const QByteArray& event)> event;
        // A framing fault (a bound breached, a bad chunk-size line); the stream ends.
        std::function<void(const QString& fault)> fault;
        // The last chunk arrived; the stream ends as if the peer had closed it.
        std::function<void()> ended;
        // An event longer than max_event_bytes was skipped to its blank line; its
        // bytes, the last line feed left out. The stream goes on.
        std::function<void(qint64 bytes)> skipped;
    };

    explicit sse_framing(callbacks handlers = {});

    void set_callbacks(callbacks handlers);
    // Takes the next bytes. Callbacks run from within; one of them may call reset,
    // which stops the rest of these bytes. After the stream ended (rejected head,
    // fault, last chunk) bytes are ignored until reset.
    void feed(const QByteArray& bytes);
    // Back to waiting for a head, nothing kept.
    void reset();

    bool head_done() const { return state != stage::head; }
    bool ended() const { return state == stage::done; }
    bool is_chunked() const { return chunked; }
    // Bytes received and not yet part of a delivered event.
    qint64 buffered() const;
    // An oversize event is being skipped.
    bool skipping() const { return skip_active; }
    // The bound of one event instead of max_event_bytes (at least 1): the fuzz
    // target reaches the skipping with short inputs.
    void set_event_bound(qint64 bytes) { event_bound = qMax<qint64>(1, bytes); }
    // Events delivered by the last feed.
    int events_in_last_feed() const { return last_feed_events; }
    // How often the last feed brought several data packets at once: a chunked body
    // counts once when the feed completed two chunks or more and once more for each
    // chunk that held several events; a plain body once when the feed delivered
    // several events.
    int multiple_in_last_feed() const { return last_feed_multiple; }

    // The payloads of an event's "data: " lines (exactly that prefix, space
    // included); consecutive data lines join with LF. Lines end with LF or CR LF.
    static QByteArray data_payload(const QByteArray& event, bool* has_data = nullptr);
    // The verdict of a status line's code text.
    static verdict judge(const QString& code_text, int* code = nullptr);

private:
    enum class stage { head, size_line, chunk_data, chunk_end, plain, done };

    void frame(const QByteArray& bytes);
    // Each returns false when the stream stopped (ended, failed or reset meanwhile).
    bool take_head();
    bool take_chunks();
    bool add_body(const char* data, qint64 size);
    // Cuts the events of text; false when the stream stopped meanwhile.
    bool cut_events();
    // Drops bytes of the skipped event up to and including its blank line; returns
    // how many it took.
    qint64 skip(const char* data, qint64 size);
    bool fail(const QString& fault);

    callbacks handlers;
    stage state = stage::head;
    bool chunked = false;
    QByteArray input;     // bytes not yet framed (head, chunk framing)
    qint64 input_pos = 0; // consumed part of input
    qint64 chunk_left = 0;
    QByteArray text;      // the body's text not yet delivered as events
    qint64 scan = 0;      // where the next unread line of text starts
    quint64 generation = 0; // raised by reset, so a feed notices it
    int last_feed_events = 0;
    int last_feed_chunks = 0;   // chunks completed by the last feed
    int last_feed_multiple = 0;
    int chunk_events = 0;       // events delivered within the current chunk
    // The event being skipped: its bytes so far, and its current line (0: empty so
    // far, 1: a lone CR so far, 2: anything else).
    qint64 event_bound = max_event_bytes;
    bool skip_active = false;
    qint64 skip_bytes = 0;
    int skip_line = 0;
};

} // namespace db::events
