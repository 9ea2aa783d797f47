// The signals that ask the process to end (SIGTERM: the desktop's logout or shutdown,
// SIGINT: Ctrl+C, SIGHUP: its terminal closed), brought to the event loop, where the
// program ends as after a normal exit.
#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>

class QSocketNotifier;

namespace utils {

// While it lives, the three signals only write their number to a pipe (all a signal
// handler may safely do); the pipe's notifier emits received with it on the thread
// that made the object, through its event loop. One at a time in a process; its end
// gives the signals the handling they had before, unless one of them came: the
// process is ending then, and a further signal is ignored rather than cutting that
// end short (SIGKILL still ends it).
class exit_signals : public QObject
{
    Q_OBJECT

public:
    // SIGTERM, SIGINT and SIGHUP.
    static QList<int> handled();

    explicit exit_signals(QObject* parent = nullptr);
    ~exit_signals() override;

    // The handlers are in place (false when the pipe could not be made, or another
    // object holds them).
    bool active() const { return notifier != nullptr; }

signals:
    // One of handled() came: once per signal that came, in order.
    void received(int signal);

private:
    void drain();

    int read_end = -1;
    QSocketNotifier* notifier = nullptr;
    bool any_received = false;
};

} // namespace utils
