// A SIP registrar and stateless relay on a UDP port of the server's loopback host,
// for the intercom's SIP client: REGISTER is challenged (digest, MD5) against the
// accounts the tests set and bound to the sender's address (an account's bindings on
// other machines, set by the tests, are listed after it in the 200 OK's one Contact
// line, never called); other requests go to the registered address of their
// Request-URI's user under a Via of the relay's own, answers back by the next Via. Rules force an answer code or silence; every
// datagram received is logged.
#pragma once

#include <httplib.h>

#include <QtCore/QJsonObject>

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

struct sockaddr_in;

namespace testserver {

class sip_relay
{
public:
    // The largest datagram read.
    static constexpr size_t max_datagram = 65535;

    sip_relay() = default;
    ~sip_relay();
    sip_relay(const sip_relay&) = delete;
    sip_relay& operator=(const sip_relay&) = delete;

    // Binds UDP host:port (0: a free port); false when it cannot.
    bool bind(const std::string& host, int port);
    void start();
    void stop();
    int port() const { return bound_port; }

    // The control commands under "/_control/sip"; before the control interface's
    // catch-all.
    void add_routes(httplib::Server& http);

    // Messages kept in the log.
    static constexpr size_t max_logged = 1000;

    // A registrar that restarts: the port closes for `seconds` (datagrams sent to it
    // are refused by the system), then opens again with no binding left. Any thread.
    void restart_after(int seconds);

private:
    struct rule {
        std::string method;   // a request method, any letter case
        int status = 0;       // the answer; 0 with silent
        bool silent = false;  // no answer and nothing relayed
        int count = 1;        // answers left; 0: until cleared
    };
    struct binding {
        std::string address;  // ip
        int port = 0;
        std::string contact;
    };

    void loop();
    // On the relay's thread: closed while a restart asks it, then bound again.
    void pause_if_asked();
    void add_restart_route(httplib::Server& http);
    void handle(const std::string& datagram, const std::string& ip, int port);
    void send_to(const std::string& bytes, const std::string& ip, int port);
    QJsonObject report() const;

    int fd = -1;
    int bound_port = 0;
    std::string host;
    std::atomic<bool> stopping{false};
    std::atomic<long long> down_until_ms{0};  // steady clock; 0: up
    std::thread worker;

    mutable std::mutex lock;
    std::map<std::string, std::string> accounts;  // login -> password
    // login -> the account's bindings on other machines, listed after the sender's in
    // one Contact line of the REGISTER's 200 OK, as a registrar lists every binding
    std::map<std::string, std::string> other_bindings;
    std::map<std::string, binding> bindings;     // login -> address
    std::deque<rule> rules;
    std::deque<QJsonObject> logged;
    int next_seq = 1;
};

} // namespace testserver
