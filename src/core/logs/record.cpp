#include "core/logs/record.h"

#include "core/utils/clock.h"
#include "core/utils/local_time.h"

#include <QtCore/QRegularExpression>

#include <array>
#include <stdexcept>

namespace logs {

namespace {

const std::array<QString, 7>& level_names()
{
    static const std::array<QString, 7> names{
        QStringLiteral("trace"), QStringLiteral("debug"),   QStringLiteral("perf"),    QStringLiteral("info"),
        QStringLiteral("warning"), QStringLiteral("error"), QStringLiteral("critical"),
    };
    return names;
}

const std::array<QString, category::count>& category_names()
{
    static const std::array<QString, category::count> names{
        QStringLiteral("Unspecified"), QStringLiteral("- FFmpeg -"), QStringLiteral("- Qt -"),
        QStringLiteral("Analytics"),   QStringLiteral("API"),        QStringLiteral("Console"),
        QStringLiteral("Core"),        QStringLiteral("Displays"),   QStringLiteral("Downloads"),
        QStringLiteral("Events"),      QStringLiteral("HW accel."),  QStringLiteral("Journal"),
        QStringLiteral("Player"),      QStringLiteral("Thread [P]"), QStringLiteral("- OldLog -"),
        QStringLiteral("Map"),         QStringLiteral("Metrics"),    QStringLiteral("Models"),
        QStringLiteral("Plan"),        QStringLiteral("Recording"),  QStringLiteral("Server"),
        QStringLiteral("Servers"),     QStringLiteral("Sound"),      QStringLiteral("Storage"),
        QStringLiteral("Updater"),     QStringLiteral("View"),       QStringLiteral("Zones"),
    };
    return names;
}

struct tree_prefixes {
    QString first = QStringLiteral(" ┬─ ");
    QString middle = QStringLiteral(" ├─ ");
    QString last = QStringLiteral(" └─ ");
};

const tree_prefixes& prefixes()
{
    static const tree_prefixes p;
    return p;
}

const QString& time_format()
{
    static const QString format = QStringLiteral("yyyy.MM.dd, hh:mm:ss.zzz");
    return format;
}

// The head of a text-form line: time, level and source; the message follows it.
const QRegularExpression& head_expression()
{
    static const QRegularExpression re(QStringLiteral(
        "\\[(\\d{4}.\\d{2}.\\d{2}, \\d{2}:\\d{2}:\\d{2}.\\d{3})\\] \\[\\s*(\\w+)\\] <(.*?)>:? "));
    return re;
}

// One text-form line taken apart: the head's groups, the message and the repeat
// count of an optional " — repeated N times" (" --:" after it on an export head).
struct line_parts {
    QRegularExpressionMatch head;
    QString message;
    QString repeats;
};

// The repeat suffix is found from the end of the line: a message may be millions
// of characters long, and a pattern walking it would stop at the engine's limits.
line_parts split_line(const QString& line)
{
    line_parts parts;
    parts.head = head_expression().match(line);
    if (!parts.head.hasMatch())
        return parts;
    const int message_start = parts.head.capturedEnd(0);
    int end = line.size();
    const QLatin1String export_mark(" --:");
    const QLatin1String times(" times");
    const QLatin1String repeated(" repeated ");
    const QString dash = QStringLiteral(" —");
    int suffix_end = end;
    if (line.endsWith(export_mark) && end - export_mark.size() >= message_start)
        suffix_end = end - export_mark.size();
    const QStringRef head_part = line.midRef(message_start, suffix_end - message_start);
    if (head_part.endsWith(times)) {
        int digits_end = suffix_end - times.size();
        int digits_start = digits_end;
        while (digits_start > message_start && line.at(digits_start - 1).isDigit()
               && line.at(digits_start - 1).unicode() < 128)
            --digits_start;
        if (digits_start < digits_end
            && line.midRef(message_start, digits_start - message_start).endsWith(repeated)) {
            int message_end = digits_start - repeated.size();
            if (line.midRef(message_start, message_end - message_start).endsWith(dash))
                message_end -= dash.size();
            parts.message = line.mid(message_start, message_end - message_start);
            parts.repeats = line.mid(digits_start, digits_end - digits_start);
            return parts;
        }
    }
    parts.message = line.mid(message_start);
    return parts;
}

// The UTF-8 length of a text without converting it (a lone surrogate becomes one
// replacement byte, as QString::toUtf8 writes it).
qint64 utf8_size(const QString& text)
{
    // Most lines are ASCII, one byte a character: a pass that the compiler
    // vectorizes tells, before the walk character by character.
    const ushort* const units = reinterpret_cast<const ushort*>(text.constData());
    const int size = text.size();
    ushort all = 0;
    for (int i = 0; i < size; ++i)
        all |= units[i];
    if (all < 0x80)
        return size;

    qint64 bytes = 0;
    const QChar* c = text.constData();
    const QChar* const end = c + size;
    for (; c < end; ++c) {
        const ushort u = c->unicode();
        if (u < 0x80) {
            bytes += 1;
        } else if (u < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(u) && c + 1 < end && (c + 1)->isLowSurrogate()) {
            bytes += 4;
            ++c;
        } else if (QChar::isSurrogate(u)) {
            bytes += 1;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

// `value` in `width` decimal digits, zero-padded.
void put_digits(QChar*& out, int value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = QLatin1Char(char('0' + value % 10));
        value /= 10;
    }
    out += width;
}

// "yyyy.MM.dd, hh:mm:ss.zzz" of the date-time as it shows it (a stamp: local time).
QString time_text(const QDateTime& when)
{
    const QDate date = when.date();
    const QTime time = when.time();
    if (!date.isValid() || !time.isValid() || date.year() < 1 || date.year() > 9999)
        return when.toString(time_format());
    QString text(24, Qt::Uninitialized);
    QChar* out = text.data();
    put_digits(out, date.year(), 4);
    *out++ = QLatin1Char('.');
    put_digits(out, date.month(), 2);
    *out++ = QLatin1Char('.');
    put_digits(out, date.day(), 2);
    *out++ = QLatin1Char(',');
    *out++ = QLatin1Char(' ');
    put_digits(out, time.hour(), 2);
    *out++ = QLatin1Char(':');
    put_digits(out, time.minute(), 2);
    *out++ = QLatin1Char(':');
    put_digits(out, time.second(), 2);
    *out++ = QLatin1Char('.');
    put_digits(out, time.msec(), 3);
    return text;
}

// Reads "yyyy.MM.dd, hh:mm:ss.zzz" as a local time stamp; invalid when the text has
// another shape or names no real (or no existing local) date and time.
QDateTime parse_time(const QString& text)
{
    static const char shape[] = "dddd.dd.dd, dd:dd:dd.ddd";
    if (text.size() != int(sizeof(shape)) - 1)
        return QDateTime();
    int fields[7] = {};
    int field = 0;
    for (int i = 0; i < text.size(); ++i) {
        const ushort u = text.at(i).unicode();
        if (shape[i] != 'd') {
            if (u != ushort(shape[i]))
                return QDateTime();
            ++field;
            if (shape[i] == ',')
                --field; // ", " is one separator
            continue;
        }
        if (u < '0' || u > '9')
            return QDateTime();
        fields[field] = fields[field] * 10 + (u - '0');
    }
    return utils::local_stamp(QDate(fields[0], fields[1], fields[2]),
                              QTime(fields[3], fields[4], fields[5], fields[6]));
}

message_level level_from_name(const QString& name)
{
    const auto& names = level_names();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name)
            return static_cast<message_level>(i);
    }
    throw std::invalid_argument("Bad level value " + name.toStdString());
}

} // namespace

record::record()
    : first_time(utils::local_stamp(utils::wall_ms(utils::clock::system())))
    , last_time(first_time)
{
}

bool record::operator==(const record& other) const
{
    // The cheap fields first: most records differ from the last one in them or in the text.
    return level == other.level && category == other.category && lines.size() == other.lines.size()
           && lines == other.lines && source == other.source && function == other.function;
}

void record::calculate_memory()
{
    qint64 bytes = record_base_memory;
    for (const QString& line : lines)
        bytes += utf8_size(line);
    memory = bytes;
}

QString level_name(message_level level)
{
    const int value = static_cast<int>(level);
    if (value < 0 || value >= static_cast<int>(level_names().size()))
        throw std::invalid_argument("Missing level string handling for logs::message_level");
    return level_names()[static_cast<std::size_t>(value)];
}

QString category_name(int value)
{
    if (value < 0 || value >= category::count)
        return category_names()[0];
    return category_names()[static_cast<std::size_t>(value)];
}

int category_from_name(const QString& name)
{
    const auto& names = category_names();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name)
            return static_cast<int>(i);
    }
    throw std::invalid_argument("Bad string value " + name.toStdString());
}

