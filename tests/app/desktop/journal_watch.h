// Records that the utils helpers write to the process journal during a test.
#pragma once

#include "app/logs/journal.h"
#include "support/test_support.h"

class journal_watch
{
public:
    journal_watch()
        : last(testsupport::last_journal_id())
    {
    }

    // Texts of the new records of that function, "level: text".
    QStringList texts(const QString& function) const
    {
        QStringList out;
        for (const logs::record& r : testsupport::journal_records_since(last, logs::category::core)) {
            if (r.function == function)
                out << logs::level_name(r.level) + QStringLiteral(": ") + r.lines.join(QLatin1Char('\n'));
        }
        return out;
    }

private:
    qint64 last;
};
