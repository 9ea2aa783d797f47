#include "console/console_handler.h"

#include "core/logs/journal.h"
#include "console/interpreter.h"

#include <QtCore/QLocale>

#include <optional>

namespace mixins {

namespace {

const QString now_dt = QStringLiteral("%%now_dt%%");
const QString now_ts = QStringLiteral("%%now_ts%%");

// The time to put in place of a placeholder: the clock's time passed through
// the rule under key 0 when there is one. Nothing when the rule gives a null
// value: the placeholder then stays.
std::optional<QDateTime> placeholder_time(const QDateTime& now, const console_handler::time_rules& rules)
{
    const console_handler::time_rule rule = rules.value(0);
    if (!rule)
        return now;
    const QVariant result = rule(QVariant(now));
    if (result.isNull())
        return std::nullopt;
    return result.toDateTime();
}

QString date_time_text(const QDateTime& time)
{
    return QLocale::c().toString(time, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// An invalid date-time (a rule's value that is no date-time) gives an empty
// text, as its formatted form does, and no made-up number.
QString epoch_seconds_text(const QDateTime& time)
{
    return time.isValid() ? QString::number(time.toSecsSinceEpoch()) : QString();
}

void replace_placeholder(QString& text, const QString& placeholder, const std::optional<QDateTime>& time,
                         QString (*format)(const QDateTime&))
{
    if (time)
        text.replace(placeholder, format(*time));
}

} // namespace

console_handler::console_handler(int type)
    : handler_type(type)
{
    console::interpreter::instance()->register_handler(type, this);
}

console_handler::~console_handler()
{
    console::interpreter::instance()->unregister_handler(handler_type, this);
}

void console_handler::set_console_clock(utils::clock* clock)
{
    console_clock = clock;
}

QDateTime console_handler::console_now() const
{
    return utils::clock::or_system(console_clock)->now();
}

QString console_handler::console_command_process_string(const QString& text, const time_rules& rules) const
{
    QString result = text;
    if (text.contains(now_dt))
        replace_placeholder(result, now_dt, placeholder_time(console_now(), rules), date_time_text);
    if (text.contains(now_ts))
        replace_placeholder(result, now_ts, placeholder_time(console_now(), rules), epoch_seconds_text);

    logs::journal::instance()->add_lines(
        logs::message_level::debug, logs::category::console, QString(),
        QStringLiteral("console_command_process_string"),
        {QStringLiteral("Processed string"), text, result, QStringLiteral("Rules: %1").arg(rules.size())},
        logs::flag::merge);
    return result;
}

void console_handler::print_console_command_results(const QStringList& lines, bool error)
{
    logs::journal::instance()->add_lines(error ? logs::message_level::error : logs::message_level::info,
                                         logs::category::console, QString(),
                                         QStringLiteral("print_console_command_results"), lines, logs::flag::merge);
}

void console_handler::unhandled_console_command(const QString& command)
{
    logs::journal::instance()->add(logs::message_level::warning, logs::category::console, QString(),
                                   QStringLiteral("unhandled_console_command"),
                                   QStringLiteral("Unhandled command %1").arg(command), logs::flag::merge);
}

} // namespace mixins
