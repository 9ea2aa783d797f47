#include "core/utils/markup.h"

#include <QtCore/QVector>
#include <QtGui/QTextDocument>

namespace utils {

namespace {

// The longest link address kept; a longer one leaves its tag shown as written.
constexpr int max_href_chars = 2048;
// The longest entity name kept ("&thetasym;" is the longest HTML 4 name).
constexpr int max_entity_chars = 32;

bool is_ascii_letter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool is_ascii_digit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool is_hex_digit(QChar c)
{
    return is_ascii_digit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
           || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

bool is_space(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// Reads one tag of the kept kinds at text[at] == '<'. On success sets end past its
// '>', the lower-case name, whether it closes, and for <a> the address.
struct tag {
    QString name;
    bool closing = false;
    QString href;
    int end = 0;
};

void skip_spaces(const QString& text, int& i)
{
    while (i < text.size() && is_space(text.at(i)))
        ++i;
}

bool read_tag(const QString& text, int at, tag& out)
{
    const int n = text.size();
    int i = at + 1;
    if (i < n && text.at(i) == QLatin1Char('/')) {
        out.closing = true;
        ++i;
    }
    const int name_start = i;
    while (i < n && is_ascii_letter(text.at(i)) && i - name_start < 3)
        ++i;
    out.name = text.mid(name_start, i - name_start).toLower();
    if (i < n && (is_ascii_letter(text.at(i)) || is_ascii_digit(text.at(i))))
        return false; // a longer name: not one of ours
    const bool simple = out.name == QLatin1String("b") || out.name == QLatin1String("i")
                        || out.name == QLatin1String("u");
    const bool line_break = out.name == QLatin1String("br");
    const bool link = out.name == QLatin1String("a");
    if (!simple && !line_break && !link)
        return false;
    skip_spaces(text, i);
    if (link && !out.closing) {
        if (text.midRef(i, 4).compare(QLatin1String("href"), Qt::CaseInsensitive) != 0)
            return false;
        i += 4;
        skip_spaces(text, i);
        if (i >= n || text.at(i) != QLatin1Char('='))
            return false;
        ++i;
        skip_spaces(text, i);
        if (i >= n || (text.at(i) != QLatin1Char('"') && text.at(i) != QLatin1Char('\'')))
            return false;
        const QChar quote = text.at(i++);
        const int value_start = i;
        // The address ends at its quote; '<', '>' or a space first means no tag of ours,
        // and the next '<' starts the next look, so the text is read once.
        while (i < n && text.at(i) != quote && i - value_start <= max_href_chars) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('<') || c == QLatin1Char('>') || is_space(c) || c.unicode() < 0x20)
                return false;
            ++i;
        }
        if (i >= n || text.at(i) != quote)
            return false;
        out.href = text.mid(value_start, i - value_start);
        ++i;
        if (!out.href.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
            && !out.href.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
            return false;
        skip_spaces(text, i);
    }
    if (line_break && !out.closing && i < n && text.at(i) == QLatin1Char('/')) {
        ++i;
        skip_spaces(text, i);
    }
    if (i >= n || text.at(i) != QLatin1Char('>'))
        return false;
    if (line_break && out.closing)
        return false;
    out.end = i + 1;
    return true;
}

// Length of an entity reference at text[at] == '&' ("&amp;", "&#171;", "&#xAB;"), or 0.
int entity_length(const QString& text, int at)
{
    const int n = text.size();
    int i = at + 1;
    if (i < n && text.at(i) == QLatin1Char('#')) {
        ++i;
        const bool hex = i < n && (text.at(i) == QLatin1Char('x') || text.at(i) == QLatin1Char('X'));
        if (hex)
            ++i;
        const int digits_start = i;
        while (i < n && (hex ? is_hex_digit(text.at(i)) : is_ascii_digit(text.at(i))) && i - digits_start < 8)
            ++i;
        if (i == digits_start)
            return 0;
    } else {
        const int name_start = i;
        if (i >= n || !is_ascii_letter(text.at(i)))
            return 0;
        while (i < n && (is_ascii_letter(text.at(i)) || is_ascii_digit(text.at(i))) && i - name_start < max_entity_chars)
            ++i;
    }
    return i < n && text.at(i) == QLatin1Char(';') ? i + 1 - at : 0;
}

} // namespace

QString inline_markup(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    QVector<QString> open;
    const int n = text.size();
    int i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('<')) {
            tag t;
            if (read_tag(text, i, t)) {
                if (t.name == QLatin1String("br")) {
                    out += QLatin1String("<br>");
                    i = t.end;
                    continue;
                }
                if (t.closing && !open.isEmpty() && open.last() == t.name) {
                    open.removeLast();
                    out += QLatin1String("</") + t.name + QLatin1Char('>');
                    i = t.end;
                    continue;
                }
                if (!t.closing && !open.contains(t.name)) {
                    open.append(t.name);
                    if (t.name == QLatin1String("a")) {
                        QString href = t.href;
                        href.replace(QLatin1Char('"'), QLatin1String("&quot;"));
                        out += QLatin1String("<a href=\"") + href + QLatin1String("\">");
                    } else {
                        out += QLatin1Char('<') + t.name + QLatin1Char('>');
                    }
                    i = t.end;
                    continue;
                }
            }
            out += QLatin1String("&lt;");
        } else if (c == QLatin1Char('>')) {
            out += QLatin1String("&gt;");
        } else if (c == QLatin1Char('&')) {
            const int length = entity_length(text, i);
            if (length > 0) {
                out += text.midRef(i, length);
                i += length;
                continue;
            }
            out += QLatin1String("&amp;");
        } else {
            out += c;
        }
        ++i;
    }
    while (!open.isEmpty())
        out += QLatin1String("</") + open.takeLast() + QLatin1Char('>');
    return out;
}

QString plain_tooltip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace utils
