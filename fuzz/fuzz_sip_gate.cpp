// Fuzzes the SIP gate on what reaches the client's SIP port: its verdict for the SIP
// server's datagrams and other hosts', the answers it builds, the method and caller
// its journal line names, and what it lets the SIP library read. The input is a
// sequence of datagrams of one source (split at "\x1e\x1e\x1e"); the ones the gate
// passes are joined as the library's UDP channel joins them (a message is read once
// its head has ended and its Content-Length of body has come): every passed datagram
// must leave nothing for the channel to join to the next, and every message goes to
// the library's parser, whose every header is checked against the gate's bounds, and
// its SDP body to the library's SDP parser.
#include "sip/sip_gate.h"

#include <belle-sip/belle-sdp.h>
#include <belle-sip/belle-sip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

bool within(const char* text)
{
    return !text || std::strlen(text) <= size_t(db::sip::gate::max_line);
}

// Every header the library parsed: display names, URIs and values within the bounds.
void check_headers(belle_sip_message_t* message)
{
    belle_sip_list_t* all = belle_sip_message_get_all_headers(message);
    for (belle_sip_list_t* at = all; at; at = at->next) {
        auto* header = static_cast<belle_sip_header_t*>(at->data);
        if (!within(belle_sip_header_get_name(header)))
            abort();
        if (BELLE_SIP_OBJECT_IS_INSTANCE_OF(header, belle_sip_header_address_t)) {
            auto* address = BELLE_SIP_HEADER_ADDRESS(header);
            if (!within(belle_sip_header_address_get_displayname(address)))
                abort();
            if (belle_sip_uri_t* uri = belle_sip_header_address_get_uri(address)) {
                if (!within(belle_sip_uri_get_user(uri)) || !within(belle_sip_uri_get_host(uri)))
                    abort();
            }
        }
        if (BELLE_SIP_OBJECT_IS_INSTANCE_OF(header, belle_sip_header_via_t)) {
            auto* via = BELLE_SIP_HEADER_VIA(header);
            if (!within(belle_sip_header_via_get_host(via)) || !within(belle_sip_header_via_get_transport(via)))
                abort();
        }
        // The value as the library writes it again (escapes may triple a byte).
        const char* value = belle_sip_header_get_unparsed_value(header);
        if (value && std::strlen(value) > size_t(3 * db::sip::gate::max_line + 64))
            abort();
    }
    belle_sip_list_free(all);
}

// The SDP body as the library reads an offer: one that passed has no capability
// attributes and gives an origin and at least one audio stream.
void check_sdp(const QByteArray& body)
{
    const std::string text(body.constData(), static_cast<size_t>(body.size()));
    belle_sdp_session_description_t* sdp = belle_sdp_session_description_parse(text.c_str());
    if (!sdp)
        return;
    belle_sip_object_ref(sdp);
    for (const belle_sip_list_t* m = belle_sdp_session_description_get_media_descriptions(sdp); m; m = m->next) {
        auto* media = static_cast<belle_sdp_media_description_t*>(m->data);
        if (belle_sdp_media_t* line = belle_sdp_media_description_get_media(media)) {
            const char* type = belle_sdp_media_get_media_type(line);
            if (type && std::strcmp(type, "audio") != 0 && std::strcmp(type, "video") != 0
                && belle_sdp_media_get_media_port(line) != 0)
                abort();
        }
        for (const belle_sip_list_t* a = belle_sdp_media_description_get_attributes(media); a; a = a->next) {
            const char* name = belle_sdp_attribute_get_name(static_cast<belle_sdp_attribute_t*>(a->data));
            if (name && (std::strcmp(name, "acap") == 0 || std::strcmp(name, "tcap") == 0
                         || std::strcmp(name, "pcfg") == 0))
                abort();
        }
    }
    belle_sip_object_unref(sdp);
}

// What the library's UDP channel holds of a source: the passed datagrams joined, a
// message taken out once it is whole.
class channel
{
public:
    // Adds a passed datagram and reads the messages it completes.
    void add(const QByteArray& datagram)
    {
        held += datagram;
        for (;;) {
            while (held.startsWith("\r\n"))
                held.remove(0, 2);
            const int end = held.indexOf("\r\n\r\n");
            if (held.isEmpty() || end < 0)
                return;
            const std::string head(held.constData(), static_cast<size_t>(end + 4));
            belle_sip_message_t* message = belle_sip_message_parse(head.c_str());
            if (!message) {
                held.clear();
                return;
            }
            belle_sip_object_ref(message);
            check_headers(message);
            int length = 0;
            if (auto* size = belle_sip_message_get_header_by_type(message, belle_sip_header_content_length_t))
                length = static_cast<int>(belle_sip_header_content_length_get_content_length(size));
            belle_sip_object_unref(message);
            if (held.size() < end + 4 + length)
                return;  // the channel waits for more of the body
            const QByteArray body = held.mid(end + 4, length);
            if (!body.isEmpty())
                check_sdp(body);
            held.remove(0, end + 4 + length);
        }
    }
    // What waits to be joined to the next datagram.
    bool empty() const { return held.isEmpty(); }

private:
    QByteArray held;
};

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

namespace {

// One datagram: the gate's answers and verdicts on it; true when it passes.
bool judged(const QByteArray& datagram)
{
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
    const db::sip::gate::judgement server = db::sip::gate::judge_message(datagram, true);
    QByteArray reason;
    const int status = db::sip::gate::status_of(server.found, &reason);
    // Only requests are answered, and every refusal says why.
    if ((status != 0) != (server.found != verdict::pass && server.found != verdict::drop))
        abort();
    if (status != 0 && (method.isEmpty() || method == "ACK"))
        abort();
    if (server.found != verdict::pass && server.found != verdict::drop && server.why.isEmpty()
        && server.found != verdict::forbidden)
        abort();
    if (server.found != verdict::pass)
        return false;
    // What passes is within the bounds.
    if (datagram.size() > db::sip::gate::max_datagram || db::sip::gate::longest_line(datagram) > db::sip::gate::max_line)
        abort();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<int>(size > 65536 ? 65536 : size));
    static const QByteArray separator("\x1e\x1e\x1e");
    channel joined;
    int from = 0;
    while (from <= input.size()) {
        int end = input.indexOf(separator, from);
        if (end < 0)
            end = input.size();
        const QByteArray datagram = input.mid(from, end - from);
        from = end + separator.size();
        if (!judged(datagram))
            continue;
        // What the library is handed of it: still one that passes, its media other
        // than audio and video turned off.
        QByteArray handed = db::sip::gate::with_handled_media(datagram);
        if (handed.isEmpty())
            handed = datagram;
        else if (!judged(handed) || !db::sip::gate::with_handled_media(handed).isEmpty())
            abort();
        joined.add(handed);
        // A datagram the gate passed is one whole message (or a keep-alive): nothing of
        // it waits to be joined to the next.
        if (!joined.empty())
            abort();
    }
    return 0;
}
