// The gate's side of the socket: the filter in the system, the socket followed when
// the library opens it anew, and the library's own reads of it, which come here first.
#include "sip/sip_gate.h"

#include "sip/sip_module_log.h"

#include <QtCore/QDir>

#include <arpa/inet.h>
#include <elf.h>
#include <link.h>
#include <linux/filter.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace db::sip {

namespace {

// Datagrams looked at per read of the library at most: a flood faster than that
// gets the library nothing this read rather than holding the SIP thread for good.
constexpr int max_screened_per_read = 1024;
// The largest UDP payload.
constexpr int largest_datagram = 65536;

QString address_text(const sockaddr_in& address)
{
    char ip[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, ip, sizeof ip);
    return QStringLiteral("%1:%2").arg(QString::fromLatin1(ip)).arg(ntohs(address.sin_port));
}

ino_t inode_of(int fd)
{
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode) ? status.st_ino : 0;
}

// The local IPv4 port a socket is bound to; 0 for anything else.
int port_of(int fd)
{
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size) != 0 || bound.sin_family != AF_INET)
        return 0;
    return ntohs(bound.sin_port);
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
        if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &type_size) != 0 || type != SOCK_DGRAM)
            continue;
        if (port_of(fd) == port)
            return fd;
    }
    return -1;
}

// The gates on watch, by the local port of their socket.
std::mutex gates_guard;
QList<QPair<int, gate*>> gates_on_watch;

gate* gate_of_port(int port)
{
    if (port <= 0)
        return nullptr;
    const std::lock_guard<std::mutex> lock(gates_guard);
    for (const auto& entry : gates_on_watch) {
        if (entry.first == port)
            return entry.second;
    }
    return nullptr;
}

// What the SIP library calls where it reads a datagram of a socket: its UDP
// listening point looks at the next datagram (MSG_PEEK) and its channel then reads
// it, both through these imports.
ssize_t watched_recvfrom(int fd, void* buffer, size_t length, int flags, sockaddr* from, socklen_t* from_size)
{
    if (gate* watching = gate_of_port(port_of(fd)))
        return watching->library_read(fd, buffer, length, flags, from, from_size);
    return ::recvfrom(fd, buffer, length, flags, from, from_size);
}

// The imports of the library's reads that are made to call watched_recvfrom: every
// one of them must be found.
struct watched_import {
    const char* object;  // a part of the shared object's file name
    const char* symbol;
    int replaced;
};

#if defined(__x86_64__)
constexpr unsigned jump_slot = R_X86_64_JUMP_SLOT;
constexpr unsigned global_data = R_X86_64_GLOB_DAT;
#elif defined(__aarch64__)
constexpr unsigned jump_slot = R_AARCH64_JUMP_SLOT;
constexpr unsigned global_data = R_AARCH64_GLOB_DAT;
#endif

#if defined(__x86_64__) || defined(__aarch64__)
// Points the object's relocated slots of an import at the replacement: the slot
// lies in the object's read-only-after-relocation part, so its page is made
// writable for the change and read-only again.
int replace_import(dl_phdr_info* info, size_t, void* data)
{
    auto* wanted = static_cast<watched_import*>(data);
    if (!info->dlpi_name || !std::strstr(info->dlpi_name, wanted->object))
        return 0;
    const ElfW(Dyn)* dynamic = nullptr;
    ElfW(Addr) relro_start = 0;
    ElfW(Addr) relro_end = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type == PT_DYNAMIC)
            dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + header.p_vaddr);
        if (header.p_type == PT_GNU_RELRO) {
            relro_start = info->dlpi_addr + header.p_vaddr;
            relro_end = relro_start + header.p_memsz;
        }
    }
    if (!dynamic)
        return 0;
    // The loader has made most of these addresses absolute; an offset is still one.
    const auto absolute = [info](ElfW(Addr) value) { return value < info->dlpi_addr ? info->dlpi_addr + value : value; };
    const ElfW(Sym)* symbols = nullptr;
    const char* names = nullptr;
    const ElfW(Rela)* tables[2] = {nullptr, nullptr};
    size_t sizes[2] = {0, 0};
    for (const ElfW(Dyn)* entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
        switch (entry->d_tag) {
        case DT_SYMTAB: symbols = reinterpret_cast<const ElfW(Sym)*>(absolute(entry->d_un.d_ptr)); break;
        case DT_STRTAB: names = reinterpret_cast<const char*>(absolute(entry->d_un.d_ptr)); break;
        case DT_JMPREL: tables[0] = reinterpret_cast<const ElfW(Rela)*>(absolute(entry->d_un.d_ptr)); break;
        case DT_PLTRELSZ: sizes[0] = entry->d_un.d_val; break;
        case DT_RELA: tables[1] = reinterpret_cast<const ElfW(Rela)*>(absolute(entry->d_un.d_ptr)); break;
        case DT_RELASZ: sizes[1] = entry->d_un.d_val; break;
        default: break;
        }
    }
    if (!symbols || !names)
        return 0;
    const auto page_size = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    for (int t = 0; t < 2; ++t) {
        if (!tables[t])
            continue;
        for (size_t i = 0; i < sizes[t] / sizeof(ElfW(Rela)); ++i) {
            const ElfW(Rela)& relocation = tables[t][i];
            const auto type = static_cast<unsigned>(ELF64_R_TYPE(relocation.r_info));
            if (type != jump_slot && type != global_data)
                continue;
            const ElfW(Sym)& symbol = symbols[ELF64_R_SYM(relocation.r_info)];
            if (std::strcmp(names + symbol.st_name, wanted->symbol) != 0)
                continue;
            const ElfW(Addr) at = info->dlpi_addr + relocation.r_offset;
            void* page = reinterpret_cast<void*>(at & ~(page_size - 1));
            if (::mprotect(page, page_size, PROT_READ | PROT_WRITE) != 0)
                continue;
            *reinterpret_cast<void**>(at) = reinterpret_cast<void*>(&watched_recvfrom);
            if (at >= relro_start && at < relro_end)
                ::mprotect(page, page_size, PROT_READ);
            ++wanted->replaced;
        }
    }
    return 0;
}
#endif

