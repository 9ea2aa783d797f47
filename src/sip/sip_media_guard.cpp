#include "sip/sip_media_guard.h"

#include "sip/sip_module_log.h"

#include <linphone/api/c-call.h>
#include <linphone++/call.hh>
#include <ortp/rtpsession.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QtCore/QString>

#include <atomic>
#include <cstring>

namespace db::sip {

namespace {

// What one guard knows: the call it guards (for its journal line), whether it guards
// RTCP, and whether it has written its line.
struct guard_data {
    int call_id = 0;
    bool rtcp = false;
    std::atomic<bool> logged{false};
};

QString address_text(const sockaddr_storage& address)
{
    char ip[INET6_ADDRSTRLEN] = {};
    int port = 0;
    if (address.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
        ::inet_ntop(AF_INET, &in->sin_addr, ip, sizeof ip);
        port = ntohs(in->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* in = reinterpret_cast<const sockaddr_in6*>(&address);
        ::inet_ntop(AF_INET6, &in->sin6_addr, ip, sizeof ip);
        port = ntohs(in->sin6_port);
    }
    return QStringLiteral("%1:%2").arg(QString::fromLatin1(ip)).arg(port);
}

// The same address and port (an IPv4 peer may come as IPv4-mapped IPv6 on a dual
// socket).
bool same_source(const sockaddr_storage& a, const sockaddr_storage& b)
{
    const auto v4 = [](const sockaddr_storage& s, in_addr* address, in_port_t* port) {
        if (s.ss_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(&s);
            *address = in->sin_addr;
            *port = in->sin_port;
            return true;
        }
        if (s.ss_family == AF_INET6) {
            const auto* in = reinterpret_cast<const sockaddr_in6*>(&s);
            if (!IN6_IS_ADDR_V4MAPPED(&in->sin6_addr))
                return false;
            std::memcpy(address, in->sin6_addr.s6_addr + 12, 4);
            *port = in->sin6_port;
            return true;
        }
        return false;
    };
    in_addr a4{};
    in_addr b4{};
    in_port_t a_port = 0;
    in_port_t b_port = 0;
    if (v4(a, &a4, &a_port) && v4(b, &b4, &b_port))
        return a4.s_addr == b4.s_addr && a_port == b_port;
    if (a.ss_family == AF_INET6 && b.ss_family == AF_INET6) {
        const auto* a6 = reinterpret_cast<const sockaddr_in6*>(&a);
        const auto* b6 = reinterpret_cast<const sockaddr_in6*>(&b);
        return std::memcmp(&a6->sin6_addr, &b6->sin6_addr, sizeof a6->sin6_addr) == 0 && a6->sin6_port == b6->sin6_port;
    }
    return false;
}

// The whole packet's size (its blocks may be chained: header, then payload).
int size_of(mblk_t* msg)
{
    return int(msgdsize(msg));
}

// Runs first on what the transport receives: a packet of another source than the
// stream's peer is taken for nothing (the session ignores a receive of 0 bytes).
int on_receive(RtpTransportModifier* self, mblk_t* msg)
{
    auto* data = static_cast<guard_data*>(self->data);
    RtpSession* session = self->session;
    if (!session || msg->net_addrlen <= 0)
        return size_of(msg);
    const OrtpStream& stream = data->rtcp ? session->rtcp.gs : session->rtp.gs;
    // No peer yet: nothing to tell a stranger by.
    if (stream.rem_addrlen <= 0)
        return size_of(msg);
    if (same_source(msg->net_addr, stream.rem_addr))
        return size_of(msg);
    if (!data->logged.exchange(true))
        module_log(QStringLiteral("sip. call %1: %2 from %3 dropped: not the call's peer %4 (logged once a call)")
                       .arg(data->call_id)
                       .arg(data->rtcp ? QStringLiteral("RTCP") : QStringLiteral("RTP"))
                       .arg(address_text(msg->net_addr), address_text(stream.rem_addr)));
    return 0;
}

RtpTransportModifier* make_guard(int call_id, bool rtcp)
{
    auto* modifier = new RtpTransportModifier{};
    auto* data = new guard_data;
    data->call_id = call_id;
    data->rtcp = rtcp;
    modifier->data = data;
    modifier->t_process_on_receive = &on_receive;
    modifier->t_process_on_send = [](RtpTransportModifier*, mblk_t* msg) -> int { return size_of(msg); };
    modifier->t_destroy = [](RtpTransportModifier* self) {
        delete static_cast<guard_data*>(self->data);
        delete self;
    };
    return modifier;
}

} // namespace

void keep_media_to_the_peer(const std::shared_ptr<linphone::Call>& call, int call_id, void** seen)
{
    if (!call)
        return;
    auto* c_call = static_cast<LinphoneCall*>(linphone::Object::sharedPtrToCPtr(call));
    RtpTransport* rtp = linphone_call_get_meta_rtp_transport(c_call, 0);
    if (!rtp || rtp == *seen)
        return;
    meta_rtp_transport_append_modifier(rtp, make_guard(call_id, false));
    if (RtpTransport* rtcp = linphone_call_get_meta_rtcp_transport(c_call, 0))
        meta_rtp_transport_append_modifier(rtcp, make_guard(call_id, true));
    *seen = rtp;
}

} // namespace db::sip
