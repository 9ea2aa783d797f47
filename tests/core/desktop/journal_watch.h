// Records that the utils helpers write to the process journal during a test.
#pragma once

#include "core/logs/journal.h"
#include "support/test_support.h"

#include <QtCore/QRegularExpression>

class journal_watch
{
public:
    journal_watch()
        : last(testsupport::journal_mark())
    {
    }

    // The new Core records of that helper as "level: text". Each is checked in its
    // log-file form, "[time] [   level] <Core/name>: text": a record whose form
    // names another source is given in that form, so that comparisons show it.
    QStringList texts(const QString& name) const
    {
        QStringList out;
        for (const logs::record& r : testsupport::journal_records_since(last, logs::category::core)) {
            if (r.function != name && r.source != name)
                continue;
            const QString text = logs::record_to_log_text(r, false);
            const QString level = logs::level_name(r.level);
            const QRegularExpression form(QStringLiteral("^\\[[^\\]]+\\] \\[ *%1\\] <Core/%2>: ")
                                              .arg(QRegularExpression::escape(level),
                                                   QRegularExpression::escape(name)));
            const QRegularExpressionMatch match = form.match(text);
            if (match.hasMatch())
                out << level + QStringLiteral(": ") + text.mid(match.capturedLength());
            else
                out << text;
        }
        return out;
    }

private:
    qint64 last;
};
