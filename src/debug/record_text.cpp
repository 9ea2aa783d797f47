#include "debug/record_text.h"

#include "core/logs/record.h"
#include "core/utils/local_time.h"
#include "core/utils/text_format.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>

#include <stdexcept>

namespace logs {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("logs", text);
}

bool breaks_block(QChar c)
{
    const ushort u = c.unicode();
    return u == '\n' || u == '\r' || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1;
}

} // namespace

QString record_time_text(const QDateTime& time, bool with_ms, bool year_first)
{
    // Through the cached local offset: the C library's conversion takes a lock that
    // every thread stamping records takes too, and the view draws records by the
    // thousand.
    const QDateTime local = time.isValid() ? utils::local_stamp(time.toMSecsSinceEpoch()) : time;
    return QLatin1Char('[') + utils::date_time_text(local, with_ms, year_first) + QLatin1Char(']');
}

QString record_level_text(const logs::record& r)
{
    QString name;
    try {
        name = level_name(r.level);
    } catch (const std::invalid_argument&) {
        // Only a record built by hand carries such a level; it still shows.
        name = QString::number(static_cast<int>(r.level));
    }
    return QLatin1Char('[') + name.rightJustified(8, QLatin1Char(' ')) + QLatin1Char(']');
}

QString record_header_text(const logs::record& r)
{
    return record_time_text(r.first_time, true, true) + QLatin1Char(' ') + record_level_text(r) + QLatin1Char(' ')
           + QLatin1Char('<') + source_text(r.category, r.source) + QLatin1Char('>');
}

QString record_to_text(const logs::record& r)
{
    const QString header = record_header_text(r);
    if (r.lines.size() <= 1) {
        QString text = header + QLatin1Char(' ') + r.lines.value(0);
        if (r.repeats != 0)
            text += QStringLiteral(" — ") + tr("repeated %1 times").arg(r.repeats);
        return text;
    }
    QString text = header;
    if (r.repeats != 0)
        text += QStringLiteral(" -- %1, %2 --:").arg(tr("Multiline"), tr("repeated %1 times").arg(r.repeats));
    else
        text += QStringLiteral(" -- %1 --:").arg(tr("Multiline"));
    const int last = r.lines.size() - 1;
    for (int i = 0; i <= last; ++i) {
        text += QLatin1Char('\n');
        text += i == last ? QStringLiteral("└─ ") : QStringLiteral("├─ ");
        text += r.lines.at(i);
    }
    return text;
}

QString one_block_text(const QString& text)
{
    int i = 0;
    const int n = text.size();
    while (i < n && !breaks_block(text.at(i)))
        ++i;
    if (i == n)
        return text;
    QString result = text;
    for (; i < n; ++i) {
        if (breaks_block(result.at(i)))
            result[i] = QLatin1Char(' ');
    }
    return result;
}

} // namespace logs
