#include "core/utils/manual_clock.h"

#include <algorithm>

namespace utils {

manual_clock::manual_clock(const QDateTime& start)
    : wall(start)
{
}

QDateTime manual_clock::now() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return wall;
}

clock::steady_point manual_clock::steady() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return steady_point(std::chrono::milliseconds(steady_ms));
}

void manual_clock::single_shot(int milliseconds, QObject* context, std::function<void()> function)
{
    std::lock_guard<std::mutex> guard(mutex);
    shots.push_back({steady_ms + qMax(0, milliseconds), next_order++, QPointer<QObject>(context), std::move(function)});
}

void manual_clock::advance(qint64 milliseconds)
{
    qint64 target = 0;
    {
        std::lock_guard<std::mutex> guard(mutex);
        target = steady_ms + qMax<qint64>(0, milliseconds);
    }
    for (;;) {
        shot next;
        {
            std::lock_guard<std::mutex> guard(mutex);
            const auto due = std::min_element(shots.begin(), shots.end(), [](const shot& a, const shot& b) {
                return a.due != b.due ? a.due < b.due : a.order < b.order;
            });
            if (due == shots.end() || due->due > target) {
                wall = wall.addMSecs(target - steady_ms);
                steady_ms = target;
                return;
            }
            next = std::move(*due);
            shots.erase(due);
            wall = wall.addMSecs(next.due - steady_ms);
            steady_ms = next.due;
        }
        if (next.context)
            next.function();
    }
}

void manual_clock::set_now(const QDateTime& time)
{
    std::lock_guard<std::mutex> guard(mutex);
    wall = time;
}

int manual_clock::pending() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return static_cast<int>(shots.size());
}

qint64 manual_clock::next_due_in() const
{
    std::lock_guard<std::mutex> guard(mutex);
    if (shots.empty())
        return -1;
    qint64 earliest = shots.front().due;
    for (const shot& s : shots)
        earliest = std::min(earliest, s.due);
    return earliest - steady_ms;
}

} // namespace utils
