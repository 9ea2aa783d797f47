// A listener for long uploads (the screen recorder's PUT with "Expect: 100-continue"),
// on a second loopback port, plain or TLS: it reads each request head up to the first
// empty line (LF or CR LF), records it, answers as the tests set (by default
// "HTTP/1.1 100 Continue\r\n\r\n") and stores the body in a file; on request it stays
// silent, stops reading after the head or closes the connection.
#pragma once

#include <httplib.h>

#include <QtCore/QJsonObject>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

typedef struct ssl_ctx_st SSL_CTX;

namespace testserver {

class upload_listener
{
public:
    upload_listener() = default;
    ~upload_listener();

    upload_listener(const upload_listener&) = delete;
    upload_listener& operator=(const upload_listener&) = delete;

    // The host the listener binds (the server's own).
    void set_host(const std::string& name) { host = name; }
    // The control commands under "/_control/upload"; before the control interface's
    // catch-all.
    void add_routes(httplib::Server& http);
    // Ends every connection and the listener.
    void stop();

    struct mode {
        std::string answer = "HTTP/1.1 100 Continue\r\n\r\n";
        bool silent = false;      // no answer after the head; the connection is held
        bool read_body = true;    // false: nothing more is read after the head
        bool close = false;       // the connection is closed after the head, unanswered
        std::string folder;       // bodies go to <folder>/upload_<id>.bin
    };

private:
    struct connection {
        int id = 0;
        std::string head;
        std::string body_file;
        std::atomic<long long> body_size{0};
        std::atomic<bool> open{true};
    };

    // Starts a new listener (the old one ends, its records are forgotten) from {"tls": bool, "cert", "key"};
    // returns the port or -1 with error set.
    int start(const QJsonObject& request, std::string& error);
    void accept_loop(int fd, SSL_CTX* tls);
    void serve(int fd, SSL_CTX* tls, const std::shared_ptr<connection>& c, mode m);
    QJsonObject report() const;

    std::string host = "127.0.0.1";
    mutable std::mutex lock;
    std::atomic<bool> stopping{false};
    int listen_fd = -1;
    int port = 0;
    SSL_CTX* context = nullptr;
    std::thread acceptor;
    std::list<std::thread> servers;
    std::list<std::shared_ptr<connection>> records;
    int next_id = 1;
    mode current;
};

} // namespace testserver
