// A TCP listener beside the HTTP server, on the same loopback host, plain or (when the
// server serves HTTPS) TLS: each connection it accepts replays the next byte script
// the tests gave (writes, pauses, waits for expected bytes, then a close, a reset or
// holding on), and every byte the client sends is recorded exactly as it came, for
// tests that check heads byte by byte. Beside it, a port whose connects hang.
#pragma once

#include "hanging_port.h"
#include "transport.h"

#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct ssl_ctx_st;

namespace testserver {

// One step of a byte script.
struct raw_step {
    enum class kind { write, wait, expect, close, reset, hold };
    kind what = kind::write;
    std::string bytes;   // write: the bytes sent; expect: the bytes awaited
    int ms = 0;          // wait: the pause; expect: the longest wait
    drip_pace drip;      // write: sent in pieces
};

// What the next accepted connection(s) get.
struct raw_script {
    int id = 0;
    int remaining = 1;   // connections it serves; 0: until cleared
    std::vector<raw_step> steps;
};

// Builds a script from {"steps": [...], "count": n}; false with error set when it is
// not acceptable (tools/testserver/README.md lists the steps).
bool parse_raw_script(const QJsonObject& o, raw_script& out, QString& error);

class raw_listener
{
public:
    raw_listener() = default;
    ~raw_listener();

    raw_listener(const raw_listener&) = delete;
    raw_listener& operator=(const raw_listener&) = delete;

    // Speaks TLS with this certificate chain and key (PEM files) on every connection
    // from now on; false when they cannot be used. Before start().
    bool use_tls(const std::string& cert, const std::string& key);
    // Binds a free port on host, and the hanging port beside it; false when that fails.
    bool bind(const std::string& host);
    int port() const { return bound_port; }
    int hanging_port() const { return hanging.port(); }
    // Accepts connections on a thread of its own until stop().
    void start();
    // Ends every connection and joins every thread.
    void stop();

    // Queues a script for the next connections; its id, or -1 when too many wait.
    int add_script(raw_script script);
    // Forgets the scripts and the records, and ends the open connections.
    void clear();
    // {"port", "connections": [...], "dropped"}
    QJsonObject report() const;

private:
    struct connection;

    void accept_loop();
    void accept_one(int fd);
    void serve(const std::shared_ptr<connection>& c, const std::vector<raw_step>& steps);
    // Joins the threads of connections that have ended. Called under the lock.
    void reap();

    ssl_ctx_st* tls = nullptr;   // SSL_CTX: TLS on every connection when set
    testserver::hanging_port hanging;
    int listen_fd = -1;
    int stop_fd = -1;             // eventfd: readable once the listener stops
    int bound_port = -1;
    std::thread acceptor;

    mutable std::mutex lock;
    bool stopping = false;
    std::deque<raw_script> scripts;
    int next_script_id = 1;
    std::deque<std::shared_ptr<connection>> records;   // oldest first
    std::list<std::pair<std::thread, std::shared_ptr<connection>>> servers;
    int next_connection_id = 1;
    qint64 dropped = 0;
};

} // namespace testserver
