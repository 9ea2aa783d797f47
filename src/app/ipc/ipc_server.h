// The launcher's end of the local socket.
#pragma once

#include "app/ipc/ipc_base.h"
#include "settings/account.h"

class QLocalServer;
class QLocalSocket;

namespace utils::ipc {

// Serves the socket for the launcher's whole life, to processes of the same user
// only: the socket lives in the user's private folder (socket_folder.h), and a
// connection from a process of another user is dropped before anything is read from
// it. When the per-user folder is refused it makes a private folder of its own
// (make_private_folder), removed again with the server, and serves there; without
// any private folder it serves nothing. Keeps the account one application
// run hands over with "change_user" and gives it, once, to the next run that
// announces itself with "app_ready" ("load_profile"). Action names are matched in any
// letter case.
class ipc_server : public ipc_base
{
    Q_OBJECT

public:
    // How long the server waits for a socket of its name to answer before it takes
    // the name over (a local connection answers at once or never).
    static constexpr int probe_wait_ms = 1000;

    // Removes a stale socket of that name (a file name) from the private folder and
    // listens there at once. A socket that answers belongs to another launcher of the
    // user and stays: this server then listens in a private folder of its own
    // (make_private_folder), as when the per-user folder is refused.
    explicit ipc_server(QObject* parent = nullptr, const QString& server_name = default_server_name,
                        peer_uid_reader read_peer_uid = peer_uid);
    ~ipc_server() override;

    // The folder this server made for itself and listens in: the application runs
    // find the socket there through handed_folder_variable. Empty when it listens in
    // the usual private folder, or not at all.
    QString handed_folder() const;

private:
    // True when a server answers at the socket path.
    static bool is_served(const QString& path);
    void on_new_connection();
    void on_ready_read(QLocalSocket* socket, qint32& pending_size);
    void handle_message(QLocalSocket* socket, const QJsonObject& message);

    settings::account held_account;
    QLocalServer* server;
    QString made_folder; // made by this server, empty when none
};

} // namespace utils::ipc
