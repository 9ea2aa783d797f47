// Frames of the local socket between the launcher and the application.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>

class QIODevice;
class QJsonDocument;
class QJsonObject;

namespace utils::ipc {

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

    explicit ipc_base(QObject* parent = nullptr);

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
};

} // namespace utils::ipc
