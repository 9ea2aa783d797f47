// Pauses of sender threads, taken from outside like the clock, and cut short by a
// stop request: the program sleeps for real, tests record the pauses asked for.
#pragma once

#include <QtCore/QtGlobal>

#include <atomic>

namespace utils {

class sleeper
{
public:
    // How often a pause looks at its stop request.
    static constexpr int stop_check_ms = 100;

    virtual ~sleeper() = default;

    // Pauses `microseconds`, ending early once *stop (when given) is set. Any thread.
    // False when the stop request ended it.
    virtual bool sleep_us(qint64 microseconds, const std::atomic_bool* stop) = 0;

    // Real pauses; created on first use, never destroyed.
    static sleeper* system();
    static sleeper* or_system(sleeper* s) { return s ? s : system(); }
};

} // namespace utils