QString source_text(int category_value, const QString& name)
{
    if (name.isEmpty())
        return category_name(category_value);
    return category_name(category_value) + QLatin1Char('/') + name;
}

bool test_flag(int flags, int value)
{
    return (flags & value) != 0;
}

bool has_line_breaks(const QStringList& lines)
{
    for (const QString& line : lines) {
        if (line.contains(QLatin1Char('\n')))
            return true;
    }
    return false;
}

QStringList split_lines(const QStringList& lines)
{
    QStringList result;
    result.reserve(lines.size());
    for (const QString& line : lines) {
        if (line.contains(QLatin1Char('\n')))
            result << line.split(QLatin1Char('\n'));
        else
            result << line;
    }
    return result;
}

QString record_to_log_text(const record& r, bool trailing_newline)
{
    const QDateTime& when = r.last_time > r.first_time ? r.last_time : r.first_time;
    QString level;
    try {
        level = level_name(r.level);
    } catch (const std::invalid_argument&) {
        level = QString::number(static_cast<int>(r.level));
    }
    const QString head = QLatin1Char('[') + time_text(when) + QStringLiteral("] [")
                         + level.rightJustified(8, QLatin1Char(' ')) + QStringLiteral("] <")
                         + source_text(r.category, r.source) + QStringLiteral(">: ");
    const QString id_text =
        test_flag(r.flags, flag::show_id) ? QStringLiteral("[%1] ").arg(r.id, 7, 10, QLatin1Char(' ')) : QString();

    const int n = r.lines.size();
    QString text;
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            text += QLatin1Char('\n');
        text += head;
        if (n > 1)
            text += i == 0 ? prefixes().first : (i == n - 1 ? prefixes().last : prefixes().middle);
        text += id_text;
        text += r.lines.at(i);
    }
    if (trailing_newline)
        text += QLatin1Char('\n');
    return text;
}

