#include "player/video_analytics_responses.h"

#include <QtCore/QList>

#include <algorithm>

namespace player {

namespace {

const QByteArray status_prefix = QByteArrayLiteral("HTTP/1.1 ");
const QByteArray line_end = QByteArrayLiteral("\r\n");
const QByteArray head_end = QByteArrayLiteral("\r\n\r\n");
// A status line is shown in the journal up to this many characters.
constexpr int max_shown_status = 200;

// The value of "Content-Length" (any letter case) in the head's lines after the status
// line: -1 when there is none, -2 when it is not a plain decimal number.
qint64 content_length(const QByteArray& head)
{
    const QList<QByteArray> lines = head.split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).endsWith('\r') ? lines.at(i).chopped(1) : lines.at(i);
        const int colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed().toLower() != "content-length")
            continue;
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (value.isEmpty() || value.size() > 18)
            return -2;
        for (const char c : value) {
            if (c < '0' || c > '9')
                return -2;
        }
        return value.toLongLong();
    }
    return -1;
}

} // namespace

void va_response_reader::append(const QByteArray& bytes)
{
    if (!failure.isEmpty())
        return;
    // Responses taken are cut off only here, once per read, so that many responses in
    // one read cost no more than their bytes.
    buffer.remove(0, start);
    start = 0;
    buffer.append(bytes);
}

void va_response_reader::clear()
{
    buffer.clear();
    start = 0;
    failure.clear();
}

va_response_reader::result va_response_reader::fail(const QString& error)
{
    failure = error;
    buffer.clear();
    start = 0;
    return result{status::failed, QByteArray(), error};
}

va_response_reader::result va_response_reader::next()
{
    if (!failure.isEmpty())
        return result{status::failed, QByteArray(), failure};
    const int size = buffer.size() - start;
    if (size == 0)
        return result{};

    // The status line: refused as soon as the bytes can no longer become "HTTP/1.1 200".
    const int status_end = buffer.indexOf(line_end, start);
    const int status_size = status_end < 0 ? std::min(size, status_prefix.size()) : status_end - start;
    const QByteArray status_line = buffer.mid(start, std::min(status_size, max_header_size));
    if (!status_line.startsWith(status_prefix.left(status_line.size())))
        return fail(QStringLiteral("not an HTTP/1.1 response"));
    if (status_end < 0) {
        if (size >= max_header_size)
            return fail(QStringLiteral("response head over %1 bytes").arg(max_header_size));
        return result{};
    }
    if (!status_line.startsWith(status_prefix))
        return fail(QStringLiteral("not an HTTP/1.1 response"));
    const QByteArray code = status_line.mid(status_prefix.size());
    if (!code.startsWith("200") || (code.size() > 3 && code.at(3) != ' '))
        return fail(QString::fromLatin1(status_line.left(max_shown_status)));

    const int end = buffer.indexOf(head_end, start);
    if (end < 0 || end - start + head_end.size() > max_header_size) {
        if (end >= 0 || size >= max_header_size)
            return fail(QStringLiteral("response head over %1 bytes").arg(max_header_size));
        return result{};
    }
    const qint64 length = content_length(buffer.mid(start, end - start));
    if (length < 0)
        return fail(QStringLiteral("response without a valid Content-Length"));
    if (length > max_body_size)
        return fail(QStringLiteral("response body of %1 bytes, over %2").arg(length).arg(max_body_size));

    const int body_start = end + head_end.size();
    if (buffer.size() - body_start < length)
        return result{};
    result out{status::response, buffer.mid(body_start, static_cast<int>(length)), QString()};
    start = body_start + static_cast<int>(length);
    if (start == buffer.size()) {
        buffer.clear();
        start = 0;
    }
    return out;
}

} // namespace player
