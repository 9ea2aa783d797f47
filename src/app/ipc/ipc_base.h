// Frames of the local socket between the launcher and the application.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <optional>

#include <sys/types.h>

class QIODevice;
class QJsonDocument;
class QJsonObject;
class QLocalSocket;

namespace utils::ipc {

// The effective user id of the process at the other end of a connected local socket,
// as the kernel recorded it (SO_PEERCRED); nothing when it cannot be read.
std::optional<uid_t> peer_uid(qintptr descriptor);
// Reads the peer's user id of a socket descriptor: peer_uid, or a stand-in in tests.
using peer_uid_reader = std::function<std::optional<uid_t>(qintptr descriptor)>;

// A frame is a big-endian 32-bit body length N, then the body: the compact JSON text
// of one object as a stream byte array (its own 32-bit length L = N - 4, then the
// UTF-8 bytes), written with stream version 18 (Qt 5.12).
class ipc_base : public QObject
{
    Q_OBJECT

public:
    // The socket both processes meet on, in the user's private socket folder
    // (socket_folder.h).
    static const QString default_server_name;
    // Longest body accepted; the messages carry one account, far below it.
    static constexpr qint32 max_body_size = 64 * 1024;

    // Connections are accepted from processes of this process's effective user only;
    // read_peer_uid tells whose a connection is.
    explicit ipc_base(QObject* parent = nullptr, peer_uid_reader read_peer_uid = peer_uid);

    static QByteArray write_message(const QJsonObject& message);

protected:
    // The message's kind and its account.
    static const QString action_key;
    static const QString account_key;
    static const QString app_ready_action;
    static const QString change_user_action;
    static const QString load_profile_action;

    // What reading one frame from a device found.
    enum class read_status {
        incomplete, // no complete frame has arrived yet; the frame in progress stays
        complete,   // one frame was read; its document is null when the body is not JSON
        bad_length, // the length field is out of range: the stream cannot be trusted
    };

    // Reads at most one frame. pending_size is the body length of the frame in
    // progress on that device, 0 while none is: one value per connection.
    static read_status read_message(QIODevice* device, qint32& pending_size, QJsonDocument& document);

    // Reads every complete frame that has arrived and hands each JSON object to handle.
    // Warns with bad_json_warning for a body that is not a JSON object, and for an
    // arrival that completes no frame. Stops early when the device is destroyed
    // meanwhile. Returns false when a length field is out of range: the caller then
    // closes the connection.
    static bool read_messages(QIODevice* device, qint32& pending_size, const char* bad_json_warning,
                              const std::function<void(const QJsonObject&)>& handle);

    // True when the process at the other end of the connected socket runs as this
    // process's user. Otherwise logs the critical message "IPC <peer> of user <uid>
    // refused, closing the connection" (peer: "client" or "server"; "an unknown user"
    // when the id cannot be read) and returns false: the caller drops the connection.
    bool is_own_user(QLocalSocket* socket, const char* peer) const;

private:
    peer_uid_reader read_peer_uid;
};

} // namespace utils::ipc
