#include "core/utils/local_time.h"

#include "core/utils/clock.h"

#include <array>
#include <atomic>
#include <limits>

namespace utils {

namespace {

constexpr qint64 hour_ms = 3600 * 1000;
constexpr qint64 day_ms = 24 * hour_ms;
// Around a local hour taken whole, no change of the clocks within this time: the
// largest change of a zone's offset (summer time in Antarctica/Troll) is two hours.
constexpr qint64 change_margin_ms = 3 * hour_ms;
// Julian day of 1970-01-01.
constexpr qint64 epoch_day = 2440588;

// Raised by forget_local_offsets; a window of an older generation is stale.
std::atomic<unsigned> generation{0};

// One hour [start, end) in which the local offset does not change. Each thread
// keeps its own, so that no lock is shared. `fresh_until` bounds how long it is
// trusted, on the scale of the times looked up: for stamps of the current time that
// is wall time; for local times read from text (any times) it is unbounded.
struct offset_window {
    qint64 start = 0;
    qint64 end = 0;
    qint64 fresh_until = 0;
    int offset = 0; // seconds east of UTC
    unsigned seen = 0;

    bool covers(qint64 t, unsigned current) const { return t >= start && t < end && t < fresh_until && seen == current; }
    // Read before the zone is asked, so that a window found meanwhile turns stale.
    static unsigned current() { return generation.load(std::memory_order_relaxed); }
    void set(qint64 from, int seconds, qint64 fresh, unsigned current)
    {
        start = from;
        end = from + hour_ms;
        fresh_until = fresh;
        offset = seconds;
        seen = current;
    }
};

qint64 floor_hour(qint64 ms)
{
    qint64 hours = ms / hour_ms;
    if (ms % hour_ms < 0)
        --hours;
    return hours * hour_ms;
}

int offset_at(qint64 utc_ms)
{
    return QDateTime::fromMSecsSinceEpoch(utc_ms, Qt::LocalTime).offsetFromUtc();
}

// The exact conversion through the zone, for the hours in which the offset changes.
QDateTime exact_stamp(const QDate& date, const QTime& time)
{
    const QDateTime local(date, time, Qt::LocalTime);
    if (!local.isValid())
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(local.toMSecsSinceEpoch(), Qt::OffsetFromUTC, local.offsetFromUtc());
}

// True when the local time exists as given, and then its offset.
bool local_offset(const QDate& date, const QTime& time, int& offset)
{
    const QDateTime local(date, time, Qt::LocalTime);
    if (!local.isValid() || local.date() != date || local.time() != time)
        return false;
    offset = local.offsetFromUtc();
    return true;
}

} // namespace

void forget_local_offsets()
{
    generation.fetch_add(1, std::memory_order_relaxed);
}

qint64 wall_ms(const clock* source)
{
    if (!source || source == clock::system())
        return QDateTime::currentMSecsSinceEpoch();
    return source->now_ms();
}

QDateTime local_stamp(qint64 utc_ms)
{
    thread_local offset_window window;
    // A busy thread stamps many records within one millisecond: the last stamp made
    // here is handed out again while the millisecond and its window hold.
    thread_local qint64 last_ms = std::numeric_limits<qint64>::min();
    thread_local QDateTime last_stamp;
    const unsigned current = offset_window::current();
    if (utc_ms == last_ms && window.covers(utc_ms, current))
        return last_stamp;
    if (!window.covers(utc_ms, current)) {
        const qint64 start = floor_hour(utc_ms);
        const int first = offset_at(start);
        if (first != offset_at(start + hour_ms - 1))
            return QDateTime::fromMSecsSinceEpoch(utc_ms, Qt::OffsetFromUTC, offset_at(utc_ms));
        window.set(start, first, utc_ms + local_offset_cache_ms, current);
    }
    last_stamp = QDateTime::fromMSecsSinceEpoch(utc_ms, Qt::OffsetFromUTC, window.offset);
    last_ms = utc_ms;
    return last_stamp;
}

QDateTime local_time_of(qint64 utc_s)
{
    struct converted {
        qint64 seconds = 0;
        qint64 made_ms = 0;
        unsigned seen = 0;
        QDateTime time;
    };
    thread_local std::array<converted, 4> recent;
    thread_local std::size_t next = 0;
    const unsigned current = offset_window::current();
    const qint64 now_ms = clock::system()->steady_ms();
    for (const converted& c : recent) {
        if (c.seconds == utc_s && c.seen == current && c.time.isValid() && now_ms - c.made_ms < local_offset_cache_ms)
            return c.time;
    }
    converted& slot = recent[next];
    next = (next + 1) % recent.size();
    slot = {utc_s, now_ms, current, QDateTime::fromSecsSinceEpoch(utc_s, Qt::LocalTime)};
    return slot.time;
}

QDateTime local_stamp(const QDate& date, const QTime& time)
{
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    // The local wall time counted like UTC milliseconds; windows are local hours.
    const qint64 wall = (date.toJulianDay() - epoch_day) * day_ms + time.msecsSinceStartOfDay();
    thread_local offset_window window;
    const unsigned current = offset_window::current();
    if (!window.covers(wall, current)) {
        // The hour is taken with the offset of its start when the zone keeps that
        // offset from well before to well after it: then each of its local times
        // exists once. Near a change of the clocks (a skipped or a doubled time) each
        // time is converted on its own, as Qt converts it.
        const qint64 start = floor_hour(wall);
        int offset = 0;
        if (!local_offset(date, QTime(time.hour(), 0), offset))
            return exact_stamp(date, time);
        const qint64 utc_start = start - qint64(offset) * 1000;
        if (offset_at(utc_start - change_margin_ms) != offset
            || offset_at(utc_start + hour_ms + change_margin_ms - 1) != offset)
            return exact_stamp(date, time);
        window.set(start, offset, std::numeric_limits<qint64>::max(), current);
    }
    return QDateTime::fromMSecsSinceEpoch(wall - qint64(window.offset) * 1000, Qt::OffsetFromUTC, window.offset);
}

} // namespace utils
