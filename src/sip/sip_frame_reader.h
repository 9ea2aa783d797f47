// The frames between the program and its SIP process: a big-endian 32-bit body
// length N, then the body: the compact JSON text of one object as a stream byte
// array (its own 32-bit length N - 4, then the UTF-8 bytes), as the program's other
// local channel writes them.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>

namespace db::sip {

class frame_reader
{
public:
    // Longest body accepted: a few device names and an account, far below it.
    static constexpr int max_body_size = 256 * 1024;

    enum class status {
        incomplete, // no whole frame yet
        message,    // one message read
        bad,        // a length out of range or a body that is no JSON object: the
                    // stream cannot be trusted any more
    };

    static QByteArray write(const QJsonObject& message);

    void append(const QByteArray& bytes) { buffer.append(bytes); }
    // Takes the next whole frame out of what was appended.
    status next(QJsonObject& message);

private:
    QByteArray buffer;
};

} // namespace db::sip
