#include "app/ipc/ipc_client.h"

#include "app/ipc/socket_folder.h"

#include <QtCore/QDebug>
#include <QtCore/QJsonObject>
#include <QtNetwork/QLocalSocket>

namespace utils::ipc {

namespace {

const char* local_socket_error_name(QLocalSocket::LocalSocketError error)
{
    switch (error) {
    case QLocalSocket::ConnectionRefusedError:
        return "ConnectionRefusedError";
    case QLocalSocket::PeerClosedError:
        return "PeerClosedError";
    case QLocalSocket::ServerNotFoundError:
        return "ServerNotFoundError";
    case QLocalSocket::SocketAccessError:
        return "SocketAccessError";
    case QLocalSocket::SocketResourceError:
        return "SocketResourceError";
    case QLocalSocket::SocketTimeoutError:
        return "SocketTimeoutError";
    case QLocalSocket::DatagramTooLargeError:
        return "DatagramTooLargeError";
    case QLocalSocket::ConnectionError:
        return "ConnectionError";
    case QLocalSocket::UnsupportedSocketOperationError:
        return "UnsupportedSocketOperationError";
    case QLocalSocket::OperationError:
        return "OperationError";
    case QLocalSocket::UnknownSocketError:
        break;
    }
    return "UnknownSocketError";
}

} // namespace

ipc_client::ipc_client(QObject* parent, const QString& server_name, peer_uid_reader read_peer_uid)
    : ipc_base(parent, std::move(read_peer_uid))
    , socket(new QLocalSocket(this))
{
    connect(socket, &QLocalSocket::connected, this, &ipc_client::s_connected);
    connect(socket, &QLocalSocket::readyRead, this, &ipc_client::s_ready_read);
    connect(socket, &QLocalSocket::disconnected, this, [this] { accepted = false; });
    connect(
        socket, &QLocalSocket::errorOccurred, this,
        [](QLocalSocket::LocalSocketError error) {
            qWarning().noquote() << "IPC client error:" << local_socket_error_name(error);
        },
        Qt::DirectConnection);
    // Without a private folder the socket could be anyone's: no connection at all.
    const QString path = socket_path(server_name);
    if (path.isEmpty()) {
        qWarning("IPC client not connected: no private socket folder");
        return;
    }
    socket->connectToServer(path, QIODevice::ReadWrite);
}

void ipc_client::send_change_user(const settings::account& account)
{
    if (!accepted) {
        qWarning("IPC server not connected, the account is not handed over");
        return;
    }
    socket->write(write_message({{action_key, change_user_action}, {account_key, account.write()}}));
    socket->flush();
}

void ipc_client::s_connected()
{
    if (!is_own_user(socket, "server")) {
        socket->abort();
        return;
    }
    accepted = true;
    qDebug("Connected to the IPC server");
    socket->write(write_message({{action_key, app_ready_action}}));
    socket->flush();
}

void ipc_client::s_ready_read()
{
    if (!accepted)
        return;
    const auto handle = [this](const QJsonObject& message) {
        // The launcher writes its one action in lower case.
        if (message.value(action_key).toString() == load_profile_action)
            emit account_received(settings::account(message.value(account_key).toObject()));
    };
    if (!read_messages(socket, pending_size, "Bad, incomplete server JSON or not an object", handle)) {
        socket->abort();
        pending_size = 0;
    }
}

} // namespace utils::ipc
