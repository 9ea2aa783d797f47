#include "sip/sip_gate.h"

#include "sip/sip_module_log.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace db::sip {

namespace {

// A header line's name in full ("v" is "via") and lower case.
QByteArray header_name(const QByteArray& name)
{
    const QByteArray lower = name.trimmed().toLower();
    if (lower == "v")
        return "via";
    if (lower == "f")
        return "from";
    if (lower == "t")
        return "to";
    if (lower == "i")
        return "call-id";
    if (lower == "m")
        return "contact";
    return lower;
}

struct head {
    QByteArray start;
    QList<QPair<QByteArray, QByteArray>> headers;  // full lower-case name, value
};

// The start line and the header lines up to the blank line (or the end).
head read_head(const QByteArray& datagram)
{
    head out;
    int end = datagram.indexOf("\r\n\r\n");
    if (end < 0)
        end = datagram.size();
    const QList<QByteArray> lines = datagram.left(end).split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        if (i == 0) {
            out.start = line;
            continue;
        }
        const int colon = line.indexOf(':');
        // Folded lines and lone carriage returns are left out: nothing of them goes
        // into an answer.
        if (colon <= 0 || line.startsWith(' ') || line.startsWith('\t') || line.contains('\r'))
            continue;
        out.headers.append({header_name(line.left(colon)), line.mid(colon + 1).trimmed()});
    }
    return out;
}

// The method of a request line; empty for anything else.
QByteArray method_of(const QByteArray& start)
{
    const QList<QByteArray> parts = start.split(' ');
    if (parts.size() != 3 || parts.at(2) != "SIP/2.0" || parts.at(0).isEmpty())
        return QByteArray();
    for (const char c : parts.at(0)) {
        if (c < 'A' || c > 'Z')
            return QByteArray();
    }
    return parts.at(0);
}

QByteArray first(const head& h, const QByteArray& name)
{
    for (const auto& header : h.headers) {
        if (header.first == name)
            return header.second;
    }
    return QByteArray();
}

QString ip_text(quint32 address)
{
    in_addr in{};
    in.s_addr = htonl(address);
    char ip[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &in, ip, sizeof ip);
    return QString::fromLatin1(ip);
}

// The IPv4 addresses of a name (host byte order), at most `most`.
QList<quint32> resolve_all(const QString& host, int most)
{
    QList<quint32> out;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found) != 0 || !found)
        return out;
    for (const addrinfo* at = found; at && out.size() < most; at = at->ai_next) {
        const quint32 address = ntohl(reinterpret_cast<const sockaddr_in*>(at->ai_addr)->sin_addr.s_addr);
        if (!out.contains(address))
            out.append(address);
    }
    ::freeaddrinfo(found);
    return out;
}

// The local address the system sends from to that address (a socket connected for
// the question alone); empty when there is no route.
QString local_towards(quint32 address)
{
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return QString();
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(address);
    peer.sin_port = htons(5060);
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    QString out;
    if (::connect(probe, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0
        && ::getsockname(probe, reinterpret_cast<sockaddr*>(&bound), &size) == 0)
        out = ip_text(ntohl(bound.sin_addr.s_addr));
    ::close(probe);
    return out;
}

} // namespace

QByteArray gate::user_part(const QByteArray& value)
{
    const int scheme = value.indexOf("sip:");
    if (scheme < 0)
        return QByteArray();
    const int from = scheme + 4;
    int at = from;
    while (at < value.size() && value.at(at) != '@' && value.at(at) != '>' && value.at(at) != ';')
        ++at;
    return at < value.size() && value.at(at) == '@' ? value.mid(from, at - from) : QByteArray();
}

gate::~gate()
{
    open();
}

QString gate::server_address() const
{
    QStringList out;
    for (const quint32 address : servers)
        out.append(ip_text(address));
    return out.join(QLatin1Char(','));
}

QByteArray gate::refusal(const QByteArray& datagram, int status, const QByteArray& reason)
{
    const head h = read_head(datagram);
    const QByteArray method = method_of(h.start);
    if (method.isEmpty() || method == "ACK")
        return QByteArray();
    QByteArray out = "SIP/2.0 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    bool any_via = false;
    for (const auto& header : h.headers) {
        if (header.first == "via") {
            out += "Via: " + header.second + "\r\n";
            any_via = true;
        }
    }
    const QByteArray call_id = first(h, "call-id");
    const QByteArray cseq = first(h, "cseq");
    if (!any_via || call_id.isEmpty() || cseq.isEmpty())
        return QByteArray();
    QByteArray to = first(h, "to");
    if (!to.toLower().contains(";tag="))
        to += ";tag=refused";
    out += "From: " + first(h, "from") + "\r\nTo: " + to + "\r\nCall-ID: " + call_id + "\r\nCSeq: " + cseq
           + "\r\nContent-Length: 0\r\n\r\n";
    return out;
}

void gate::describe(const QByteArray& datagram, QByteArray* method, QByteArray* caller)
{
    const head h = read_head(datagram);
    *method = method_of(h.start);
    *caller = method->isEmpty() ? QByteArray() : gate::user_part(first(h, "from"));
    if (caller->size() > logged_caller_length)
        *caller = caller->left(logged_caller_length) + "...";
}

bool gate::set_server(const QString& host)
{
    QList<quint32> found;
    if (resolver) {
        in_addr address{};
        if (::inet_pton(AF_INET, resolver(host).toLatin1().constData(), &address) == 1)
            found.append(ntohl(address.s_addr));
    } else {
        found = resolve_all(host, max_server_addresses);
    }
    servers = found;
    local = found.isEmpty() ? QString() : local_towards(found.first());
    if (same_socket() && !filter(sip_socket, false))
        module_log(QStringLiteral("sip. the SIP socket takes no filter: %1").arg(qt_error_string(errno)));
    return !found.isEmpty();
}

} // namespace db::sip
