// Dates, counts, sizes, rates and durations as the interface shows them.
#pragma once

#include <QtCore/QLocale>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QDateTime;

namespace utils {

// The locale of the interface's dates: Russian, whatever the system's language, for
// every date, day and month name shown (QDateTime::toString with a format would take
// the system's names). Numbers keep the system locale.
QLocale interface_locale();

// "yyyy.MM.dd, hh:mm:ss.zzz" or "dd.MM.yyyy, hh:mm:ss" and the other two mixes.
QString date_time_text(const QDateTime& value, bool with_ms, bool year_first);

// "%L1 word" with the Russian plural rule choosing one of the three forms.
QString plural_form(uint n, const QString& one, const QString& few, const QString& many);
// Same with the forms taken from the first three words; empty when fewer are given.
QString plural_form(uint n, const QStringList& words);

// Size in the largest unit that keeps the value above one step of the base.
QString size_text(quint64 value, const QStringList& units, bool base_1024);
// Count per second, scaled to per minute or per hour when below one.
QString rate_text(double per_second);
// Days, hours, minutes and seconds; language 0 English, 1 Russian.
QString duration_text(qint64 seconds, int language);

// key + kv_separator + value for each entry in key order, joined by separator.
QString join_map(const QMap<QString, QString>& map, const QString& key_value_separator,
                 const QString& separator);

// A text the interface shows (a table cell, a popup, a caption), cut to at most
// limit characters with "…" ending a cut one: server texts may be megabytes long,
// which no row or label shows and whose layout would hold the GUI thread. The
// full text stays where it came from (the event, the exported file).
constexpr int max_shown_text = 1000;
QString shown_text(const QString& text, int limit = max_shown_text);
// A server's name of a camera, group, server or view as lists and labels show it:
// longer names are cut when they come in (with "…"), the whole one kept where a
// tooltip or a details field shows it. Laying out or searching thousands of names
// of a thousand characters in complex scripts would hold the GUI thread for seconds.
constexpr int max_name_chars = 256;
inline QString shown_name(const QString& name)
{
    return shown_text(name, max_name_chars);
}

// The text without / \ : * ? " < > |
QString safe_file_name(const QString& text);

} // namespace utils
