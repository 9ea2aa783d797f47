#include "app/ipc/ipc_base.h"

#include <QtCore/QBuffer>
#include <QtCore/QDataStream>
#include <QtCore/QDebug>
#include <QtCore/QIODevice>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtNetwork/QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

namespace utils::ipc {

namespace {

constexpr int stream_version = QDataStream::Qt_5_12;
constexpr qint64 length_size = 4;

} // namespace

const QString ipc_base::default_server_name = QStringLiteral("vlnr_ipc");
const QString ipc_base::action_key = QStringLiteral("action");
const QString ipc_base::account_key = QStringLiteral("account");
const QString ipc_base::app_ready_action = QStringLiteral("app_ready");
const QString ipc_base::change_user_action = QStringLiteral("change_user");
const QString ipc_base::load_profile_action = QStringLiteral("load_profile");

std::optional<uid_t> peer_uid(qintptr descriptor)
{
    struct ucred credentials {};
    socklen_t size = sizeof(credentials);
    if (descriptor < 0
        || ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0
        || size != sizeof(credentials))
        return std::nullopt;
    return credentials.uid;
}

ipc_base::ipc_base(QObject* parent, peer_uid_reader read_peer_uid)
    : QObject(parent)
    , read_peer_uid(std::move(read_peer_uid))
{
}

QByteArray ipc_base::write_message(const QJsonObject& message)
{
    QByteArray frame;
    QBuffer buffer(&frame);
    buffer.open(QIODevice::WriteOnly);
    QDataStream stream(&buffer);
    stream.setVersion(stream_version);
    stream << qint32(0) << QJsonDocument(message).toJson(QJsonDocument::Compact);
    buffer.seek(0);
    stream << qint32(frame.size() - length_size);
    return frame;
}

ipc_base::read_status ipc_base::read_message(QIODevice* device, qint32& pending_size, QJsonDocument& document)
{
    QDataStream stream(device);
    stream.setVersion(stream_version);
    if (pending_size == 0) {
        if (device->bytesAvailable() < length_size)
            return read_status::incomplete;
        stream >> pending_size;
        // The body holds at least the byte array's own length.
        if (pending_size < length_size || pending_size > max_body_size) {
            qWarning().noquote() << "IPC frame length" << pending_size << "out of range, closing the connection";
            pending_size = 0;
            return read_status::bad_length;
        }
    }
    if (device->bytesAvailable() < pending_size)
        return read_status::incomplete;

    const QByteArray body = device->read(pending_size);
    pending_size = 0;
    QDataStream body_stream(body);
    body_stream.setVersion(stream_version);
    QByteArray json;
    body_stream >> json;
    // The byte array must fill the body exactly.
    if (body_stream.status() != QDataStream::Ok || !body_stream.atEnd())
        document = QJsonDocument();
    else
        document = QJsonDocument::fromJson(json);
    return read_status::complete;
}

bool ipc_base::read_messages(QIODevice* device, qint32& pending_size, const char* bad_json_warning,
                             const std::function<void(const QJsonObject&)>& handle)
{
    const QPointer<QIODevice> alive(device);
    bool any_frame = false;
    for (;;) {
        QJsonDocument document;
        switch (read_message(device, pending_size, document)) {
        case read_status::bad_length:
            return false;
        case read_status::incomplete:
            if (!any_frame)
                qWarning("%s", bad_json_warning);
            return true;
        case read_status::complete:
            any_frame = true;
            if (!document.isObject()) {
                qWarning("%s", bad_json_warning);
                break;
            }
            handle(document.object());
            if (alive.isNull())
                return true;
            break;
        }
    }
}

bool ipc_base::is_own_user(QLocalSocket* socket, const char* peer) const
{
    const std::optional<uid_t> uid = read_peer_uid(socket->socketDescriptor());
    if (uid && *uid == ::geteuid())
        return true;
    const QString user = uid ? QStringLiteral("user %1").arg(*uid) : QStringLiteral("an unknown user");
    qCritical().noquote() << QStringLiteral("IPC %1 of %2 refused, closing the connection")
                                 .arg(QString::fromLatin1(peer), user);
    return false;
}

} // namespace utils::ipc