// Makes the library's reads come to the gates, once per process; false (and the
// reason) when one of its imports was not found.
bool watch_library_reads(QString* missing)
{
    static std::once_flag once;
    static QString not_found;
    std::call_once(once, [] {
#if defined(__x86_64__) || defined(__aarch64__)
        watched_import imports[] = {
            {"libbellesip.so", "recvfrom", 0},        // the listening point's look
            {"libbellesip.so", "bctbx_recvfrom", 0},  // the channel's read
            {"libbctoolbox.so", "recvfrom", 0},       // bctbx_recvfrom of any caller
        };
        for (watched_import& import : imports) {
            ::dl_iterate_phdr(&replace_import, &import);
            if (import.replaced == 0)
                not_found += QStringLiteral(" %1 of %2").arg(QLatin1String(import.symbol), QLatin1String(import.object));
        }
#else
        not_found = QStringLiteral(" (this processor's relocations are not known)");
#endif
    });
    *missing = not_found;
    return not_found.isEmpty();
}

} // namespace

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

bool gate::adopt(int fd, int port)
{
    if (!filter(fd, false)) {
        module_log(QStringLiteral("sip. the SIP socket of port %1 takes no filter: %2; the SIP library reads nothing")
                       .arg(port)
                       .arg(qt_error_string(errno)));
        return false;
    }
    sip_socket = fd;
    sip_inode = inode_of(fd);
    if (gated_once)
        module_log(QStringLiteral("sip. the SIP library opened its socket of port %1 anew: the gate is on it again")
                       .arg(port));
    gated_once = true;
    return true;
}

void gate::watch(int port)
{
    if (port == watched_port)
        return;
    const std::lock_guard<std::mutex> lock(gates_guard);
    for (int i = gates_on_watch.size() - 1; i >= 0; --i) {
        if (gates_on_watch.at(i).second == this || gates_on_watch.at(i).first == port)
            gates_on_watch.removeAt(i);
    }
    if (port > 0)
        gates_on_watch.append({port, this});
    watched_port = port;
}

bool gate::keep(int port)
{
    // Without the library's reads coming here first nothing of the socket is let to
    // it: no round runs.
    QString missing;
    if (!watch_library_reads(&missing)) {
        if (!reads_unwatched_logged)
            module_log(QStringLiteral("sip. the SIP library's reads cannot be watched (not found:%1): it runs no "
                                      "round and reads nothing")
                           .arg(missing));
        reads_unwatched_logged = true;
        return false;
    }
    if (++serves_in_window >= serves_per_log_window) {
        if (unlogged_in_window > 0)
            module_log(QStringLiteral("sip. refused %1 more requests").arg(unlogged_in_window));
        serves_in_window = logged_in_window = unlogged_in_window = 0;
    }
    watch(port);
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
    return adopt(found, port);
}

