#include "archive/local_time.h"

namespace archive {

QDateTime local_date_time(const QDate& date, const QTime& time)
{
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    const QDateTime local(date, time);
    if (local.isValid())
        return local;
    // In a gap: read the wall clock with the offset in force a day before, which is
    // the offset before the gap, and show that instant in local time.
    const qint64 wall = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
    const int before = QDateTime::fromSecsSinceEpoch(wall - 86400).offsetFromUtc();
    return QDateTime::fromSecsSinceEpoch(wall - before);
}

} // namespace archive
