// velunar_testserver [--host 127.0.0.1] [--port N] [--sip-port N] [--data DIR] [--tls-cert FILE --tls-key FILE]
//                    [--parent-pid N]
// Prints "listening on HOST:PORT" once bound, serves until SIGTERM or SIGINT; with
// --parent-pid, also until that process (its parent) ends.

#include "common/parent_death.h"
#include "server.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <string>
#include <thread>

namespace {

bool is_loopback(const std::string& host)
{
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

int usage(const char* message)
{
    std::fprintf(stderr, "velunar_testserver: %s\nusage: velunar_testserver [--host 127.0.0.1] [--port N] [--sip-port N] [--data DIR]"
                 " [--tls-cert FILE --tls-key FILE] [--parent-pid N]\n",
                 message);
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    std::string host = "127.0.0.1";
    int port = 0;
    int sip_port = 0;
    std::string data = ".";
    testserver::tls_files tls;
    pid_t parent = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return usage("missing value");
        const std::string value = argv[++i];
        if (arg == "--host")
            host = value;
        else if (arg == "--port" || arg == "--sip-port") {
            char* end = nullptr;
            const long p = std::strtol(value.c_str(), &end, 10);
            if (end == value.c_str() || *end != '\0' || p < 0 || p > 65535)
                return usage("bad port");
            (arg == "--port" ? port : sip_port) = static_cast<int>(p);
        } else if (arg == "--data")
            data = value;
        else if (arg == "--tls-cert")
            tls.cert = value;
        else if (arg == "--tls-key")
            tls.key = value;
        else if (arg == "--parent-pid") {
            parent = helpers::parse_parent_pid(value);
            if (parent < 0)
                return usage("bad parent pid");
        } else
            return usage("unknown option");
    }
    if (tls.cert.empty() != tls.key.empty())
        return usage("--tls-cert and --tls-key go together");
    if (!is_loopback(host))
        return usage("only loopback addresses are served");

    // Block the stop signals in every thread; one thread waits for them. Blocked
    // before the parent's death signal is asked for, a signal that comes during the
    // start waits for that thread and ends the server as any stop does.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    if (parent > 0 && !helpers::end_with_parent(parent)) {
        std::fprintf(stderr, "velunar_testserver: the process that started it has ended\n");
        return 1;
    }

    // A client that leaves while a TLS answer (or an upload listener's shutdown) is
    // being written must not end the server: OpenSSL writes through write(), which
    // raises SIGPIPE on a closed connection. The write fails with EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);

    testserver::server srv(data, tls.cert.empty() ? nullptr : &tls);
    if (!srv.is_valid()) {
        std::fprintf(stderr, "velunar_testserver: cannot use the TLS certificate or key\n");
        return 1;
    }
    srv.set_sip_port(sip_port);
    std::string error;
    if (!srv.load(error)) {
        std::fprintf(stderr, "velunar_testserver: %s\n", error.c_str());
        return 1;
    }
    const int bound = srv.bind(host, port);
    if (bound < 0) {
        std::fprintf(stderr, "velunar_testserver: cannot bind %s:%d\n", host.c_str(), port);
        return 1;
    }

    std::atomic_bool listen_returned{false};
    std::thread waiter([&] {
        int sig = 0;
        sigwait(&stop_signals, &sig);
        // A stop before the HTTP side serves would find nothing to stop there (the
        // server would then serve on): wait until it serves, or listen() has
        // returned on its own failure.
        while (!srv.is_listening() && !listen_returned)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        srv.stop();
    });

    std::printf("listening on %s:%d\n", host.c_str(), bound);
    std::fflush(stdout);
    srv.listen();
    listen_returned = true;

    // listen() also returns on its own failure: wake the waiter so it can end.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    return 0;
}
