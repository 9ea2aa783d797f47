// Records that the utils helpers write to the process journal during a test.
#pragma once

#include "app/logs/journal.h"

#include <limits>

class journal_watch
{
public:
    journal_watch()
        : first(next_id())
    {
    }

    // Texts of the new records of that function, "level: text".
    QStringList texts(const QString& function) const
    {
        QStringList out;
        const auto records = logs::journal::instance()->records(first, std::numeric_limits<qint64>::max(),
                                                               logs::message_level::trace);
        for (const logs::record& r : records) {
            if (r.function == function && r.category == logs::category::core)
                out << logs::level_name(r.level) + QStringLiteral(": ") + r.lines.join(QLatin1Char('\n'));
        }
        return out;
    }

private:
    static qint64 next_id()
    {
        const auto last = logs::journal::instance()->last_records(1);
        return last.isEmpty() ? 1 : last.first().id + 1;
    }

    qint64 first;
};
