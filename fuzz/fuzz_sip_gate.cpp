// Fuzzes the SIP gate on what reaches the client's SIP port: its verdict for the SIP
// server's datagrams and other hosts', the answers it builds, the method and caller
// its journal line names, and what it lets the SIP library read: every datagram it
// passes goes to the library's message parser, as the library would read it, with
// the addresses of its From, To and Contact headers.
#include "sip/sip_gate.h"

#include <belle-sip/belle-sip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check_answer(const QByteArray& datagram, const QByteArray& answer, const QByteArray& start,
                  const QByteArray& method)
{
    if (answer.isEmpty())
        return;
    // An answer to a request, one head of whole lines: every CR ends a line.
    if (method.isEmpty() || method == "ACK" || !answer.startsWith(start) || !answer.endsWith("\r\n\r\n")
        || answer.size() > datagram.size() + 128)
        abort();
    for (int i = 0; i < answer.size(); ++i) {
        if ((answer.at(i) == '\r') != (i + 1 < answer.size() && answer.at(i + 1) == '\n'))
            abort();
        if (answer.at(i) == '\n' && (i == 0 || answer.at(i - 1) != '\r'))
            abort();
    }
}

// What the library reads of an address header: its display name and URI.
void read_address(belle_sip_message_t* message, const char* name)
{
    belle_sip_header_t* header = belle_sip_message_get_header(message, name);
    if (!header || !BELLE_SIP_OBJECT_IS_INSTANCE_OF(header, belle_sip_header_address_t))
        return;
    auto* address = BELLE_SIP_HEADER_ADDRESS(header);
    const char* display = belle_sip_header_address_get_displayname(address);
    if (display && std::string(display).size() > size_t(db::sip::gate::max_line))
        abort();
    if (belle_sip_uri_t* uri = belle_sip_header_address_get_uri(address)) {
        const char* user = belle_sip_uri_get_user(uri);
        const char* host = belle_sip_uri_get_host(uri);
        (void)user;
        (void)host;
    }
}

} // namespace

// The SIP library's parser does not free everything it made of some malformed
// messages (a header line that starts with a byte over 127): its leaks are not what
// this target looks for; a crash or an out-of-bounds access of it still ends the run.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libbctoolbox.so\nleak:libbellesip.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    belle_sip_set_log_level(BELLE_SIP_LOG_FATAL);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray datagram(reinterpret_cast<const char*>(data), static_cast<int>(size > 65536 ? 65536 : size));
    QByteArray method;
    QByteArray caller;
    db::sip::gate::describe(datagram, &method, &caller);
    if (caller.size() > db::sip::gate::logged_caller_length + 3 || (method.isEmpty() && !caller.isEmpty()))
        abort();
    check_answer(datagram, db::sip::gate::refusal(datagram, 403, "Forbidden"), "SIP/2.0 403 Forbidden\r\n", method);
    check_answer(datagram, db::sip::gate::refusal(datagram, 400, "Bad Request"), "SIP/2.0 400 Bad Request\r\n",
                 method);

    using verdict = db::sip::gate::verdict;
    const verdict stranger = db::sip::gate::judge(datagram, false);
    if (stranger == verdict::pass || (stranger == verdict::forbidden) != (!method.isEmpty() && method != "ACK"))
        abort();
    if (db::sip::gate::judge(datagram, true) != verdict::pass)
        return 0;
    // What passes is within the bounds, and the library's parser takes it.
    if (datagram.size() > db::sip::gate::max_datagram || db::sip::gate::longest_line(datagram) > db::sip::gate::max_line)
        abort();
    const std::string text(datagram.constData(), static_cast<size_t>(datagram.size()));
    if (belle_sip_message_t* message = belle_sip_message_parse(text.c_str())) {
        read_address(message, "From");
        read_address(message, "To");
        read_address(message, "Contact");
        belle_sip_object_unref(message);
    }
    return 0;
}
