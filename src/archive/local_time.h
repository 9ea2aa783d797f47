// Local date-times picked by the user, made valid.
#pragma once

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QTime>

namespace archive {

// The local date-time of date and time. A reading that the local clock skips (a
// daylight-saving gap, such as 02:30 on 31 March 2024 in Europe/Berlin) moves on by
// the length of the gap (03:30 there), as Qt's own arithmetic does; an invalid date
// or time gives an invalid result.
QDateTime local_date_time(const QDate& date, const QTime& time);

} // namespace archive