ssize_t gate::library_read(int fd, void* into, size_t length, int flags, sockaddr* from, socklen_t* from_size)
{
    // A socket of the port the library opened anew since the last round is gated
    // before anything of it is read.
    if (fd != sip_socket || !same_socket()) {
        if (!adopt(fd, watched_port)) {
            errno = EAGAIN;
            return -1;
        }
    }
    if (buffer.empty())
        buffer.resize(largest_datagram);
    const bool peek = (flags & MSG_PEEK) != 0;
    if (quiet_socket == fd) {
        if (!peek)
            quiet_socket = -1;
        return quiet(into, length, from, from_size);
    }
    bool refused_any = false;
    int answered = 0;
    for (int looked = 0; looked < max_screened_per_read; ++looked) {
        sockaddr_in source{};
        socklen_t size = sizeof source;
        const ssize_t got = ::recvfrom(fd, buffer.data(), buffer.size(), MSG_PEEK | MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&source), &size);
        if (got < 0) {
            if (refused_any && peek && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            return got;
        }
        const QByteArray datagram = QByteArray::fromRawData(buffer.data(), static_cast<int>(got));
        const bool from_server = servers.contains(ntohl(source.sin_addr.s_addr));
        const judgement found = judge_message(datagram, from_server);
        if (found.found == verdict::pass) {
            const QByteArray handed = with_handled_media(datagram);
            if (!handed.isEmpty())
                return hand(fd, handed, datagram, source, peek, into, length, from, from_size);
            // The datagram just looked at is the one read: only this thread reads the
            // socket, and what arrives meanwhile queues behind it.
            const ssize_t read = ::recvfrom(fd, into, length, flags, from, from_size);
            if (read >= 0) {
                last_server = source;
                has_last_server = true;
            }
            return read;
        }
        // Taken out; the bytes stay in the buffer, which only the look fills.
        refused_any = true;
        char sink = 0;
        ::recv(fd, &sink, 1, MSG_DONTWAIT);
        if (found.found == verdict::drop)
            log_drop(datagram, source, found);
        else if (answered < max_refusals_per_serve && answer(fd, datagram, source, found))
            ++answered;
    }
    if (!peek) {
        errno = EAGAIN;
        return -1;
    }
    // The library took the socket for readable and looks at what came: an error there
    // would make it open its socket anew, and a read of its channel that then finds
    // nothing puts the channel in error. It finds a keep-alive instead, and its
    // channel then reads that keep-alive.
    quiet_socket = fd;
    return quiet(into, length, from, from_size);
}

ssize_t gate::hand(int fd, const QByteArray& handed, const QByteArray& datagram, const sockaddr_in& source,
                   bool peek, void* into, size_t length, sockaddr* from, socklen_t* from_size)
{
    if (!peek) {
        char sink = 0;
        ::recv(fd, &sink, 1, MSG_DONTWAIT);
        QByteArray method;
        QByteArray caller;
        describe(datagram, &method, &caller);
        log_refusal(QStringLiteral("sip. %1 from %2: its media other than audio and video turned off: caller %3")
                        .arg(QString::fromLatin1(method.isEmpty() ? QByteArray("an answer") : method),
                             address_text(source), QString::fromUtf8(caller)));
        last_server = source;
        has_last_server = true;
    }
    const size_t size = qMin(length, static_cast<size_t>(handed.size()));
    std::memcpy(into, handed.constData(), size);
    if (from && from_size) {
        std::memcpy(from, &source, qMin<size_t>(*from_size, sizeof source));
        *from_size = sizeof source;
    }
    return static_cast<ssize_t>(size);
}

ssize_t gate::quiet(void* into, size_t length, sockaddr* from, socklen_t* from_size) const
{
    static constexpr char keep_alive[] = "\r\n\r\n";
    const size_t size = qMin(length, sizeof keep_alive - 1);
    std::memcpy(into, keep_alive, size);
    // Of the server (its last datagram's source), or before it has sent any, of the
    // socket's own port on this host.
    sockaddr_in source = last_server;
    if (!has_last_server) {
        socklen_t bound = sizeof source;
        ::getsockname(sip_socket, reinterpret_cast<sockaddr*>(&source), &bound);
        source.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    if (from && from_size) {
        std::memcpy(from, &source, qMin<size_t>(*from_size, sizeof source));
        *from_size = sizeof source;
    }
    return static_cast<ssize_t>(size);
}

bool gate::answer(int fd, const QByteArray& datagram, const sockaddr_in& source, const judgement& found)
{
    QByteArray reason;
    const int status = status_of(found.found, &reason);
    const QString why = found.found == verdict::forbidden
                            ? QStringLiteral("not the SIP server %1")
                                  .arg(has_server() ? server_address() : QStringLiteral("(none yet)"))
                            : found.why;
    const QByteArray text = refusal(datagram, status, reason);
    if (text.isEmpty()) {
        log_drop(datagram, source, found);
        return false;
    }
    ::sendto(fd, text.constData(), static_cast<size_t>(text.size()), 0, reinterpret_cast<const sockaddr*>(&source),
             sizeof source);
    QByteArray method;
    QByteArray caller;
    describe(datagram, &method, &caller);
    log_refusal(QStringLiteral("sip. refused %1 from %2 with %3, %4: caller %5")
                    .arg(QString::fromLatin1(method), address_text(source))
                    .arg(status)
                    .arg(why, QString::fromUtf8(caller)));
    return true;
}

void gate::log_drop(const QByteArray& datagram, const sockaddr_in& source, const judgement& found)
{
    // Another host's answers and strays are many and say nothing: only what came from
    // the server's host is written down.
    if (!servers.contains(ntohl(source.sin_addr.s_addr)) || found.why.isEmpty())
        return;
    log_refusal(QStringLiteral("sip. dropped %1 bytes from %2 unread: %3")
                    .arg(datagram.size())
                    .arg(address_text(source), found.why));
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
    watch(0);
    quiet_socket = -1;
    sip_socket = -1;
    sip_inode = 0;
}

} // namespace db::sip
