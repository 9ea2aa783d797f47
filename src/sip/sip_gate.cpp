#include "sip/sip_gate.h"

#include "sip/sip_module_log.h"

#include <QtCore/QDir>

#include <arpa/inet.h>
#include <linux/filter.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace db::sip {

namespace {

// Datagrams looked at per round at most: a flood faster than that holds the library
// back a round rather than the SIP thread for good.
constexpr int max_screened_per_serve = 1024;
// The largest UDP payload.
constexpr int largest_datagram = 65536;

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

// The method of the datagram's request line.
QByteArray request_method(const QByteArray& datagram)
{
    int end = datagram.indexOf('\n');
    if (end < 0)
        end = datagram.size();
    QByteArray start = datagram.left(end);
    if (start.endsWith('\r'))
        start.chop(1);
    return method_of(start);
}

QByteArray first(const head& h, const QByteArray& name)
{
    for (const auto& header : h.headers) {
        if (header.first == name)
            return header.second;
    }
    return QByteArray();
}

// The user part of the first SIP URI of a header value.
QByteArray user_of(const QByteArray& value)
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

QString ip_text(quint32 address)
{
    in_addr in{};
    in.s_addr = htonl(address);
    char ip[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &in, ip, sizeof ip);
    return QString::fromLatin1(ip);
}

QString address_text(const sockaddr_in& address)
{
    return QStringLiteral("%1:%2").arg(ip_text(ntohl(address.sin_addr.s_addr))).arg(ntohs(address.sin_port));
}

ino_t inode_of(int fd)
{
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode) ? status.st_ino : 0;
}

// The process's IPv4 UDP socket bound to that port; -1 when none.
int socket_of_port(int port)
{
    const QStringList entries = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
    for (const QString& entry : entries) {
        bool number = false;
        const int fd = entry.toInt(&number);
        if (!number)
            continue;
        int type = 0;
        socklen_t type_size = sizeof type;
        sockaddr_in bound{};
        socklen_t bound_size = sizeof bound;
        if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &type_size) != 0 || type != SOCK_DGRAM)
            continue;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &bound_size) != 0 || bound.sin_family != AF_INET)
            continue;
        if (ntohs(bound.sin_port) == port)
            return fd;
    }
    return -1;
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

int gate::longest_line(const QByteArray& datagram)
{
    int end_of_head = datagram.indexOf("\r\n\r\n");
    end_of_head = end_of_head < 0 ? datagram.size() : end_of_head + 2;
    int longest = 0;
    int line = 0;     // bytes of the line so far
    int header = 0;   // bytes of the header so far, with its folded lines
    bool line_start = true;
    for (int i = 0; i < datagram.size(); ++i) {
        const char c = datagram.at(i);
        if (line_start) {
            line_start = false;
            const bool folded = i > 0 && i < end_of_head && (c == ' ' || c == '\t');
            if (!folded)
                header = 0;
        }
        ++line;
        ++header;
        longest = qMax(longest, i < end_of_head ? header : line);
        if (c == '\n') {
            line = 0;
            line_start = true;
        }
    }
    return longest;
}

gate::verdict gate::judge(const QByteArray& datagram, bool from_server)
{
    const QByteArray method = request_method(datagram);
    const bool answerable = !method.isEmpty() && method != "ACK";
    if (!from_server)
        return answerable ? verdict::forbidden : verdict::drop;
    if (datagram.size() > max_datagram)
        return answerable ? verdict::too_large : verdict::drop;
    if (answerable) {
        const head h = read_head(datagram);
        if (user_of(first(h, "contact")).size() > max_caller_length || user_of(first(h, "from")).size() > max_caller_length)
            return verdict::long_caller;
    }
    if (longest_line(datagram) > max_line)
        return answerable ? verdict::bad_header : verdict::drop;
    return verdict::pass;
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
    *caller = method->isEmpty() ? QByteArray() : user_of(first(h, "from"));
    if (caller->size() > logged_caller_length)
        *caller = caller->left(logged_caller_length) + "...";
}

bool gate::filter(int fd, bool shut_all) const
{
    // Classic BPF on a UDP socket reads from the UDP header (the length it sees holds
    // its 8 bytes); the IP header lies before it, at SKF_NET_OFF.
    std::vector<sock_filter> code;
    if (shut_all) {
        code.push_back(BPF_STMT(BPF_RET | BPF_K, 0));
    } else {
        const int count = servers.size();
        code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<__u32>(SKF_NET_OFF + 12)));
        // A server's address jumps to the last instruction: the datagram whole.
        for (int i = 0; i < count; ++i)
            code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, servers.at(i), static_cast<__u8>(count + 2 - i), 0));
        code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_LEN, 0));
        code.push_back(BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, max_datagram + 8, 0, 1));
        code.push_back(BPF_STMT(BPF_RET | BPF_K, 0));
        code.push_back(BPF_STMT(BPF_RET | BPF_K, 0xffffffff));
    }
    sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
    if (::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0)
        return false;
    // ICMP errors are not queued for reading either.
    const int off = 0;
    ::setsockopt(fd, IPPROTO_IP, IP_RECVERR, &off, sizeof off);
    return true;
}

