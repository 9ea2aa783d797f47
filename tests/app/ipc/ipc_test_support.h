// Raw frames and a fake peer for the tests of the launcher's local socket.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtNetwork/QLocalServer>

#include "support/test_support.h"

#include <optional>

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

// Sets (or, given nothing, unsets) an environment variable for the object's life.
class scoped_env
{
public:
    scoped_env(const char* name, const std::optional<QString>& value);
    ~scoped_env();
    scoped_env(const scoped_env&) = delete;
    scoped_env& operator=(const scoped_env&) = delete;

private:
    QByteArray name;
    std::optional<QByteArray> previous;
};

// The sockets' folders of one test: TMPDIR points at a fresh folder and
// XDG_RUNTIME_DIR and the launcher's handed folder are unset for the object's life, so the program's per-user socket
// folder is "vlnr-<uid>" inside that fresh folder.
class socket_sandbox
{
public:
    socket_sandbox();

    QString temp_path() const { return dir.path(); }
    // The per-user folder the program uses here.
    QString own_folder() const;
    // Where a socket of that name lives in the per-user folder.
    QString own_path(const QString& name) const;
    // The same name straight in the shared temporary folder: where another user can
    // put a socket.
    QString shared_path(const QString& name) const;

private:
    testsupport::temp_dir dir;
    scoped_env tmpdir;
    scoped_env runtime_dir;
    scoped_env handed_dir;
};

// A socket another user has put in place: it listens at its path and tells whether
// anyone but the test's own probe ever connected.
class foreign_listener
{
public:
    explicit foreign_listener(const QString& path);

    bool is_listening() const { return server.isListening(); }
    // Connects a probe through the path and accepts the first connection: true when
    // the path still leads here and the probe is the first to connect, so nobody
    // connected before it (connections are accepted in their order).
    bool only_probe_connected();

private:
    QString path;
    QLocalServer server;
};

// Qt messages of the test's lifetime, as "debug: text" / "warning: text" /
// "critical: text".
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
