#include "app/launcher/launcher.h"

#include "app/ipc/ipc_server.h"
#include "app/ipc/socket_folder.h"
#include "core/utils/constants.h"

#include <QtCore/QDebug>
#include <QtCore/QMetaEnum>
#include <QtCore/QProcess>

#include <csignal>

#include <sys/types.h>

// The launcher process has no journal: its messages go to Qt's default output
// (standard error).

namespace utils {

namespace {

const QString force_login_flag = QStringLiteral("--force-login");

} // namespace

launcher::launcher(const QString& program, const QStringList& arguments, QObject* parent)
    : launcher(program, arguments, ipc::ipc_base::default_server_name, parent)
{
}

launcher::launcher(const QString& program, const QStringList& arguments, const QString& ipc_server_name,
                   QObject* parent)
    : QObject(parent)
    , program(program)
    , arguments(arguments)
{
    this->arguments << QStringLiteral("--app");
    if (arguments.contains(QStringLiteral("--xcompat")) && !arguments.contains(QStringLiteral("-platform")))
        this->arguments << QStringLiteral("-platform") << QStringLiteral("xcb");

    server = new ipc::ipc_server(this, ipc_server_name);
}

void launcher::set_clock(utils::clock* clock)
{
    this->clock = utils::clock::or_system(clock);
}

void launcher::start()
{
    if (stopping)
        return;
    QStringList run_arguments = arguments;
    // After a sign-out the next run shows the login window: a forced login given to
    // the launcher would sign the same account straight back in, so it is left out of
    // that run (a connection option then only fills the fields). An account handed
    // over for a change of user still signs in through the socket.
    if (last_exit_code == change_user_code && run_arguments.contains(force_login_flag)) {
        run_arguments.removeAll(force_login_flag);
        if (!run_arguments.contains(no_autologin_flag))
            run_arguments << no_autologin_flag;
    }
    if (!run_arguments.contains(no_autologin_flag) && !run_arguments.contains(force_login_flag)) {
        if (last_exit_code == change_user_code)
            run_arguments << no_autologin_flag;
        else if (last_exit_code == restart_code || attempt > 1)
            run_arguments << force_login_flag;
    }

    if (process != nullptr) {
        process->disconnect(this);
        process->deleteLater();
    }
    process = new QProcess(this);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    const QString folder = server->handed_folder();
    if (!folder.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(ipc::handed_folder_variable), folder);
        process->setProcessEnvironment(environment);
    }
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [this](int code, QProcess::ExitStatus status) { on_finished(code, status == QProcess::NormalExit); });
    QProcess* run = process;
    connect(process, &QProcess::errorOccurred, this, [this, run](QProcess::ProcessError error) {
        qDebug().noquote() << "operator ()" << "Process failure:"
                           << QMetaEnum::fromType<QProcess::ProcessError>().valueToKey(error);
        if (error != QProcess::FailedToStart)
            return; // a crash is also reported as finished
        // A run that never started ends without finished(): count it here, once, and
        // from the event loop, as start() may still be on the stack.
        run->disconnect(this);
        QTimer::singleShot(0, this, [this] {
            if (stopping)
                end_stopped(1);
            else
                on_failure();
        });
    });
    process->start(program, run_arguments, QIODevice::ReadWrite);
}

void launcher::stop(int signal)
{
    qDebug().noquote() << "Launcher ends on signal" << signal;
    if (stopping)
        return;
    stopping = true;
    if (process == nullptr || process->state() == QProcess::NotRunning) {
        end_stopped(0);
        return;
    }
    ::kill(static_cast<pid_t>(process->processId()), signal);
    QProcess* run = process;
    clock->single_shot(stop_wait_ms, this, [this, run] {
        if (stop_told || run != process || run->state() == QProcess::NotRunning)
            return;
        qDebug().noquote() << "The application did not end within" << stop_wait_ms << "ms: killed";
        run->kill();
    });
}

void launcher::end_stopped(int code)
{
    if (stop_told)
        return;
    stop_told = true;
    emit ended(code);
}

void launcher::on_finished(int code, bool normal_exit)
{
    qDebug().noquote() << "App finished with code" << code;
    last_exit_code = code;
    if (stopping) {
        end_stopped(normal_exit ? code : 1);
        return;
    }
    if (code == 0)
        emit terminated_normally();
    else if (code == change_user_code || code == restart_code)
        start();
    else if (code == copy_not_answering_code)
        emit copy_not_answering();
    else
        on_failure();
}

void launcher::on_failure()
{
    ++attempt;
    if (attempt <= failure_limit)
        clock->single_shot(restart_delay_ms, this, [this] { start(); });
    else
        emit failure_limit_reached();
}

} // namespace utils
