// One application process per user and configuration folder.
#pragma once

#include "app/ipc/ipc_base.h"

#include <QtCore/QString>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace utils::ipc {

// The first application process of a configuration folder holds its lock
// ("velunar.lock" in the folder) for its whole life and serves a hand-over socket
// ("vlnr_app_<hash of the folder>" in the user's socket folder, user_socket_folder).
// A later process of the same folder finds the lock taken, asks the first one through
// that socket to come forward ("activate") and ends: two processes never write one
// user file. The request counts as handed over only once the first process answers
// it ("activated"); a first process that does not (stopped, or hung in a modal loop)
// has not come forward. A lock left by a process that ended without removing it is
// taken over.
class instance_guard : public ipc_base
{
    Q_OBJECT

public:
    // How long a later process waits for the first one to answer its request.
    static constexpr int handover_wait_ms = 5000;
    static const QString activate_action;
    // The first process's answer, once its window has been brought forward.
    static const QString activated_action;

    // What acquire found.
    enum class outcome {
        first,      // this process holds the folder now
        handed_over, // another process holds it and answered that it came forward
        not_reached, // another process holds it and did not answer within handover_wait_ms
        unguarded,  // the lock cannot be made here (a read-only folder): runs unguarded
    };

    // config_dir: the folder of the user file; socket_folder: where the hand-over
    // socket lives (empty: user_socket_folder()).
    explicit instance_guard(const QString& config_dir, const QString& socket_folder = QString(),
                            QObject* parent = nullptr, peer_uid_reader read_peer_uid = peer_uid);
    ~instance_guard() override;

    outcome acquire();
    // The hand-over socket's path; empty without a private socket folder.
    QString socket_path() const { return handover_path; }
    // The process id that the lock names, after acquire found it held; 0 when unknown.
    qint64 holder_pid() const { return holder; }

signals:
    // A later start of the same folder asks this process to come forward.
    void activation_requested();

private:
    void on_new_connection();
    outcome hand_over();

    QString lock_path;
    QString handover_path;
    std::unique_ptr<QLockFile> lock;
    QLocalServer* server = nullptr;
    qint64 holder = 0;
};

} // namespace utils::ipc
