#include "common/timeout.h"

#include <chrono>

namespace common {

timeout::timeout(QObject* parent, utils::clock* clock)
    : QObject(parent)
    , clock(utils::clock::or_system(clock))
{
}

timeout::~timeout() = default;

void timeout::start(uint delay_ms, const QVariant& data)
{
    if (pending)
        return;
    ms = delay_ms;
    user_data = data;
    started = clock->steady();
    pending = true;
    ++generation;
    schedule_poll();
}

void timeout::cancel()
{
    if (!pending)
        return;
    user_data = QVariant();
    pending = false;
    ++generation;
}

bool timeout::is_pending() const
{
    return pending;
}

void timeout::set_poll_interval(int interval_ms)
{
    poll_ms = qMax(0, interval_ms);
}

void timeout::schedule_poll()
{
    clock->single_shot(poll_ms, this, [this, current = generation] {
        if (current != generation)
            return;
        timer_fired();
        if (pending && current == generation)
            schedule_poll();
    });
}

void timeout::timer_fired()
{
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(clock->steady() - started).count();
    if (!pending || waited < static_cast<qint64>(ms))
        return;
    const QVariant data = user_data;
    user_data = QVariant();
    pending = false;
    ++generation;
    emit timed_out(ms, data);
}

} // namespace common
