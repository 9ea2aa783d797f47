// Fuzzes the SIP gate's reading of what other hosts send to the client's SIP port:
// the 403 answer it builds and the method and caller its journal line names.
#include "sip/sip_gate.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray datagram(reinterpret_cast<const char*>(data), static_cast<int>(size > 65536 ? 65536 : size));
    const QByteArray answer = db::sip::gate::refusal(datagram, 403, "Forbidden");
    QByteArray method;
    QByteArray caller;
    db::sip::gate::describe(datagram, &method, &caller);
    if (caller.size() > db::sip::gate::logged_caller_length + 3 || (method.isEmpty() && !caller.isEmpty()))
        abort();
    if (answer.isEmpty())
        return 0;
    // An answer to a request, one head of whole lines: every CR ends a line.
    if (method.isEmpty() || method == "ACK" || !answer.startsWith("SIP/2.0 403 Forbidden\r\n")
        || !answer.endsWith("\r\n\r\n") || answer.size() > datagram.size() + 128)
        abort();
    for (int i = 0; i < answer.size(); ++i) {
        if ((answer.at(i) == '\r') != (i + 1 < answer.size() && answer.at(i + 1) == '\n'))
            abort();
        if (answer.at(i) == '\n' && (i == 0 || answer.at(i - 1) != '\r'))
            abort();
    }
    return 0;
}
