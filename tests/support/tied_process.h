// A child process of a test that ends with the test: a helper daemon that is not our
// own program (pulseaudio, dbus-daemon) and so cannot be told to watch its parent.
#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QThread>

#include <csignal>

#include <sys/types.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace testsupport {

class tied_process : public QProcess
{
public:
    // The signal the child gets when the test process ends, killed or not.
    explicit tied_process(int death_signal = SIGTERM)
        : death_signal(death_signal)
    {
    }

    // QProcess::start, the child tied to this process. Linux sends the signal when
    // the *thread* that started the child ends: tied only when started from the main
    // thread, which lives as long as the process.
    void start_tied(const QString& program, const QStringList& arguments)
    {
        starter = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()
                      ? getpid()
                      : 0;
        start(program, arguments);
    }

protected:
    // In the child between fork and exec: async-signal-safe calls only.
    void setupChildProcess() override
    {
        if (starter == 0)
            return;
#ifdef __linux__
        prctl(PR_SET_PDEATHSIG, death_signal);
#endif
        // The test ended before the request took hold.
        if (getppid() != starter)
            _exit(127);
    }

private:
    int death_signal;
    pid_t starter = 0;
};

} // namespace testsupport
