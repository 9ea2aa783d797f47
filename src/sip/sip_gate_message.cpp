// The gate's judgement of a datagram: whether it is exactly one whole message, whether
// its fields are within the bounds the library's parser handles, and whether its body
// is an SDP offer the library reads safely.
#include "sip/sip_gate.h"

#include <QtCore/QList>

#include <belle-sip/belle-sip.h>

#include <cstring>
#include <string>

namespace db::sip {

namespace {

// The full lower-case name of a header ("v" is "via").
QByteArray full_name(const QByteArray& name)
{
    const QByteArray lower = name.trimmed().toLower();
    static const QList<QPair<QByteArray, QByteArray>> compact{
        {"v", "via"},          {"f", "from"},         {"t", "to"},        {"i", "call-id"},
        {"m", "contact"},      {"l", "content-length"}, {"c", "content-type"}, {"e", "content-encoding"},
        {"r", "refer-to"},     {"b", "referred-by"},  {"o", "event"},     {"k", "supported"},
        {"s", "subject"},      {"u", "allow-events"}, {"x", "session-expires"}, {"a", "accept-contact"},
        {"j", "reject-contact"}, {"d", "request-disposition"}, {"y", "identity"}, {"n", "identity-info"},
    };
    for (const auto& entry : compact) {
        if (entry.first == lower)
            return entry.second;
    }
    return lower;
}

// A header name: token characters, then perhaps blanks before the colon.
bool is_token(const QByteArray& name)
{
    int end = name.size();
    while (end > 0 && (name.at(end - 1) == ' ' || name.at(end - 1) == '\t'))
        --end;
    if (end == 0)
        return false;
    for (int i = 0; i < end; ++i) {
        const char c = name.at(i);
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && !std::strchr("-.!%*_+`'~", c))
            return false;
    }
    return true;
}

// Headers whose entries the library parses one by one.
bool listed(const QByteArray& name)
{
    return name == "via" || name == "contact" || name == "route" || name == "record-route";
}

struct header {
    QByteArray name;   // full, lower case
    QByteArray value;  // with its folded lines, trimmed
    int length = 0;    // bytes of the header with its folded lines and their CRLFs
};

// A datagram read as one message; `whole` false when it is not exactly one.
struct message {
    bool whole = false;
    QString why;  // why it is not whole
    QByteArray start;
    QList<header> headers;
    QByteArray body;
};

// The entries of a list header's value: split at commas outside quotes and angle
// brackets.
QList<QByteArray> entries_of(const QByteArray& value)
{
    QList<QByteArray> out;
    bool quoted = false;
    bool bracket = false;
    int from = 0;
    for (int i = 0; i < value.size(); ++i) {
        const char c = value.at(i);
        if (quoted) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '<') {
            bracket = true;
        } else if (c == '>') {
            bracket = false;
        } else if (c == ',' && !bracket) {
            out.append(value.mid(from, i - from));
            from = i + 1;
        }
    }
    out.append(value.mid(from));
    return out;
}

