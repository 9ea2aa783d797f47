#include "core/utils/text_format.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>

#include <array>
#include <cstdlib>

namespace utils {

QLocale interface_locale()
{
    static const QLocale russian(QLocale::Russian, QLocale::Russia);
    return russian;
}

QString date_time_text(const QDateTime& value, bool with_ms, bool year_first)
{
    // A stream's events and the journal's lines bring thousands of stamps a second,
    // most of them of the same second: a thread's last text is reused for the same
    // date and time (to the second, or to the millisecond with_ms) in the same form.
    struct last_text {
        QDate date;
        int time = -1;
        bool with_ms = false;
        bool year_first = false;
        QString text;
    };
    thread_local last_text last;
    if (!value.isValid())
        return QString();
    const QDate date = value.date();
    const int ms = value.time().msecsSinceStartOfDay();
    const int time = with_ms ? ms : ms / 1000;
    if (last.time == time && last.date == date && last.with_ms == with_ms && last.year_first == year_first)
        return last.text;
    const QString format = QStringLiteral("%1, hh:mm:ss%2")
                               .arg(year_first ? QStringLiteral("yyyy.MM.dd") : QStringLiteral("dd.MM.yyyy"),
                                    with_ms ? QStringLiteral(".zzz") : QString());
    last = {date, time, with_ms, year_first, value.toString(format)};
    return last.text;
}

namespace {

// The rule for any count; durations can hold more days than a uint.
QString plural_form_of(quint64 n, const QString& one, const QString& few, const QString& many)
{
    const quint64 tens = n % 100;
    const quint64 units = n % 10;
    const QString* word = &many;
    if (tens >= 11 && tens <= 19)
        word = &many;
    else if (units == 1)
        word = &one;
    else if (units >= 2 && units <= 4)
        word = &few;
    return QStringLiteral("%L1 %2").arg(n).arg(*word);
}

QString plural_form_of(quint64 n, const QStringList& words)
{
    return plural_form_of(n, words.at(0), words.at(1), words.at(2));
}

} // namespace

QString plural_form(uint n, const QString& one, const QString& few, const QString& many)
{
    return plural_form_of(n, one, few, many);
}

QString plural_form(uint n, const QStringList& words)
{
    if (words.size() < 3)
        return {};
    return plural_form(n, words.at(0), words.at(1), words.at(2));
}

QString size_text(quint64 value, const QStringList& units, bool base_1024)
{
    if (units.isEmpty())
        return QStringLiteral("%L1").arg(value);
    const double base = base_1024 ? 1024.0 : 1000.0;
    double x = static_cast<double>(value);
    int i = 0;
    while (x > base && i + 1 < units.size()) {
        x /= base;
        ++i;
    }
    if (i > 0)
        return QStringLiteral("%L1 %2").arg(x, 0, 'f', 2).arg(units.at(i));
    return QStringLiteral("%L1 %2").arg(x, 0, 'g', 6).arg(units.at(0));
}

QString rate_text(double per_second)
{
    double x = per_second;
    int i = 0;
    while (x < 1.0 && i < 2) {
        x *= 60.0;
        ++i;
    }
    if (i == 0)
        return QStringLiteral("%L1 в %2").arg(x, 0, 'g', 6).arg(QStringLiteral("секунду"));
    return QStringLiteral("%L1 в %2").arg(x, 0, 'f', 2).arg(i == 1 ? QStringLiteral("минуту") : QStringLiteral("час"));
}

namespace {

struct duration_words {
    QStringList second, minute, hour, day;
    QString ago;
};

const duration_words& words_for(int language)
{
    static const std::array<duration_words, 2> words{{
        {{QStringLiteral("second"), QStringLiteral("seconds"), QStringLiteral("seconds")},
         {QStringLiteral("minute"), QStringLiteral("minutes"), QStringLiteral("minutes")},
         {QStringLiteral("hour"), QStringLiteral("hours"), QStringLiteral("hours")},
         {QStringLiteral("day"), QStringLiteral("days"), QStringLiteral("days")},
         QStringLiteral("ago")},
        {{QStringLiteral("секунда"), QStringLiteral("секунды"), QStringLiteral("секунд")},
         {QStringLiteral("минута"), QStringLiteral("минуты"), QStringLiteral("минут")},
         {QStringLiteral("час"), QStringLiteral("часа"), QStringLiteral("часов")},
         {QStringLiteral("день"), QStringLiteral("дня"), QStringLiteral("дней")},
         QStringLiteral("назад")},
    }};
    return words[language == 1 ? 1 : 0];
}

} // namespace

QString duration_text(qint64 seconds, int language)
{
    const duration_words& w = words_for(language);
    // |INT64_MIN| does not fit; such a duration is clamped by one second.
    const quint64 s = seconds < 0 ? static_cast<quint64>(-(seconds + 1)) + 1 : static_cast<quint64>(seconds);

    QStringList parts;
    const quint64 days = s / 86400;
    const quint64 hours = (s % 86400) / 3600;
    const quint64 minutes = (s % 3600) / 60;
    const quint64 secs = s % 60;
    if (days != 0)
        parts << plural_form_of(days, w.day);
    if (hours != 0)
        parts << plural_form_of(hours, w.hour);
    if (minutes != 0)
        parts << plural_form_of(minutes, w.minute);
    if (secs != 0 || parts.isEmpty())
        parts << plural_form_of(secs, w.second);

    const QString joined = parts.join(QStringLiteral(", "));
    if (seconds < 0)
        return QStringLiteral("%1 %2").arg(joined, w.ago);
    return joined;
}

QString join_map(const QMap<QString, QString>& map, const QString& key_value_separator, const QString& separator)
{
    QStringList forms;
    forms.reserve(map.size());
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        forms << it.key() + key_value_separator + it.value();
    return forms.join(separator);
}

QString shown_text(const QString& text, int limit)
{
    if (limit < 1 || text.size() <= limit)
        return text;
    int keep = limit - 1;
    // A surrogate pair stays whole.
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

QString safe_file_name(const QString& text)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (!forbidden.contains(c))
            result.append(c);
    }
    return result;
}

} // namespace utils
