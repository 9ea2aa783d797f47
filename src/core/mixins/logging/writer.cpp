#include "core/mixins/logging/writer.h"

#include "core/logs/journal.h"

namespace mixins::logging {

using logs::journal;
using logs::message_level;

qint64 writer::log(message_level level, const QString& function, const QString& message, int flags) const
{
    return journal::instance()->add(level, category, m_log_name, function, message, flags);
}

qint64 writer::log_nofunc(message_level level, const QString& message, int flags) const
{
    return journal::instance()->add_nofunc(level, category, m_log_name, message, flags);
}

qint64 writer::debug(const QString& function, const QString& message, int flags) const
{
    return log(message_level::debug, function, message, flags);
}

qint64 writer::debug_lines(const QString& function, const QStringList& lines, int flags) const
{
    return journal::instance()->add_lines(message_level::debug, category, m_log_name, function, lines, flags);
}

qint64 writer::debug_nofunc(const QString& message, int flags) const
{
    return log_nofunc(message_level::debug, message, flags);
}

qint64 writer::debug_json(const QString& function, const QJsonDocument& document, bool indented) const
{
    return journal::instance()->debug_json(category, m_log_name, function, document, indented);
}

qint64 writer::info(const QString& function, const QString& message, int flags) const
{
    return log(message_level::info, function, message, flags);
}

qint64 writer::info_lines(const QString& function, const QStringList& lines, int flags) const
{
    return journal::instance()->add_lines(message_level::info, category, m_log_name, function, lines, flags);
}

qint64 writer::info_nofunc(const QString& message, int flags) const
{
    return log_nofunc(message_level::info, message, flags);
}

qint64 writer::warning(const QString& function, const QString& message, int flags) const
{
    return log(message_level::warning, function, message, flags);
}

qint64 writer::warning_lines(const QString& function, const QStringList& lines, int flags) const
{
    return journal::instance()->add_lines(message_level::warning, category, m_log_name, function, lines, flags);
}

qint64 writer::warning_nofunc(const QString& message, int flags) const
{
    return log_nofunc(message_level::warning, message, flags);
}

qint64 writer::error(const QString& function, const QString& message, int flags) const
{
    return log(message_level::error, function, message, flags);
}

qint64 writer::error_lines(const QString& function, const QStringList& lines, int flags) const
{
    return journal::instance()->add_lines(message_level::error, category, m_log_name, function, lines, flags);
}

qint64 writer::error_nofunc(const QString& message, int flags) const
{
    return log_nofunc(message_level::error, message, flags);
}

bool writer::update_record(qint64 id, const QString& message) const
{
    return journal::instance()->update_record(id, message);
}

bool writer::update_record_lines(qint64 id, const QStringList& lines) const
{
    return journal::instance()->update_record_lines(id, lines);
}

void writer::measure_begin(const QString& name)
{
    measures.insert(name, measure{utils::time_meter(measure_clock), {}, 0});
}

void writer::measure_spot(const QString& name, const QString& spot_name)
{
    auto it = measures.find(name);
    if (it == measures.end())
        return;
    const double ms = it->meter.elapsed_ms();
    it->spots.append(spot{spot_name, ms, ms - it->last_spot_ms});
    it->last_spot_ms = ms;
}

void writer::measure_end(const QString& name)
{
    auto it = measures.find(name);
    if (it == measures.end())
        return;
    const QString total = it->meter.elapsed_ms_text();
    if (it->spots.isEmpty()) {
        journal::instance()->add(message_level::perf, category, m_log_name, name,
                                 QStringLiteral("\"%1\": %2").arg(name, total), logs::flag::merge);
    } else {
        int widest = 0;
        for (const spot& s : it->spots)
            widest = std::max(widest, static_cast<int>(s.name.size()));
        QStringList lines;
        for (const spot& s : it->spots) {
            const int width = widest - static_cast<int>(s.name.size()) + 7;
            lines << QStringLiteral("Spot \"%1\": %2 ms, %3")
                         .arg(s.name)
                         .arg(s.ms, width, 'f', 3)
                         .arg(QStringLiteral("+%1 ms").arg(s.delta_ms, 0, 'f', 3), 12);
        }
        lines << QStringLiteral("Total: %1").arg(total, widest + 12);
        journal::instance()->add_lines(message_level::perf, category, m_log_name, name, lines, logs::flag::merge);
    }
    measures.erase(it);
}

void writer::set_measure_clock(utils::clock* clock)
{
    measure_clock = clock;
}

} // namespace mixins::logging
