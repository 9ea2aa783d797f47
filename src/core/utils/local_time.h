// Local time without a time-zone lookup per call. The C library's conversion takes
// a process-wide lock and, with TZ unset, reads the zone file's status each time;
// time stamps taken or parsed by the million (journal records, imported logs) use
// these instead. A stamp carries the local offset of its moment (Qt::OffsetFromUTC):
// it shows the local date and time like a local QDateTime and compares as the instant.
#pragma once

#include <QtCore/QDateTime>

namespace utils {

class clock;

// The wall time of `source` in milliseconds since 1970-01-01 UTC; the system clock
// is read without a conversion to local time.
qint64 wall_ms(const clock* source);

// The instant `utc_ms` as a stamp with the local offset of that moment.
QDateTime local_stamp(qint64 utc_ms);

// The local date and time as a stamp; an invalid date-time when either is invalid
// or the local time does not exist (skipped by a change of the clocks), as for a
// local QDateTime. A local time that occurs twice is taken as Qt takes it.
QDateTime local_stamp(const QDate& date, const QTime& time);

// The instant `utc_s` (seconds since 1970-01-01 UTC) as a local QDateTime
// (Qt::LocalTime), the same as QDateTime::fromSecsSinceEpoch makes it. A stream
// brings thousands of events a second with the same few stamps: a thread's last few
// conversions are reused for local_offset_cache_ms of the system clock's steady
// time, and none after forget_local_offsets.
QDateTime local_time_of(qint64 utc_s);

// Forgets the offsets that every thread has cached; for a process that changes its
// own zone (setting TZ), so that the change shows at once.
void forget_local_offsets();

// How long (in wall time) the offset cached for stamps of the current time is
// trusted before the zone is asked again, so that a change of the system's zone
// shows within this time.
constexpr int local_offset_cache_ms = 1000;

} // namespace utils
