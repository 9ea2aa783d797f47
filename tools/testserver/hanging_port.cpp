#include "hanging_port.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace testserver {

namespace {

// How long the filling connection may take: it is answered by the kernel at once.
constexpr int fill_timeout_ms = 5000;

} // namespace

hanging_port::~hanging_port()
{
    if (filler_fd >= 0)
        close(filler_fd);
    if (listen_fd >= 0)
        close(listen_fd);
}

bool hanging_port::bind(const std::string& host)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), "0", &hints, &found) != 0 || !found)
        return false;
    const int fd = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    const int family = found->ai_family;
    const bool bound = fd >= 0 && ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && listen(fd, 0) == 0;
    freeaddrinfo(found);
    sockaddr_storage addr{};
    socklen_t len = sizeof(addr);
    if (!bound || getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (fd >= 0)
            close(fd);
        return false;
    }
    char service[NI_MAXSERV];
    if (getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, nullptr, 0, service, sizeof(service), NI_NUMERICSERV) != 0) {
        close(fd);
        return false;
    }

    // The one connection the queue holds; it is never accepted.
    const int filler = socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    bool filled = filler >= 0 && (connect(filler, reinterpret_cast<sockaddr*>(&addr), len) == 0 || errno == EINPROGRESS);
    if (filled) {
        pollfd p{filler, POLLOUT, 0};
        int error = 0;
        socklen_t error_len = sizeof(error);
        filled = poll(&p, 1, fill_timeout_ms) == 1
                 && getsockopt(filler, SOL_SOCKET, SO_ERROR, &error, &error_len) == 0 && error == 0;
    }
    if (!filled) {
        if (filler >= 0)
            close(filler);
        close(fd);
        return false;
    }
    listen_fd = fd;
    filler_fd = filler;
    bound_port = std::atoi(service);
    return true;
}

} // namespace testserver
