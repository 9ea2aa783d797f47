// A switch that ends the waits tied to it: the blocking requests of one server's
// client while its sign-in is abandoned, or every wait of the program as it ends.
#pragma once

#include <QtCore/QObject>

#include <atomic>

namespace utils {

// Set from the thread that owns it; read from any thread. The waits of other threads
// learn of it through `stopped`, delivered to them over their own event loops.
class stop_switch : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    bool is_set() const { return set_flag.load(); }
    // Sets the switch; `stopped` is emitted the first time only. True the first time.
    bool set();

signals:
    void stopped();

private:
    std::atomic<bool> set_flag{false};
};

} // namespace utils
