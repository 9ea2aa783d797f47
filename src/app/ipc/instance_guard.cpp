#include "app/ipc/instance_guard.h"

#include "app/ipc/socket_folder.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDebug>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLockFile>
#include <QtCore/QPointer>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

namespace utils::ipc {

const QString instance_guard::activate_action = QStringLiteral("activate");
const QString instance_guard::activated_action = QStringLiteral("activated");

namespace {

// The folder's own name for the socket: the same for every path that leads to it.
QString handover_name(const QString& config_dir)
{
    const QString canonical = QFileInfo(config_dir).canonicalFilePath();
    const QString key = canonical.isEmpty() ? QDir::cleanPath(QDir(config_dir).absolutePath()) : canonical;
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("vlnr_app_") + QString::fromLatin1(hash);
}

} // namespace

instance_guard::instance_guard(const QString& config_dir, const QString& socket_folder, QObject* parent,
                               peer_uid_reader read_peer_uid)
    : ipc_base(parent, std::move(read_peer_uid))
    , lock_path(QDir(config_dir).filePath(QStringLiteral("velunar.lock")))
{
    QDir().mkpath(config_dir);
    const QString folder = socket_folder.isEmpty() ? user_socket_folder() : socket_folder;
    if (!folder.isEmpty())
        handover_path = folder + QLatin1Char('/') + handover_name(config_dir);
}

instance_guard::~instance_guard()
{
    if (server)
        server->close();
}

instance_guard::outcome instance_guard::acquire()
{
    lock = std::make_unique<QLockFile>(lock_path);
    // Held for the whole run: only a lock whose process is gone is stale.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::LockFailedError) {
            QString host;
            QString application;
            if (!lock->getLockInfo(&holder, &host, &application))
                holder = 0;
            return hand_over();
        }
        qWarning().noquote() << QStringLiteral("Instance lock %1 cannot be made: running unguarded").arg(lock_path);
        return outcome::unguarded;
    }
    if (handover_path.isEmpty())
        return outcome::first;
    server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server, &QLocalServer::newConnection, this, &instance_guard::on_new_connection);
    // Under the lock the name is ours: what lies there is left by a run that ended.
    QLocalServer::removeServer(handover_path);
    if (!server->listen(handover_path))
        qWarning().noquote() << QStringLiteral("Hand-over socket %1 failed to start").arg(handover_path);
    return outcome::first;
}

instance_guard::outcome instance_guard::hand_over()
{
    if (handover_path.isEmpty())
        return outcome::not_reached;
    QLocalSocket socket;
    socket.connectToServer(handover_path, QIODevice::ReadWrite);
    if (!socket.waitForConnected(handover_wait_ms) || !is_own_user(&socket, "server"))
        return outcome::not_reached;
    // The kernel takes the request for a process that never reads it: only the first
    // process's answer tells that it came forward.
    socket.write(write_message({{action_key, activate_action}}));
    QDeadlineTimer deadline(handover_wait_ms);
    qint32 pending_size = 0;
    bool answered = false;
    bool readable = true;
    while (!answered && readable && !deadline.hasExpired()
           && socket.state() == QLocalSocket::ConnectedState) {
        if (socket.bytesToWrite() > 0)
            socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()));
        else if (socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            readable = read_messages(&socket, pending_size, "Bad, incomplete hand-over answer or not an object",
                                     [&answered](const QJsonObject& message) {
                                         answered = answered || message.value(action_key).toString() == activated_action;
                                     });
    }
    socket.abort();
    return answered ? outcome::handed_over : outcome::not_reached;
}

void instance_guard::on_new_connection()
{
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        if (!is_own_user(socket, "client")) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        const auto pending_size = std::make_shared<qint32>(0);
        const auto read = [this, socket, pending_size] {
            const bool ok = read_messages(socket, *pending_size, "Bad, incomplete hand-over JSON or not an object",
                                          [this, socket](const QJsonObject& message) {
                                              if (message.value(action_key).toString() != activate_action)
                                                  return;
                                              QPointer<QLocalSocket> alive(socket);
                                              emit activation_requested();
                                              // Brought forward: the later process may end.
                                              if (alive) {
                                                  alive->write(write_message({{action_key, activated_action}}));
                                                  alive->flush();
                                              }
                                          });
            if (!ok)
                socket->abort();
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0)
            read();
    }
}

} // namespace utils::ipc
