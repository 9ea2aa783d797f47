// What the SIP library may read of its UDP socket. The library reads the socket
// itself; the gate sees to it that every datagram it reads comes from the SIP server
// and is one its parser handles:
// - a socket filter in the system (classic BPF, SO_ATTACH_FILTER) on the library's
//   socket reads the datagram's IP source address: the SIP server's datagrams pass
//   whole, another host's only up to max_datagram bytes (to be answered), the rest
//   never reaches the socket;
// - the library's own reads of the socket (its imports of recvfrom, made to call the
//   gate once per process) come to library_read first, which looks at the datagram
//   at the head of the socket's queue (MSG_PEEK) and takes out what the library must
//   not read: another host's request gets 403, a request of the server over
//   max_datagram bytes 513, one from a caller id over max_caller_length characters
//   403, one that is not exactly one whole message or has a field over max_line
//   bytes 400, one whose Via names a transport other than UDP 400, one whose body is
//   not one application/sdp body 415, one whose SDP the library mishandles 488;
//   other datagrams so refused are dropped. Each refusal gets a journal line (source,
//   method, why, caller cut to 64 characters; at most 50 lines per about a minute,
//   the rest counted). The look and the read are one step of the SIP thread, so
//   nothing that arrives between
//   them is read unseen.
// The socket is not connected, so an ICMP error, whoever sends it, fails nothing of
// it. The gate is in place from the core's start (no server yet: every request is
// refused) and follows the socket when the library opens it anew. Built into the SIP
// module; used on the SIP thread only.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <functional>
#include <vector>

namespace db::sip {

class gate
{
public:
    // The largest datagram the library is handed (its UDP payload).
    static constexpr int max_datagram = 4096;
    // The longest field the library is handed: a header with its folded lines, one
    // entry of a header that lists several (Via, Contact, Route, Record-Route: the
    // library parses each entry alone), or a line of the body. The library's parser
    // fails on a display name of about 1 020 characters and its caller then dies; no
    // field of a door's call or of the server's answers comes near, while a
    // registrar's answer may list every binding of the account in one Contact line.
    static constexpr int max_line = 512;
    // Answers sent per read of the library; what is refused past them is dropped.
    static constexpr int max_refusals_per_serve = 64;
    // Characters of a caller id the journal line keeps.
    static constexpr int logged_caller_length = 64;
    // The longest caller id (the user part of From or Contact) of a request the
    // library is handed: no door's login comes near.
    static constexpr int max_caller_length = 64;
    // Journal lines of refusals per log window of rounds (about a minute at the SIP
    // thread's 20 ms pace); the refusals past them are counted in one line at the
    // window's end.
    static constexpr int logged_refusals_per_window = 50;
    static constexpr int serves_per_log_window = 3000;
    // Addresses of the server's name the filter lets in.
    static constexpr int max_server_addresses = 8;

    // What becomes of a datagram.
    enum class verdict {
        pass,          // the library reads it
        forbidden,     // another host's request: 403
        long_caller,   // the server's request from a caller id over max_caller_length: 403
        too_large,     // the server's request over max_datagram: 513
        bad_header,    // the server's request that is not exactly one whole message (a bare
                       // CR or LF in its head, no end of head, a body other than its
                       // Content-Length says) or has a field over max_line: 400
        bad_transport, // the server's request whose Via names a transport other than UDP,
                       // which the client cannot answer over: 400
        bad_type,      // the server's request with a body other than one application/sdp: 415
        bad_offer,     // the server's request whose SDP lacks a line SDP requires or holds
                       // capability negotiation (acap, tcap, pcfg, acfg): 488
        drop,          // anything else refused, unanswered
    };

    // A verdict and, for a refusal, why (for the journal).
    struct judgement {
        verdict found = verdict::pass;
        QString why;
    };

    gate() = default;
    ~gate();
    gate(const gate&) = delete;
    gate& operator=(const gate&) = delete;

