// A stoppable timer over a utils::clock's single shots, so that the schedules and
// delays of the display profiles run on an injected clock in tests.
#pragma once

#include <QtCore/QObject>

#include <functional>

namespace utils {
class clock;
}

namespace displays {

class clock_timer
{
public:
    // Calls `function` on the thread of `context` while it lives (nullptr clock: the
    // system clock).
    clock_timer(utils::clock* clock, QObject* context, std::function<void()> function);

    void set_interval(int milliseconds) { interval_ms = milliseconds; }
    int interval() const { return interval_ms; }
    void set_single_shot(bool single) { single_shot = single; }
    bool is_single_shot() const { return single_shot; }

    // Starts, or restarts when running, with the current interval.
    void start();
    void start(int milliseconds);
    // A started shot that has not fired yet never fires.
    void stop();
    bool is_active() const { return active; }

private:
    void fire(quint64 round);

    utils::clock* clock;
    QObject* context;
    std::function<void()> function;
    int interval_ms = 0;
    bool single_shot = false;
    bool active = false;
    quint64 generation = 0;
};

} // namespace displays