// Reads the datagram as a message: a start line, header lines, the blank line, the
// body; every line of the head ended by CRLF and by nothing else.
message read_message(const QByteArray& datagram)
{
    message out;
    const int end = datagram.indexOf("\r\n\r\n");
    if (end < 0) {
        out.why = QStringLiteral("no end of its head (a part of a message)");
        return out;
    }
    const int head_size = end + 2;
    for (int i = 0; i < head_size; ++i) {
        const char c = datagram.at(i);
        if (c == '\0') {
            out.why = QStringLiteral("a NUL byte in its head");
            return out;
        }
        if ((c == '\r' && datagram.at(i + 1) != '\n') || (c == '\n' && (i == 0 || datagram.at(i - 1) != '\r'))) {
            out.why = QStringLiteral("a bare %1 in its head at byte %2").arg(c == '\r' ? "CR" : "LF").arg(i);
            return out;
        }
    }
    // Every line of the head ends with CRLF: after the last LF nothing is left.
    QList<QByteArray> lines = datagram.left(head_size).split('\n');
    lines.removeLast();
    out.start = lines.first();
    out.start.chop(1);  // the CR of a CRLF
    if (lines.first().isEmpty() || !lines.first().endsWith('\r')) {
        // The head starts with a blank line: no start line.
        out.why = QStringLiteral("no start line");
        return out;
    }
    for (int i = 1; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        line.chop(1);
        if (line.startsWith(' ') || line.startsWith('\t')) {
            if (out.headers.isEmpty()) {
                out.why = QStringLiteral("a folded line without a header");
                return out;
            }
            out.headers.last().value += ' ' + line.trimmed();
            out.headers.last().length += line.size() + 2;
            continue;
        }
        const int colon = line.indexOf(':');
        if (colon <= 0 || !is_token(line.left(colon))) {
            out.why = QStringLiteral("a header line without a name");
            return out;
        }
        out.headers.append({full_name(line.left(colon)), line.mid(colon + 1).trimmed(), int(line.size()) + 2});
    }
    out.body = datagram.mid(end + 4);
    QList<QByteArray> lengths;
    for (const header& h : qAsConst(out.headers)) {
        if (h.name == "content-length")
            lengths.append(h.value);
    }
    if (lengths.size() > 1) {
        out.why = QStringLiteral("%1 Content-Length headers").arg(lengths.size());
        return out;
    }
    if (lengths.isEmpty()) {
        if (!out.body.isEmpty()) {
            out.why = QStringLiteral("a body of %1 bytes without a Content-Length").arg(out.body.size());
            return out;
        }
    } else {
        const QByteArray& text = lengths.first();
        bool digits = !text.isEmpty() && text.size() <= 9;
        for (const char c : text)
            digits = digits && c >= '0' && c <= '9';
        if (!digits || text.toInt() != out.body.size()) {
            out.why = QStringLiteral("a body of %1 bytes where its Content-Length says %2")
                          .arg(out.body.size())
                          .arg(QString::fromLatin1(text.left(16)));
            return out;
        }
    }
    out.whole = true;
    return out;
}

bool is_answer(const QByteArray& start)
{
    if (!start.startsWith("SIP/2.0 ") || start.size() < 11)
        return false;
    for (int i = 8; i < 11; ++i) {
        if (start.at(i) < '0' || start.at(i) > '9')
            return false;
    }
    return start.size() == 11 || start.at(11) == ' ';
}

QByteArray header_value(const message& m, const QByteArray& name)
{
    for (const header& h : m.headers) {
        if (h.name == name)
            return h.value;
    }
    return QByteArray();
}

int header_count(const message& m, const QByteArray& name)
{
    int n = 0;
    for (const header& h : m.headers)
        n += h.name == name ? 1 : 0;
    return n;
}

// The longest field of a message's head: a header, or an entry of a list header.
int longest_field(const message& m, QByteArray* which)
{
    int longest = 0;
    for (const header& h : m.headers) {
        int length = h.length;
        if (listed(h.name)) {
            length = 0;
            for (const QByteArray& entry : entries_of(h.value))
                length = qMax(length, int(entry.size()));
        }
        if (length > longest) {
            longest = length;
            *which = h.name;
        }
    }
    return longest;
}

// The longest line of a body (a line ends at a line feed).
int longest_body_line(const QByteArray& body)
{
    int longest = 0;
    int line = 0;
    for (const char c : body) {
        ++line;
        longest = qMax(longest, line);
        if (c == '\n')
            line = 0;
    }
    return longest;
}

// Why an SDP body is not one the library reads safely; empty when it is.
QString sdp_fault(const QByteArray& sdp)
{
    if (!sdp.endsWith("\r\n"))
        return QStringLiteral("an SDP whose last line has no CRLF");
    QList<QByteArray> lines = sdp.split('\n');
    lines.removeLast();  // after the last LF
    int origins = 0;
    int names = 0;
    int times = 0;
    int audio = 0;
    bool session_connection = false;
    bool in_media = false;
    bool media_connection = true;  // every media section so far has its c=
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (!line.endsWith('\r'))
            return QStringLiteral("a bare LF in the SDP");
        line.chop(1);
        if (line.size() < 2 || line.at(0) < 'a' || line.at(0) > 'z' || line.at(1) != '=')
            return QStringLiteral("an SDP line that is no type=value");
        for (const char c : line) {
            if ((c >= 0 && c < 0x20 && c != '\t') || c == 0x7f)
                return QStringLiteral("a control character in the SDP");
        }
        const char type = line.at(0);
        const QByteArray value = line.mid(2);
        if (i == 0 && line != "v=0")
            return QStringLiteral("an SDP that does not start with v=0");
        if (type == 'm') {
            if (in_media && !session_connection && !media_connection)
                return QStringLiteral("an SDP media line without c=");
            in_media = true;
            media_connection = false;
            const QList<QByteArray> parts = value.split(' ');
            if (parts.size() < 4 || parts.contains(QByteArray()))
                return QStringLiteral("an SDP m= line of %1 fields").arg(parts.size());
            audio += parts.first() == "audio" ? 1 : 0;
        } else if (type == 'c') {
            if (value.split(' ').size() != 3)
                return QStringLiteral("an SDP c= line that is not network type, address type and address");
            if (in_media)
                media_connection = true;
            else
                session_connection = true;
        } else if (!in_media && type == 'o') {
            ++origins;
            if (value.split(' ').size() != 6)
                return QStringLiteral("an SDP o= line of other than 6 fields");
        } else if (!in_media && type == 's') {
            ++names;
        } else if (!in_media && type == 't') {
            ++times;
        } else if (type == 'a') {
            const QByteArray name = value.left(value.indexOf(':')).toLower();
            if (name == "acap" || name == "tcap" || name == "pcfg" || name == "acfg")
                return QStringLiteral("the SDP capability attribute a=%1").arg(QString::fromLatin1(name));
        }
    }
    if (in_media && !session_connection && !media_connection)
        return QStringLiteral("an SDP media line without c=");
    if (origins != 1)
        return QStringLiteral("an SDP with %1 o= lines").arg(origins);
    if (names != 1)
        return QStringLiteral("an SDP with %1 s= lines").arg(names);
    if (times < 1)
        return QStringLiteral("an SDP without t=");
    if (!session_connection && !in_media)
        return QStringLiteral("an SDP without c=");
    if (audio < 1)
        return QStringLiteral("an SDP without m=audio");
    return QString();
}

