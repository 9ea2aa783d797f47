#include "displays/clock_timer.h"

#include "core/utils/clock.h"

namespace displays {

clock_timer::clock_timer(utils::clock* clock, QObject* context, std::function<void()> function)
    : clock(utils::clock::or_system(clock))
    , context(context)
    , function(std::move(function))
{
}

void clock_timer::start()
{
    active = true;
    const quint64 round = ++generation;
    clock->single_shot(interval_ms, context, [this, round] { fire(round); });
}

void clock_timer::start(int milliseconds)
{
    interval_ms = milliseconds;
    start();
}

void clock_timer::stop()
{
    active = false;
    ++generation;
}

void clock_timer::fire(quint64 round)
{
    if (round != generation || !active)
        return;
    if (single_shot)
        active = false;
    else
        start();
    if (function)
        function();
}

} // namespace displays
