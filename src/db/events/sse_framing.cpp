#include "db/events/sse_framing.h"

#include <cstring>

namespace db::events {

namespace {

const QByteArray head_end("\r\n\r\n");

bool is_hex_digit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A line without its LF and an optional CR before it.
QByteArray line_text(const QByteArray& bytes, qint64 begin, qint64 newline)
{
    qint64 end = newline;
    if (end > begin && bytes.at(static_cast<int>(end - 1)) == '\r')
        --end;
    return bytes.mid(static_cast<int>(begin), static_cast<int>(end - begin));
}

} // namespace

sse_framing::sse_framing(callbacks given)
    : handlers(std::move(given))
{
}

void sse_framing::set_callbacks(callbacks given)
{
    handlers = std::move(given);
}

void sse_framing::reset()
{
    ++generation;
    state = stage::head;
    chunked = false;
    input.clear();
    input_pos = 0;
    chunk_left = 0;
    chunk_events = 0;
    text.clear();
    scan = 0;
    skip_active = false;
    skip_bytes = 0;
    skip_line = 0;
}

qint64 sse_framing::buffered() const
{
    return (input.size() - input_pos) + text.size();
}

sse_framing::verdict sse_framing::judge(const QString& code_text, int* code)
{
    bool digits = !code_text.isEmpty() && code_text.size() <= 3;
    for (const QChar c : code_text)
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const int value = digits ? code_text.toInt() : 0;
    if (code)
        *code = value;
    if (value < 100 || value > 599)
        return verdict::bad;
    if (value >= 400)
        return verdict::bad;
    if (value >= 300)
        return verdict::unsupported;
    return verdict::accepted;
}

bool sse_framing::fail(const QString& fault)
{
    state = stage::done;
    if (handlers.fault)
        handlers.fault(fault);
    return false;
}

void sse_framing::feed(const QByteArray& bytes)
{
    last_feed_events = 0;
    last_feed_chunks = 0;
    last_feed_multiple = 0;
    if (state == stage::done || bytes.isEmpty())
        return;
    const quint64 at = generation;
    frame(bytes);
    if (generation != at)
        return;
    if (chunked ? last_feed_chunks >= 2 : last_feed_events > 1)
        ++last_feed_multiple;
}

void sse_framing::frame(const QByteArray& bytes)
{
    const quint64 at = generation;
    if (state == stage::plain) {
        add_body(bytes.constData(), bytes.size());
        return;
    }
    input.append(bytes);
    if (state == stage::head && !take_head())
        return;
    if (generation != at)
        return;
    if (state == stage::plain) {
        const QByteArray rest = input.mid(static_cast<int>(input_pos));
        input.clear();
        input_pos = 0;
        add_body(rest.constData(), rest.size());
        return;
    }
    if (state != stage::done)
        take_chunks();
    if (generation == at && state != stage::done && input_pos > 0) {
        input.remove(0, static_cast<int>(input_pos));
        input_pos = 0;
    }
}

bool sse_framing::take_head()
{
    const int end = input.indexOf(head_end);
    if (end < 0) {
        if (input.size() > max_header_bytes)
            return fail(QStringLiteral("HTTP response headers exceed %1 bytes").arg(max_header_bytes));
        return false;
    }
    if (end + head_end.size() > max_header_bytes)
        return fail(QStringLiteral("HTTP response headers exceed %1 bytes").arg(max_header_bytes));

    head h;
    h.lines = QString::fromLatin1(input.left(end)).split(QStringLiteral("\r\n"));
    const QStringList status = h.lines.value(0).split(QLatin1Char(' '));
    h.code_text = status.value(1);
    h.reason = status.mid(2).join(QLatin1Char(' '));
    h.judged = judge(h.code_text, &h.code);
    for (const QString& line : h.lines) {
        if (line.startsWith(QLatin1String("Transfer-Encoding"), Qt::CaseInsensitive)
            && line.contains(QLatin1String("chunked"), Qt::CaseInsensitive))
            h.chunked = true;
    }
    input_pos = end + head_end.size();
    if (h.judged != verdict::accepted) {
        state = stage::done;
    } else {
        chunked = h.chunked;
        state = chunked ? stage::size_line : stage::plain;
    }
    const quint64 at = generation;
    if (handlers.headers)
        handlers.headers(h);
    return generation == at && state != stage::done;
}

bool sse_framing::take_chunks()
{
    const quint64 at = generation;
    while (generation == at && state != stage::done) {
        const qint64 available = input.size() - input_pos;
        if (state == stage::size_line) {
            const int newline = input.indexOf('\n', static_cast<int>(input_pos));
            if (newline < 0) {
                if (available > max_size_line_bytes)
                    return fail(QStringLiteral("Chunk size line longer than %1 bytes").arg(max_size_line_bytes));
                return true;
            }
            if (newline - input_pos > max_size_line_bytes)
                return fail(QStringLiteral("Chunk size line longer than %1 bytes").arg(max_size_line_bytes));
            QByteArray line = line_text(input, input_pos, newline);
            input_pos = newline + 1;
            const int extension = line.indexOf(';');
            if (extension >= 0)
                line.truncate(extension);
            line = line.trimmed();
            bool valid = !line.isEmpty() && line.size() <= 16;
            for (const char c : line)
                valid = valid && is_hex_digit(c);
            if (!valid)
                return fail(QStringLiteral("Bad chunk size line \"%1\"").arg(QString::fromLatin1(line.left(32).toPercentEncoding(" "))));
            const quint64 size = line.toULongLong(nullptr, 16);
            if (size > static_cast<quint64>(max_chunk_bytes))
                return fail(QStringLiteral("Chunk of %1 bytes exceeds %2 bytes").arg(size).arg(max_chunk_bytes));
            if (size == 0) {
                state = stage::done;
                if (handlers.ended)
                    handlers.ended();
                return false;
            }
            chunk_left = static_cast<qint64>(size);
            chunk_events = 0;
            state = stage::chunk_data;
        } else if (state == stage::chunk_data) {
            if (available == 0)
                return true;
            const qint64 take = qMin(available, chunk_left);
            const char* begin = input.constData() + input_pos;
            input_pos += take;
            chunk_left -= take;
            const bool chunk_done = chunk_left == 0;
            if (chunk_done)
                state = stage::chunk_end;
            if (!add_body(begin, take))
                return false;
            if (chunk_done) {
                ++last_feed_chunks;
                if (chunk_events > 1)
                    ++last_feed_multiple;
            }
        } else if (state == stage::chunk_end) {
            if (available == 0)
                return true;
            const char first = input.at(static_cast<int>(input_pos));
            if (first == '\n') {
                input_pos += 1;
            } else if (first == '\r') {
                if (available < 2)
                    return true;
                if (input.at(static_cast<int>(input_pos + 1)) != '\n')
                    return fail(QStringLiteral("Chunk not followed by CR LF"));
                input_pos += 2;
            } else {
                return fail(QStringLiteral("Chunk not followed by CR LF"));
            }
            state = stage::size_line;
        } else {
            return true;
        }
    }
    return false;
}

bool sse_framing::add_body(const char* data, qint64 size)
{
    // The text never holds more than one event's bound and a byte: the bytes are
    // taken in slices, the events cut after each, and an event that outgrows the
    // bound is skipped from there on.
    while (size > 0) {
        if (skip_active) {
            const qint64 used = skip(data, size);
            data += used;
            size -= used;
            if (!skip_active && handlers.skipped) {
                const quint64 at = generation;
                handlers.skipped(skip_bytes);
                if (generation != at || state == stage::done)
                    return false;
            }
            continue;
        }
        const qint64 room = event_bound + 1 - text.size();
        const qint64 take = qMin(size, qMax<qint64>(room, 1));
        text.append(data, static_cast<int>(take));
        data += take;
        size -= take;
        if (!cut_events())
            return false;
        if (text.size() > event_bound) {
            // The rest of the event is skipped as it comes; its unfinished line
            // carries over.
            const qint64 line = text.size() - scan;
            skip_line = line == 0 ? 0 : (line == 1 && text.at(static_cast<int>(scan)) == '\r' ? 1 : 2);
            skip_bytes = text.size();
            skip_active = true;
            text.clear();
            scan = 0;
        }
    }
    return true;
}

bool sse_framing::cut_events()
{
    const quint64 at = generation;
    qint64 event_begin = 0;
    for (;;) {
        const int newline = text.indexOf('\n', static_cast<int>(scan));
        if (newline < 0)
            break;
        const bool blank = newline == scan || (newline == scan + 1 && text.at(static_cast<int>(scan)) == '\r');
        if (blank) {
            const QByteArray event = text.mid(static_cast<int>(event_begin), static_cast<int>(scan - event_begin));
            event_begin = scan = newline + 1;
            if (!event.trimmed().isEmpty()) {
                ++last_feed_events;
                ++chunk_events;
                if (handlers.event)
                    handlers.event(event);
                if (generation != at || state == stage::done)
                    return false;
            }
        } else {
            scan = newline + 1;
        }
    }
    if (event_begin > 0) {
        text.remove(0, static_cast<int>(event_begin));
        scan -= event_begin;
    }
    return true;
}

qint64 sse_framing::skip(const char* data, qint64 size)
{
    qint64 pos = 0;
    while (pos < size) {
        const void* found = std::memchr(data + pos, '\n', static_cast<size_t>(size - pos));
        const qint64 newline = found ? static_cast<const char*>(found) - data : size;
        const qint64 line = newline - pos;
        if (line > 0)
            skip_line = (skip_line == 0 && line == 1 && data[pos] == '\r') ? 1 : 2;
        if (newline == size) {
            skip_bytes += line;
            return size;
        }
        if (skip_line != 2) {
            // The blank line that ends the skipped event.
            skip_bytes += line;
            skip_active = false;
            skip_line = 0;
            return newline + 1;
        }
        skip_bytes += line + 1;
        skip_line = 0;
        pos = newline + 1;
    }
    return size;
}

QByteArray sse_framing::data_payload(const QByteArray& event, bool* has_data)
{
    static const QByteArray prefix("data: ");
    QByteArray payload;
    bool any = false;
    qint64 begin = 0;
    while (begin < event.size()) {
        int newline = event.indexOf('\n', static_cast<int>(begin));
        const qint64 end = newline < 0 ? event.size() : newline;
        const QByteArray line = line_text(event, begin, end);
        if (line.startsWith(prefix)) {
            if (any)
                payload.append('\n');
            payload.append(line.constData() + prefix.size(), line.size() - prefix.size());
            any = true;
        }
        begin = end + 1;
    }
    if (has_data)
        *has_data = any;
    return payload;
}

} // namespace db::events
