// The application's end of the launcher's local socket.
#pragma once

#include "app/ipc/ipc_base.h"
#include "settings/account.h"

class QLocalSocket;

namespace utils::ipc {

// Connects to the launcher at once and announces the application ("app_ready");
// hands an account over before a change of user ("change_user") and reports the
// account the launcher gives back ("load_profile"). There is no reconnection: with
// no launcher it only logs the error. It connects only to the socket in the user's
// private folder (socket_folder.h), not at all without one, and drops a server run by
// another user before sending or reading anything.
class ipc_client : public ipc_base
{
    Q_OBJECT

public:
    // server_name: a file name in the private folder.
    explicit ipc_client(QObject* parent = nullptr, const QString& server_name = default_server_name,
                        peer_uid_reader read_peer_uid = peer_uid);

    // Sends "change_user" with the account and flushes the socket; without an accepted
    // connection it only warns.
    void send_change_user(const settings::account& account);

signals:
    void account_received(settings::account account);

private slots:
    void s_connected();
    void s_ready_read();

private:
    QLocalSocket* socket;
    // Body length of the frame in progress, 0 while none is.
    qint32 pending_size = 0;
    // Connected to a server of this user.
    bool accepted = false;
};

} // namespace utils::ipc
