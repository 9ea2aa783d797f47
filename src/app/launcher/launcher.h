// The launcher mode's watchdog over the application process.
#pragma once

#include "core/utils/clock.h"

#include "core/utils/desktop.h"

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QTimer>

#include <functional>

class QProcess;

namespace utils {

namespace ipc {
class ipc_server;
}

// Runs the application (the same executable with "--app"), restarts it at once after
// a change of user (175) or a requested restart (176), restarts it 3000 ms after any
// other ending but 0 and 174, and gives up after the third such failure in its life.
// A run that ends with 174 found another copy of its configuration running but not
// answering, and told the user so: starting it again would only tell it again. The run
// after a change of user never forces a login, even when the launcher was given
// "--force-login".
class launcher : public QObject
{
    Q_OBJECT

public:
    // Exit codes of the application that ask for an immediate restart.
    static constexpr int change_user_code = exit_code_restart_to_login;
    static constexpr int restart_code = exit_code_restart;
    // Exit code of a run that found a copy of its configuration not answering; not restarted.
    static constexpr int copy_not_answering_code = exit_code_copy_not_answering;
    // Delay before a restart after a failure, and the failures that end the launcher.
    static constexpr int restart_delay_ms = 3000;
    static constexpr int failure_limit = 3;
    // How long an ending launcher waits for the run it passed its signal on to, before
    // it kills it.
    static constexpr int stop_wait_ms = 10000;

    // arguments: the launcher's own, passed on to every run. Serves the single-instance
    // socket "vlnr_ipc" in the user's private socket folder from construction on; when
    // it cannot, the runs start all the same and, checking the folder themselves,
    // connect to no other user's socket.
    launcher(const QString& program, const QStringList& arguments, QObject* parent = nullptr);
    // Serves the socket under another name (tests).
    launcher(const QString& program, const QStringList& arguments, const QString& ipc_server_name,
             QObject* parent = nullptr);

    // The clock whose single shots time the restarts (nullptr: the system clock).
    void set_clock(utils::clock* clock);

public slots:
    // Starts a run of the application: the first one and every restart.
    void start();
    // Ends with the run (the launcher was asked to end by a signal): the signal goes
    // on to the running application, which ends as after a normal exit, and no run
    // starts again. ended follows with the run's exit code (1 when it did not exit
    // normally) once it has ended, at most stop_wait_ms later, when it is killed;
    // with 0 at once when none runs.
    void stop(int signal);

signals:
    // The third failure has happened; no further run starts.
    void failure_limit_reached();
    // A run ended with 0.
    void terminated_normally();
    // A run ended with copy_not_answering_code; no further run starts.
    void copy_not_answering();
    // After stop: the run has ended with this code (see stop). Once.
    void ended(int code);

private:
    void on_finished(int code, bool normal_exit);
    void on_failure();
    void end_stopped(int code);

    QString program;
    int attempt = 1; // grows with every failure, never reset
    int last_exit_code = 0;
    bool stopping = false;
    bool stop_told = false;
    // Lives as long as the launcher, so that an account handed over by one run
    // ("change_user") reaches the next ("load_profile").
    ipc::ipc_server* server = nullptr;
    QProcess* process = nullptr;
    QStringList arguments;
    utils::clock* clock = utils::clock::system();
};

} // namespace utils
