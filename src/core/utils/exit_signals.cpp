#include "core/utils/exit_signals.h"

#include <QtCore/QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace utils {

namespace {

// The pipe's write end while an object holds the handlers; -1 otherwise.
std::atomic<int> write_end{-1};

extern "C" void write_signal(int signal)
{
    const int saved = errno;
    const int fd = write_end.load();
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signal);
        // A full pipe drops the byte: the ones in it already end the program.
        [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
    }
    errno = saved;
}

// The handling each signal had before the object took it, given back at its end.
struct sigaction previous[3];

} // namespace

QList<int> exit_signals::handled()
{
    return {SIGTERM, SIGINT, SIGHUP};
}

exit_signals::exit_signals(QObject* parent)
    : QObject(parent)
{
    if (write_end.load() >= 0)
        return;
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    read_end = ends[0];
    write_end.store(ends[1]);
    notifier = new QSocketNotifier(read_end, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &exit_signals::drain);
    const QList<int> signals_to_take = handled();
    for (int i = 0; i < signals_to_take.size(); ++i) {
        struct sigaction action {};
        action.sa_handler = &write_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(signals_to_take.at(i), &action, &previous[i]);
    }
}

exit_signals::~exit_signals()
{
    if (!notifier)
        return;
    const QList<int> signals_taken = handled();
    for (int i = 0; i < signals_taken.size(); ++i) {
        if (any_received) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            ::sigaction(signals_taken.at(i), &ignore, nullptr);
        } else {
            ::sigaction(signals_taken.at(i), &previous[i], nullptr);
        }
    }
    const int fd = write_end.exchange(-1);
    ::close(fd);
    delete notifier;
    ::close(read_end);
}

void exit_signals::drain()
{
    unsigned char numbers[64];
    const ssize_t got = ::read(read_end, numbers, sizeof(numbers));
    any_received = any_received || got > 0;
    for (ssize_t i = 0; i < got; ++i)
        emit received(numbers[i]);
}

} // namespace utils