    // How the server's name becomes its address (dotted; empty: it does not
    // resolve); unset: the system's resolver, every IPv4 address of the name.
    void set_resolver(std::function<QString(const QString&)> fn) { resolver = std::move(fn); }
    // The SIP server whose datagrams the library reads: its name resolved now. False
    // when it does not resolve: the gate then lets nobody in.
    bool set_server(const QString& host);
    bool has_server() const { return !servers.isEmpty(); }
    // Keeps the gate on the library's UDP socket of that local port (found again when
    // the library opened another). Before every round of the library: false when the
    // library must not run this round (its reads cannot be watched in this process).
    bool keep(int port);
    // A read of the library on a socket of the gated port: what it must not read is
    // taken out of the queue first (and answered), then the read is done as asked on
    // the datagram that passed. Where the library's look (MSG_PEEK) finds nothing
    // left, it and the read after it get a keep-alive (an error at either would make
    // the library open its socket anew or put its channel in error).
    ssize_t library_read(int fd, void* into, size_t length, int flags, sockaddr* from, socklen_t* from_size);
    // Lets nothing more into the socket and empties its queue (before the core
    // stops, which may read its socket on its own).
    void shut();
    // Takes the filter off the socket, when it is still the one gated.
    void open();

    // The local address that reaches the server; empty before set_server.
    QString local_address() const { return local; }
    QString server_address() const;

    // What becomes of a datagram of the server (from_server) or of another host, and
    // why. On UDP a datagram carries one whole message: what the library reads is a
    // keep-alive (CRLF or CRLFCRLF) or a start line, header lines each ended by CRLF,
    // the blank line and a body of exactly the Content-Length (the library's channel
    // would join a part of a message to the next datagram of the same source).
    static judgement judge_message(const QByteArray& datagram, bool from_server);
    static verdict judge(const QByteArray& datagram, bool from_server)
    {
        return judge_message(datagram, from_server).found;
    }
    // The datagram as the library is handed it: the media of an SDP body other than
    // audio and video (text, application, ...) turned off (port 0, as an offer
    // disables a stream), since the library fails while answering them; empty when
    // nothing changes. For a datagram that passes.
    static QByteArray with_handled_media(const QByteArray& datagram);
    // The longest field of a datagram (as max_line counts it): in its head a header
    // with its folded lines, or one entry of a header that lists several; in its body
    // a line.
    static int longest_line(const QByteArray& datagram);
    // The status and reason phrase a refused request is answered with (0 for pass
    // and drop).
    static int status_of(verdict found, QByteArray* reason);
    // The answer to a request with that status ("SIP/2.0 403 Forbidden", its Vias,
    // From, To with a tag, Call-ID, CSeq); empty when the datagram is no request to
    // answer (an answer, an ACK, no SIP).
    static QByteArray refusal(const QByteArray& datagram, int status, const QByteArray& reason);
    // The user part of the first SIP URI of a header value; empty when none.
    static QByteArray user_part(const QByteArray& value);
    // The request's method and its caller (the user part of From), at most
    // logged_caller_length characters of it; both empty for no request.
    static void describe(const QByteArray& datagram, QByteArray* method, QByteArray* caller);

private:
    // Puts the filter on a socket of the library and follows it; false when it takes none.
    bool adopt(int fd, int port);
    // The port whose sockets' reads come to this gate (0: none).
    void watch(int port);
    bool filter(int fd, bool shut_all) const;
    bool same_socket() const;
    // Answers a refused request on the socket and writes its journal line; false when
    // it is no request to answer.
    bool answer(int fd, const QByteArray& datagram, const sockaddr_in& source, const judgement& found);
    // The journal line of a datagram refused unanswered (of the server's host).
    void log_drop(const QByteArray& datagram, const sockaddr_in& source, const judgement& found);
    void log_refusal(const QString& line);
    // Hands the library `handed` in place of the datagram at the head of the queue
    // (taken out of it unless the read only looks).
    ssize_t hand(int fd, const QByteArray& handed, const QByteArray& datagram, const sockaddr_in& source, bool peek,
                 void* into, size_t length, sockaddr* from, socklen_t* from_size);
    // A keep-alive ("\r\n\r\n") of the server for the library to read.
    ssize_t quiet(void* into, size_t length, sockaddr* from, socklen_t* from_size) const;

    int sip_socket = -1;
    ino_t sip_inode = 0;
    int watched_port = 0;
    bool gated_once = false;
    bool missing_logged = false;
    bool reads_unwatched_logged = false;
    QList<quint32> servers;  // host byte order
    sockaddr_in last_server{};  // the source of the last datagram the library read
    bool has_last_server = false;
    int quiet_socket = -1;  // the socket whose next read gets a keep-alive
    QString local;
    int serves_in_window = 0;
    int logged_in_window = 0;
    int unlogged_in_window = 0;
    std::vector<char> buffer;
    std::function<QString(const QString&)> resolver;
};

} // namespace db::sip
