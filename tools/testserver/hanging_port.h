// A loopback port whose connects never complete: it listens with a queue of 0 that
// one connection of its own fills at once and nobody accepts, so the kernel drops
// every further SYN and a client's connect waits until it gives up by itself.
#pragma once

#include <string>

namespace testserver {

class hanging_port
{
public:
    hanging_port() = default;
    ~hanging_port();

    hanging_port(const hanging_port&) = delete;
    hanging_port& operator=(const hanging_port&) = delete;

    // Binds a free port on host and fills its queue; false when that fails.
    bool bind(const std::string& host);
    int port() const { return bound_port; }

private:
    int listen_fd = -1;
    int filler_fd = -1;
    int bound_port = -1;
};

} // namespace testserver