bool gate::same_socket() const
{
    return sip_socket >= 0 && inode_of(sip_socket) == sip_inode;
}

bool gate::keep_on(int port)
{
    if (same_socket())
        return true;
    sip_socket = -1;
    const int found = port > 0 ? socket_of_port(port) : -1;
    if (found < 0) {
        // Nothing the library could read.
        if (!missing_logged)
            module_log(QStringLiteral("sip. the SIP socket of port %1 is not found").arg(port));
        missing_logged = true;
        return true;
    }
    missing_logged = false;
    if (!filter(found, false)) {
        module_log(QStringLiteral("sip. the SIP socket of port %1 takes no filter: %2; the SIP library reads nothing")
                       .arg(port)
                       .arg(qt_error_string(errno)));
        return false;
    }
    sip_socket = found;
    sip_inode = inode_of(found);
    if (gated_once)
        module_log(QStringLiteral("sip. the SIP library opened its socket of port %1 anew: the gate is on it again")
                       .arg(port));
    gated_once = true;
    return true;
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

void gate::shut()
{
    if (!same_socket())
        return;
    filter(sip_socket, true);
    char sink = 0;
    while (::recv(sip_socket, &sink, 1, MSG_DONTWAIT) >= 0) {
    }
}

void gate::open()
{
    if (same_socket()) {
        const int unused = 0;
        ::setsockopt(sip_socket, SOL_SOCKET, SO_DETACH_FILTER, &unused, sizeof unused);
    }
    sip_socket = -1;
    sip_inode = 0;
}

void gate::log_refusal(const QString& line)
{
    if (logged_in_window < logged_refusals_per_window) {
        ++logged_in_window;
        module_log(line);
    } else {
        ++unlogged_in_window;
    }
}

bool gate::screen(int port)
{
    if (!keep_on(port))
        return false;
    if (++serves_in_window >= serves_per_log_window) {
        if (unlogged_in_window > 0)
            module_log(QStringLiteral("sip. refused %1 more requests").arg(unlogged_in_window));
        serves_in_window = logged_in_window = unlogged_in_window = 0;
    }
    if (sip_socket < 0)
        return true;
    if (buffer.empty())
        buffer.resize(largest_datagram);
    int answered = 0;
    int errors = 0;
    for (int looked = 0; looked < max_screened_per_serve; ++looked) {
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t got = ::recvfrom(sip_socket, buffer.data(), buffer.size(), MSG_PEEK | MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&from), &size);
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return true;
            // A pending error of the socket is told once and cleared: look again.
            if (++errors > 2)
                return false;
            continue;
        }
        const QByteArray datagram = QByteArray::fromRawData(buffer.data(), static_cast<int>(got));
        const bool from_server = servers.contains(ntohl(from.sin_addr.s_addr));
        const verdict found = judge(datagram, from_server);
        if (found == verdict::pass)
            return true;
        // Taken out; the bytes stay in the buffer, which only the peek fills.
        char sink = 0;
        ::recv(sip_socket, &sink, 1, MSG_DONTWAIT);
        if (found == verdict::drop || answered >= max_refusals_per_serve)
            continue;
        int status = 403;
        QByteArray reason = "Forbidden";
        QString why = QStringLiteral("not the SIP server %1").arg(has_server() ? server_address() : QStringLiteral("(none yet)"));
        if (found == verdict::long_caller) {
            why = QStringLiteral("a caller id over %1 characters").arg(max_caller_length);
        } else if (found == verdict::too_large) {
            status = 513;
            reason = "Message Too Large";
            why = QStringLiteral("%1 bytes, over %2").arg(datagram.size()).arg(max_datagram);
        } else if (found == verdict::bad_header) {
            status = 400;
            reason = "Bad Request";
            why = QStringLiteral("a line of %1 bytes, over %2").arg(longest_line(datagram)).arg(max_line);
        }
        const QByteArray answer = refusal(datagram, status, reason);
        if (answer.isEmpty())
            continue;
        ::sendto(sip_socket, answer.constData(), static_cast<size_t>(answer.size()), 0,
                 reinterpret_cast<sockaddr*>(&from), size);
        ++answered;
        QByteArray method;
        QByteArray caller;
        describe(datagram, &method, &caller);
        log_refusal(QStringLiteral("sip. refused %1 from %2 with %3, %4: caller %5")
                        .arg(QString::fromLatin1(method), address_text(from))
                        .arg(status)
                        .arg(why, QString::fromUtf8(caller)));
    }
    return false;
}

} // namespace db::sip
