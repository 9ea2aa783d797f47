// Splits the byte stream of one keep-alive connection to the analytics endpoint into
// its responses: each a "HTTP/1.1 200" head with a "Content-Length" and that many bytes
// of body. Pure and bounded, so it is driven alone by tests.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace player {

class va_response_reader
{
public:
    // Bounds of one response.
    static constexpr int max_header_size = 64 * 1024;       // head, up to and with its blank line
    static constexpr int max_body_size = 4 * 1024 * 1024;

    enum class status {
        incomplete,   // more bytes are needed for the next response
        response,     // one response was taken: its body is in `body`
        failed,       // the stream is not usable any further: `error` says why
    };

    struct result {
        status what = status::incomplete;
        QByteArray body;
        QString error;
    };

    // Adds bytes as they came from the connection.
    void append(const QByteArray& bytes);
    // Takes the next complete response off the front of the buffer. After `failed`
    // the reader keeps failing until clear().
    result next();
    // True while part of a response waits in the buffer.
    bool has_partial() const { return buffer.size() > start; }
    void clear();

private:
    result fail(const QString& error);

    QByteArray buffer;
    int start = 0;        // where the next response begins in buffer
    QString failure;
};

} // namespace player
