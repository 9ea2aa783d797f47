#include "app/ipc/ipc_server.h"

#include "app/ipc/socket_folder.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QJsonObject>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <memory>

namespace utils::ipc {

ipc_server::ipc_server(QObject* parent, const QString& server_name, peer_uid_reader read_peer_uid)
    : ipc_base(parent, std::move(read_peer_uid))
    , server(new QLocalServer(this))
{
    // The socket carries scrambled passwords: no other user may connect.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server, &QLocalServer::newConnection, this, &ipc_server::on_new_connection);
    // Only the private folder is ours to clear and to listen in: nothing in a shared
    // folder is touched.
    QString path = socket_path(server_name);
    // When the per-user folder is refused (another user may have made it first), a
    // folder of our own with a name nobody can guess serves; the launcher hands it to
    // its runs.
    if (path.isEmpty() && is_plain_name(server_name)) {
        made_folder = make_private_folder();
        if (!made_folder.isEmpty())
            path = made_folder + QLatin1Char('/') + server_name;
    }
    // A launcher already serving there keeps its socket: this one serves in a folder
    // of its own, which it hands to its runs.
    if (!path.isEmpty() && made_folder.isEmpty() && is_served(path)) {
        qWarning("IPC socket served by another launcher: serving in a folder of its own");
        made_folder = make_private_folder();
        path = made_folder.isEmpty() ? QString() : made_folder + QLatin1Char('/') + server_name;
    }
    if (!path.isEmpty()) {
        QLocalServer::removeServer(path);
        if (server->listen(path)) {
            qDebug("IPC server started");
            return;
        }
    }
    qWarning("IPC server failed to start");
}

bool ipc_server::is_served(const QString& path)
{
    QLocalSocket probe;
    probe.connectToServer(path, QIODevice::ReadWrite);
    const bool served = probe.waitForConnected(probe_wait_ms);
    probe.abort();
    return served;
}

ipc_server::~ipc_server()
{
    if (made_folder.isEmpty())
        return;
    server->close();
    QDir().rmdir(made_folder);
}

QString ipc_server::handed_folder() const
{
    return server->isListening() ? made_folder : QString();
}

void ipc_server::on_new_connection()
{
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        if (!is_own_user(socket, "client")) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        qDebug("IPC client connected");
        // The frame in progress belongs to this connection alone.
        const auto pending_size = std::make_shared<qint32>(0);
        connect(socket, &QLocalSocket::readyRead, this,
                [this, socket, pending_size] { on_ready_read(socket, *pending_size); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0)
            on_ready_read(socket, *pending_size);
    }
}

void ipc_server::on_ready_read(QLocalSocket* socket, qint32& pending_size)
{
    const auto handle = [this, socket](const QJsonObject& message) { handle_message(socket, message); };
    if (!read_messages(socket, pending_size, "Bad, incomplete client JSON or not an object", handle)) {
        socket->abort();
        socket->deleteLater();
    }
}

void ipc_server::handle_message(QLocalSocket* socket, const QJsonObject& message)
{
    const QString action = message.value(action_key).toString().toLower();
    if (action == app_ready_action) {
        if (held_account.login.isEmpty())
            return;
        // login@server only: the password stays off the log.
        qDebug().noquote() << "IPC server sends account" << held_account.to_string();
        socket->write(write_message({{action_key, load_profile_action}, {account_key, held_account.write()}}));
        socket->flush();
        held_account = settings::account();
    } else if (action == change_user_action) {
        held_account = settings::account(message.value(account_key).toObject());
        qDebug().noquote() << "IPC server holds account" << held_account.to_string();
    }
}

} // namespace utils::ipc
