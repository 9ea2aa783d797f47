#include "sip/sip_gate.h"

#include "sip/sip_module_log.h"

#include <QtCore/QDir>
#include <QtCore/QList>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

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

QByteArray method_of(const head& h)
{
    const QList<QByteArray> parts = h.start.split(' ');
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

QString address_text(const sockaddr_in& address)
{
    char ip[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, ip, sizeof ip);
    return QStringLiteral("%1:%2").arg(QString::fromLatin1(ip)).arg(ntohs(address.sin_port));
}

// The process's IPv4 UDP socket bound to that port, other than `except`; -1 when none.
int socket_of_port(int port, int except)
{
    const QStringList entries = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
    for (const QString& entry : entries) {
        bool number = false;
        const int fd = entry.toInt(&number);
        if (!number || fd == except)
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

bool resolve(const QString& host, in_addr* address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found) != 0 || !found)
        return false;
    *address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return true;
}

// A socket filter that drops datagrams over max_datagram bytes of payload (the
// length the filter sees holds the 8 bytes of the UDP header).
bool limit_size(int fd)
{
    static sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_LEN, 0),
        BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, gate::max_datagram + 8, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 0),
        BPF_STMT(BPF_RET | BPF_K, 0xffffffff),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    return ::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0;
}

} // namespace

gate::~gate()
{
    open();
}

QByteArray gate::refusal(const QByteArray& datagram, int status, const QByteArray& reason)
{
    const head h = read_head(datagram);
    const QByteArray method = method_of(h);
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
    *method = method_of(h);
    *caller = method->isEmpty() ? QByteArray() : user_of(first(h, "from"));
    if (caller->size() > logged_caller_length)
        *caller = caller->left(logged_caller_length) + "...";
}

bool gate::close_to(int port, const QString& host)
{
    in_addr address{};
    if (!resolve(host, &address)) {
        module_log(QStringLiteral("sip. the SIP server %1 does not resolve: its socket takes any host's requests")
                       .arg(host));
        return false;
    }
    const int found = sip_socket >= 0 ? sip_socket : socket_of_port(port, side_socket);
    if (found < 0) {
        module_log(QStringLiteral("sip. the SIP socket of port %1 is not found: it takes any host's requests").arg(port));
        return false;
    }
    sip_socket = found;
    if (!limit_size(sip_socket))
        module_log(QStringLiteral("sip. the SIP socket takes datagrams of any size: %1").arg(qt_error_string(errno)));
    // Connected to the server's address with port 0: any port of that host, no other.
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr = address;
    peer.sin_port = 0;
    if (::connect(sip_socket, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
        module_log(QStringLiteral("sip. the SIP socket cannot be kept to %1: %2").arg(host, qt_error_string(errno)));
        return false;
    }
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    ::getsockname(sip_socket, reinterpret_cast<sockaddr*>(&bound), &size);
    char ip[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &bound.sin_addr, ip, sizeof ip);
    local = QString::fromLatin1(ip);
    ::inet_ntop(AF_INET, &address, ip, sizeof ip);
    server = QString::fromLatin1(ip);
    if (side_socket < 0) {
        side_socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int on = 1;
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        any.sin_port = htons(static_cast<uint16_t>(port));
        if (side_socket < 0 || ::setsockopt(side_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0
            || ::bind(side_socket, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
            // Other hosts' datagrams then find no socket and are dropped by the system.
            module_log(QStringLiteral("sip. other hosts' requests go unanswered: %1").arg(qt_error_string(errno)));
            if (side_socket >= 0)
                ::close(side_socket);
            side_socket = -1;
        }
    }
    return true;
}

void gate::open()
{
    if (side_socket >= 0) {
        ::close(side_socket);
        side_socket = -1;
    }
    if (sip_socket >= 0) {
        sockaddr unspecified{};
        unspecified.sa_family = AF_UNSPEC;
        ::connect(sip_socket, &unspecified, sizeof unspecified);
        sip_socket = -1;
    }
    local.clear();
    server.clear();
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

void gate::serve()
{
    if (side_socket < 0)
        return;
    if (++serves_in_window >= serves_per_log_window) {
        if (unlogged_in_window > 0)
            module_log(QStringLiteral("sip. refused %1 more requests of other hosts than the SIP server %2")
                           .arg(unlogged_in_window)
                           .arg(server));
        serves_in_window = logged_in_window = unlogged_in_window = 0;
    }
    std::vector<char> buffer(65536);
    for (int i = 0; i < max_refusals_per_serve; ++i) {
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t got = ::recvfrom(side_socket, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&from), &size);
        if (got < 0)
            return;
        const QByteArray datagram = QByteArray::fromRawData(buffer.data(), static_cast<int>(got));
        const QByteArray answer = refusal(datagram, 403, "Forbidden");
        if (answer.isEmpty())
            continue;
        ::sendto(side_socket, answer.constData(), static_cast<size_t>(answer.size()), 0,
                 reinterpret_cast<sockaddr*>(&from), size);
        QByteArray method;
        QByteArray caller;
        describe(datagram, &method, &caller);
        log_refusal(QStringLiteral("sip. refused %1 from %2, not the SIP server %3: caller %4")
                        .arg(QString::fromLatin1(method), address_text(from), server, QString::fromUtf8(caller)));
    }
}

} // namespace db::sip
