// The SIP socket of a core kept to its SIP server. The core's UDP socket is connected
// to the server's address (any port of it): the system then hands it only what that
// host sends, on the local address that reaches the server, and drops datagrams over
// max_datagram bytes before the SIP library parses them (a caller id of thousands of
// characters holds the library for seconds). What other hosts send to the port
// reaches the gate's own socket, bound beside it, which refuses every request with
// 403 and a journal line (source, method, caller) and drops the rest. Built into the
// SIP module; used on the SIP thread only.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace db::sip {

class gate
{
public:
    // The largest datagram the core is handed (its UDP payload).
    static constexpr int max_datagram = 4096;
    // Refusals sent per serve; the rest wait for the next.
    static constexpr int max_refusals_per_serve = 64;
    // Characters of a caller id the journal line keeps.
    static constexpr int logged_caller_length = 64;
    // Journal lines of refusals per log window of serves (about a minute at the SIP
    // thread's 20 ms pace); the refusals past them are counted in one line at the
    // window's end.
    static constexpr int logged_refusals_per_window = 20;
    static constexpr int serves_per_log_window = 3000;

    gate() = default;
    ~gate();
    gate(const gate&) = delete;
    gate& operator=(const gate&) = delete;

    // Keeps the core's UDP socket of that local port to the host (an IPv4 address or
    // a name, resolved here). False, with a journal line, when the host does not
    // resolve or the socket is not found: the socket then stays as it was.
    bool close_to(int port, const QString& host);
    // Lets the socket take any host's datagrams again.
    void open();
    // Refuses what other hosts sent since the last call.
    void serve();

    // The local address that reaches the server; empty before close_to.
    QString local_address() const { return local; }
    QString server_address() const { return server; }

    // The answer to a request with that status ("SIP/2.0 403 Forbidden", its Vias,
    // From, To with a tag, Call-ID, CSeq); empty when the datagram is no request to
    // answer (an answer, an ACK, no SIP).
    static QByteArray refusal(const QByteArray& datagram, int status, const QByteArray& reason);
    // The request's method and its caller (the user part of From), at most
    // logged_caller_length characters of it; both empty for no request.
    static void describe(const QByteArray& datagram, QByteArray* method, QByteArray* caller);

private:
    void log_refusal(const QString& line);

    int sip_socket = -1;
    int side_socket = -1;
    int serves_in_window = 0;
    int logged_in_window = 0;
    int unlogged_in_window = 0;
    QString local;
    QString server;
};

} // namespace db::sip
