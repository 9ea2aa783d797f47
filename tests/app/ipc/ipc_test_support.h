// Raw frames and a fake peer for the tests of the launcher's local socket.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QStringList>

class QLocalSocket;

namespace ipctest {

// Big-endian 32-bit number.
QByteArray be32(quint32 value);
// A frame around a body given as JSON text: body length, byte-array length, text.
QByteArray frame(const QByteArray& json);
QByteArray frame(const QJsonObject& message);

// One end of a connection that writes raw bytes and collects the frames it receives,
// parsing them on its own (not with the code under test).
class fake_peer : public QObject
{
    Q_OBJECT

public:
    // Takes over a connected socket.
    explicit fake_peer(QLocalSocket* socket);
    // Connects to the named server.
    explicit fake_peer(const QString& server_name);

    QLocalSocket* socket() const { return connection; }
    bool is_connected() const;
    // Writes the bytes at once, in one write.
    void send(const QByteArray& bytes);
    // Writes the bytes in chunks, letting the receiver see every chunk.
    void send_in_chunks(const QByteArray& bytes, int chunk_size);

    // Every byte received so far and the complete frames among them (a frame that
    // is not one JSON object fails the parse: its entry is empty).
    QByteArray received;
    QList<QJsonObject> frames() const;
    // Waits (at most 5 s) until count frames have arrived.
    bool wait_for_frames(int count) const;

private:
    QLocalSocket* connection;
};

// Qt messages of the test's lifetime, as "debug: text" / "warning: text".
class message_capture
{
public:
    message_capture();
    ~message_capture();
    message_capture(const message_capture&) = delete;
    message_capture& operator=(const message_capture&) = delete;

    QStringList lines() const;
    int count(const QString& line) const { return lines().count(line); }
};

} // namespace ipctest