// The transport of a Via value's first entry ("SIP/2.0/UDP host" gives "UDP"), in
// upper case; empty when it names none.
QByteArray transport_of(const QByteArray& via)
{
    QByteArray protocol;
    for (const char c : entries_of(via).first().trimmed()) {
        if (c == ' ' || c == '\t') {
            // Space may stand around the slashes only.
            if (!protocol.endsWith('/') && protocol.count('/') >= 2)
                break;
            continue;
        }
        protocol += c;
    }
    const QList<QByteArray> parts = protocol.toUpper().split('/');
    if (parts.size() != 3 || parts.at(0) != "SIP" || parts.at(1) != "2.0")
        return QByteArray();
    return parts.at(2);
}

// Why the library's own parser reads a whole message's head otherwise than the gate
// does; empty when it reads it alike. A head it cannot parse (it may give back a message
// without the headers it failed on) would leave its channel without the Content-Length,
// and the channel would keep the body to join it to the source's next datagram.
QString parse_fault(const QByteArray& datagram, int body_size)
{
    const int end = datagram.indexOf("\r\n\r\n");
    const std::string head(datagram.constData(), static_cast<size_t>(end + 4));
    belle_sip_message_t* parsed = belle_sip_message_parse(head.c_str());
    if (!parsed)
        return QStringLiteral("its head does not parse");
    belle_sip_object_ref(parsed);
    QString fault;
    auto* size = belle_sip_message_get_header_by_type(parsed, belle_sip_header_content_length_t);
    if (!size) {
        if (body_size > 0)
            fault = QStringLiteral("its head does not parse (no Content-Length read, a body of %1 bytes)").arg(body_size);
    } else if (belle_sip_header_content_length_get_content_length(size) != static_cast<size_t>(body_size)) {
        fault = QStringLiteral("its head does not parse (a Content-Length of %1 read, a body of %2 bytes)")
                    .arg(qulonglong(belle_sip_header_content_length_get_content_length(size)))
                    .arg(body_size);
    }
    belle_sip_object_unref(parsed);
    return fault;
}

gate::judgement refused(gate::verdict found, const QString& why)
{
    return {found, why};
}

} // namespace

int gate::longest_line(const QByteArray& datagram)
{
    const message m = read_message(datagram);
    QByteArray which;
    int head = 0;
    if (!m.headers.isEmpty() || !m.start.isEmpty())
        head = qMax(int(m.start.size()) + 2, longest_field(m, &which));
    return qMax(head, longest_body_line(m.whole ? m.body : datagram));
}

