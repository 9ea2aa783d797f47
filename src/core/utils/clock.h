// The one source of time of the program: wall time, steady time and single-shot
// timers. Everything whose behaviour depends on time (retries, schedules, pacing,
// time-outs, time stamps, measurements) takes a clock; the program runs on
// clock::system(), tests hand in a utils::manual_clock and move it themselves.
#pragma once

#include <QtCore/QDateTime>

#include <chrono>
#include <functional>

class QObject;

namespace utils {

class clock
{
public:
    using steady_point = std::chrono::steady_clock::time_point;

    virtual ~clock() = default;

    // Wall time, local. Any thread.
    virtual QDateTime now() const = 0;
    // Monotonic time for intervals. Any thread.
    virtual steady_point steady() const = 0;
    // Calls `function` once, `milliseconds` from now (0: as soon as the event loop
    // runs), on the thread of `context` and only while `context` lives, never
    // earlier. Call it from the thread of `context`.
    virtual void single_shot(int milliseconds, QObject* context, std::function<void()> function) = 0;

    // Wall time as milliseconds since 1970-01-01 UTC. The system clock reads it
    // without the local time zone, which costs a look at the zone's file each time.
    virtual qint64 now_ms() const { return now().toMSecsSinceEpoch(); }
    // Steady time as milliseconds from the clock's own origin: for intervals only.
    qint64 steady_ms() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(steady().time_since_epoch()).count();
    }
    // Wall time as a standard time point.
    std::chrono::system_clock::time_point system_now() const
    {
        return std::chrono::system_clock::time_point(std::chrono::milliseconds(now_ms()));
    }

    // The system's clock and Qt's timers; created on first use, never destroyed.
    static clock* system();
    // `c`, or the system clock for nullptr.
    static clock* or_system(clock* c) { return c ? c : system(); }
};

} // namespace utils
