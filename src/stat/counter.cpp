#include "stat/counter.h"

#include <QtCore/QDateTime>

#include <utility>

namespace utils::stat {

counter::counter(int mode, int window_seconds, utils::clock* clock)
    : window(window_seconds < 1 ? 1 : window_seconds)
    , mode(mode)
    , clock(utils::clock::or_system(clock))
{
}

counter::~counter() = default;

qint64 counter::now() const
{
    return clock->now_ms();
}

void counter::add(quint32 amount)
{
    QMutexLocker lock(&mutex);
    samples.append({now(), amount});
    sum += amount;
    update();
}

quint32 counter::value() const
{
    QMutexLocker lock(&mutex);
    return static_cast<quint32>(statistic);
}

void counter::update()
{
    // A sample counts for exactly window seconds.
    const qint64 current = now();
    const qint64 span = static_cast<qint64>(window) * 1000;
    while (!samples.isEmpty() && current >= samples.first().time + span) {
        sum -= samples.first().amount;
        samples.removeFirst();
    }

    switch (mode) {
    case per_second:
        statistic = static_cast<double>(samples.size() / window);
        break;
    case mean:
        statistic = samples.isEmpty() ? 0.0 : static_cast<double>(sum) / samples.size();
        break;
    default:
        statistic = 0;
        break;
    }
}

} // namespace utils::stat