QByteArray gate::with_handled_media(const QByteArray& datagram)
{
    const int end = datagram.indexOf("\r\n\r\n");
    if (end < 0)
        return QByteArray();
    QList<QByteArray> lines = datagram.mid(end + 4).split('\n');
    bool changed = false;
    for (QByteArray& line : lines) {
        if (!line.startsWith("m="))
            continue;
        QList<QByteArray> parts = line.mid(2).split(' ');
        if (parts.size() < 4 || parts.at(0) == "audio" || parts.at(0) == "video" || parts.at(1) == "0")
            continue;
        parts[1] = "0";
        line = "m=" + parts.join(' ');
        changed = true;
    }
    if (!changed)
        return QByteArray();
    const QByteArray body = lines.join('\n');
    QList<QByteArray> head = datagram.left(end).split('\n');
    for (QByteArray& line : head) {
        const int colon = line.indexOf(':');
        if (colon > 0 && full_name(line.left(colon)) == "content-length")
            line = "Content-Length: " + QByteArray::number(body.size()) + (line.endsWith('\r') ? "\r" : "");
    }
    return head.join('\n') + "\r\n\r\n" + body;
}

int gate::status_of(verdict found, QByteArray* reason)
{
    switch (found) {
    case verdict::forbidden:
    case verdict::long_caller: *reason = "Forbidden"; return 403;
    case verdict::too_large: *reason = "Message Too Large"; return 513;
    case verdict::bad_header:
    case verdict::bad_transport: *reason = "Bad Request"; return 400;
    case verdict::bad_type: *reason = "Unsupported Media Type"; return 415;
    case verdict::bad_offer: *reason = "Not Acceptable Here"; return 488;
    case verdict::pass:
    case verdict::drop: break;
    }
    reason->clear();
    return 0;
}

gate::judgement gate::judge_message(const QByteArray& datagram, bool from_server)
{
    // Keep-alives (RFC 5626): a ping and a pong.
    if (from_server && (datagram == "\r\n\r\n" || datagram == "\r\n"))
        return {};
    // The method as the answer and the journal line name it.
    QByteArray method;
    QByteArray caller;
    describe(datagram, &method, &caller);
    const bool answerable = !method.isEmpty() && method != "ACK";
    const auto refuse = [answerable](verdict found, const QString& why) {
        return refused(answerable ? found : verdict::drop, why);
    };
    if (!from_server)
        return refuse(verdict::forbidden, QString());
    if (datagram.size() > max_datagram)
        return refuse(verdict::too_large, QStringLiteral("%1 bytes, over %2").arg(datagram.size()).arg(max_datagram));
    const message m = read_message(datagram);
    if (!m.whole)
        return refuse(verdict::bad_header, QStringLiteral("not one whole message: %1").arg(m.why));
    if (method.isEmpty() && !is_answer(m.start))
        return refused(verdict::drop, QStringLiteral("no SIP start line"));
    if (!method.isEmpty()) {
        if (user_part(header_value(m, "contact")).size() > max_caller_length
            || user_part(header_value(m, "from")).size() > max_caller_length)
            return refuse(verdict::long_caller, QStringLiteral("a caller id over %1 characters").arg(max_caller_length));
    }
    QByteArray which;
    const int field = qMax(int(m.start.size()) + 2, longest_field(m, &which));
    if (field > max_line) {
        return refuse(verdict::bad_header, QStringLiteral("a field of %1 bytes (%2), over %3")
                                               .arg(field)
                                               .arg(QString::fromLatin1(which.isEmpty() ? "start line" : which))
                                               .arg(max_line));
    }
    if (!method.isEmpty()) {
        const QByteArray transport = transport_of(header_value(m, "via"));
        if (transport != "UDP")
            return refuse(verdict::bad_transport,
                          QStringLiteral("a Via over %1, which the client does not answer on")
                              .arg(transport.isEmpty() ? QStringLiteral("no transport")
                                                       : QString::fromLatin1(transport.left(16))));
    }
    const int types = header_count(m, "content-type");
    const QByteArray type = header_value(m, "content-type").toLower();
    if (types > 1 || header_count(m, "content-encoding") > 0 || (types == 1 && type != "application/sdp")
        || (!m.body.isEmpty() && types == 0)) {
        return refuse(verdict::bad_type, QStringLiteral("a body of type \"%1\" (%2 Content-Type headers), not one "
                                                        "application/sdp")
                                             .arg(QString::fromLatin1(type.left(48)))
                                             .arg(types));
    }
    if (!m.body.isEmpty()) {
        const int longest = longest_body_line(m.body);
        if (longest > max_line)
            return refuse(verdict::bad_header, QStringLiteral("a body line of %1 bytes, over %2").arg(longest).arg(max_line));
        const QString fault = sdp_fault(m.body);
        if (!fault.isEmpty())
            return refuse(verdict::bad_offer, fault);
    }
    const QString unread = parse_fault(datagram, int(m.body.size()));
    if (!unread.isEmpty())
        return refuse(verdict::bad_header, unread);
    return {};
}

} // namespace db::sip