record parse_line(const QStringList& block)
{
    if (block.isEmpty())
        return {};
    const line_parts first = split_line(block.first());
    const QRegularExpressionMatch& m = first.head;
    if (!m.hasMatch())
        return {};
    const QString time_text = m.captured(1);
    const QString level_text = m.captured(2);
    const QString source = m.captured(3);
    if (time_text.isEmpty() || level_text.isEmpty() || source.isEmpty())
        return {};
    const QDateTime time = parse_time(time_text);
    if (!time.isValid())
        return {};

    record r;
    r.first_time = time;
    try {
        r.level = level_from_name(level_text);
        const int slash = source.indexOf(QLatin1Char('/'));
        if (slash >= 0) {
            r.category = category_from_name(source.left(slash));
            r.source = source.mid(slash + 1);
        } else {
            r.category = category_from_name(source);
        }
    } catch (const std::invalid_argument&) {
        return {};
    }

    if (block.size() == 1) {
        r.lines << first.message;
    } else {
        for (int i = 1; i < block.size(); ++i) {
            const QString& line = block.at(i);
            if (line.startsWith(QLatin1Char('['))) {
                const line_parts next = split_line(line);
                if (next.head.hasMatch())
                    r.lines << next.message.mid(4);
            } else {
                r.lines << line.mid(3);
            }
        }
        if (r.lines.size() > 1 && r.lines.last().isEmpty())
            r.lines.removeLast();
    }

    const QString& repeats = first.repeats;
    if (!repeats.isEmpty()) {
        bool ok = false;
        const qlonglong value = repeats.toLongLong(&ok);
        r.repeats = ok ? value : 0;
    }
    r.calculate_memory();
    return r;
}

} // namespace logs
