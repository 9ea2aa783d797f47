// The journal's shortcuts by level, its clock-derived values and the free helpers
// around it; the storing, reading and file side live in journal.cpp and
// journal_files.cpp.
#include "core/logs/journal.h"
#include "core/logs/json_pictures.h"

#include "core/utils/local_time.h"
#include "core/utils/text_format.h"

#include <QtCore/QJsonDocument>

namespace logs {

qint64 journal::debug(int cat, const QString& source, const QString& function, const QString& message, int flags)
{
    return add(message_level::debug, cat, source, function, message, flags);
}

qint64 journal::debug_lines(int cat, const QString& source, const QString& function, const QStringList& lines,
                            int flags)
{
    return add_lines(message_level::debug, cat, source, function, lines, flags);
}

qint64 journal::debug_nofunc(int cat, const QString& source, const QString& message, int flags)
{
    return add_nofunc(message_level::debug, cat, source, message, flags);
}

qint64 journal::debug_lines_nofunc(int cat, const QString& source, const QStringList& lines, int flags)
{
    return add_lines_nofunc(message_level::debug, cat, source, lines, flags);
}

qint64 journal::debug_json(int cat, const QString& source, const QString& function, const QJsonDocument& document,
                           bool indented)
{
    // A picture in the document (an event's, in base64) is named by its size: the
    // line would repeat its bytes at every event.
    const QString text = QString::fromUtf8(with_pictures_named(document).toJson(
                                               indented ? QJsonDocument::Indented : QJsonDocument::Compact))
                             .trimmed();
    return add(message_level::debug, cat, source, function, text, indented ? flag::json : flag::merge);
}

qint64 journal::info(int cat, const QString& source, const QString& function, const QString& message, int flags)
{
    return add(message_level::info, cat, source, function, message, flags);
}

qint64 journal::info_nofunc(int cat, const QString& source, const QString& message, int flags)
{
    return add_nofunc(message_level::info, cat, source, message, flags);
}

qint64 journal::warning(int cat, const QString& source, const QString& function, const QString& message, int flags)
{
    return add(message_level::warning, cat, source, function, message, flags);
}

qint64 journal::warning_nofunc(int cat, const QString& source, const QString& message, int flags)
{
    return add_nofunc(message_level::warning, cat, source, message, flags);
}

qint64 journal::error(int cat, const QString& source, const QString& function, const QString& message, int flags)
{
    return add(message_level::error, cat, source, function, message, flags);
}

qint64 journal::error_lines_nofunc(int cat, const QString& source, const QStringList& lines, int flags)
{
    return add_lines_nofunc(message_level::error, cat, source, lines, flags);
}

QDate journal::today() const
{
    return utils::local_stamp(utils::wall_ms(time_source())).date();
}

int journal::uptime() const
{
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::seconds>(utils::clock::system()->steady() - started).count());
}

QList<journal::record_param> journal::params() const
{
    return standard_params();
}

QString uptime_text(uint seconds)
{
    const uint days = seconds / 86400;
    const uint rest = seconds % 86400;
    const QString time = QStringLiteral("%1:%2:%3")
                             .arg(rest / 3600, 2, 10, QLatin1Char('0'))
                             .arg((rest % 3600) / 60, 2, 10, QLatin1Char('0'))
                             .arg(rest % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1, %2")
        .arg(utils::plural_form(days, QStringLiteral("день"), QStringLiteral("дня"), QStringLiteral("дней")), time);
}

void old_log(const QString& message)
{
    journal::instance()->add(message_level::debug, category::old_log, QString(), QString(), message, flag::merge);
}

QString with_time_prefix(const QString& text)
{
    return utils::clock::system()->now().toString(QStringLiteral("HH:mm:ss.zzz")) + QLatin1Char(' ') + text
           + QLatin1Char(' ');
}

} // namespace logs
