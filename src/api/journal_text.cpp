#include "api/journal_text.h"

#include <algorithm>

namespace api {

namespace {

const QString hidden = QStringLiteral("hidden");

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int skip_spaces(const char* text, int at, int end)
{
    while (at < end && is_space(text[at]))
        ++at;
    return at;
}

// One past the closing quote of the string that opens at begin; end when the
// string is not closed before end.
int string_end(const char* text, int begin, int end)
{
    for (int i = begin + 1; i < end; ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return i + 1;
    }
    return end;
}

// One past the value that starts at begin: a string; an object or array up to
// its closing bracket; else a bare word (number, literal) up to a delimiter.
// end when the value is cut off.
int value_end(const char* text, int begin, int end)
{
    if (begin >= end)
        return end;
    const char first = text[begin];
    if (first == '"')
        return string_end(text, begin, end);
    if (first == '{' || first == '[') {
        int depth = 0;
        for (int i = begin; i < end; ++i) {
            const char c = text[i];
            if (c == '"') {
                i = string_end(text, i, end) - 1;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (--depth == 0)
                    return i + 1;
            }
        }
        return end;
    }
    int i = begin;
    while (i < end && !is_space(text[i]) && text[i] != ',' && text[i] != '}' && text[i] != ']' && text[i] != '"')
        ++i;
    return i;
}

// The text between two quotes with its escapes resolved; an escape that is not
// valid stays as written.
QString string_text(const char* text, int begin, int end)
{
    QString out;
    int run = begin;
    for (int i = begin; i < end; ++i) {
        if (text[i] != '\\' || i + 1 >= end)
            continue;
        const char e = text[i + 1];
        // Where the scan goes on: past the escape, valid or not.
        int next = i + 2;
        bool ok = false;
        const ushort unit = e == 'u' && i + 6 <= end ? QByteArray(text + i + 2, 4).toUShort(&ok, 16) : 0;
        if (ok) {
            next = i + 6;
        } else if (e != 'b' && e != 'f' && e != 'n' && e != 'r' && e != 't' && e != '"' && e != '\\' && e != '/') {
            // Not valid: its two characters stay in the run as written.
            i = next - 1;
            continue;
        }
        out += QString::fromUtf8(text + run, i - run);
        if (ok)
            out += QChar(unit);
        else if (e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't')
            out += QLatin1Char(e == 'b' ? '\b' : e == 'f' ? '\f' : e == 'n' ? '\n' : e == 'r' ? '\r' : '\t');
        else
            out += QLatin1Char(e);
        run = next;
        i = next - 1;
    }
    return out + QString::fromUtf8(text + run, end - run);
}

} // namespace

bool is_secret_name(const QString& name)
{
    QString folded = name.toLower();
    folded.remove(QLatin1Char('_'));
    folded.remove(QLatin1Char('-'));
    // A plural names a list of secrets.
    if (folded.endsWith(QLatin1Char('s')))
        folded.chop(1);
    for (const char* suffix : {"password", "sessionid", "token", "secret"}) {
        if (folded.endsWith(QLatin1String(suffix)))
            return true;
    }
    return false;
}

form_items hidden_items(form_items items, bool hide_message)
{
    for (auto& item : items) {
        if (is_secret_name(item.first) || (hide_message && item.first == QLatin1String("message")))
            item.second = hidden;
    }
    return items;
}

QString hidden_body(const QByteArray& body)
{
    int shown = std::min(body.size(), max_logged_body_bytes);
    if (shown < body.size()) {
        // Not into a letter: back over the UTF-8 continuation bytes the bound split.
        while (shown > 0 && (static_cast<uchar>(body.at(shown)) & 0xC0) == 0x80)
            --shown;
    }
    const char* text = body.constData();

    // Every unescaped quote followed by ":" closes a member name, which began at
    // the unescaped quote before it. In JSON text this finds each member exactly,
    // whatever the nesting; in other text it finds what looks like one, and no
    // quote that is out of pairs makes it lose its way.
    QByteArray out;
    out.reserve(shown + 64);
    int copied = 0;
    int last_quote = -1;
    int i = 0;
    while (i < shown) {
        const char c = text[i];
        if (c == '\\') {
            i += 2;
            continue;
        }
        if (c != '"') {
            ++i;
            continue;
        }
        if (last_quote >= 0) {
            const int colon = skip_spaces(text, i + 1, shown);
            if (colon < shown && text[colon] == ':' && is_secret_name(string_text(text, last_quote + 1, i))) {
                const int value = skip_spaces(text, colon + 1, shown);
                out.append(text + copied, value - copied);
                out.append("\"hidden\"");
                i = copied = value_end(text, value, shown);
                last_quote = -1;
                continue;
            }
        }
        last_quote = i;
        ++i;
    }
    out.append(text + copied, shown - copied);

    QString result = QString::fromUtf8(out);
    if (shown < body.size())
        result += QStringLiteral(" \u2026 [%1 bytes in all]").arg(body.size());
    return result;
}

} // namespace api
