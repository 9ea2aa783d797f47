// The application's end of the launcher's local socket.
#pragma once

#include "app/ipc/ipc_base.h"
#include "settings/account.h"

class QLocalSocket;

namespace utils::ipc {

// Connects to the launcher at once and announces the application ("app_ready");
// hands an account over before a change of user ("change_user") and reports the
// account the launcher gives back ("load_profile"). There is no reconnection: with
// no launcher it only logs the error.
class ipc_client : public ipc_base
{
    Q_OBJECT

public:
    explicit ipc_client(QObject* parent = nullptr, const QString& server_name = default_server_name);

    // Sends "change_user" with the account and flushes the socket.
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
};

} // namespace utils::ipc
