#include "support/sip_door.h"

#include "sip/sip_core.h"

#include <QtCore/QTimer>

#include <ortp/rtpsession.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>

#include <mutex>

#include <linphone++/account.hh>
#include <linphone++/account_params.hh>
#include <linphone++/address.hh>
#include <linphone++/auth_info.hh>
#include <linphone++/call.hh>
#include <linphone++/call_params.hh>
#include <linphone++/core.hh>
#include <linphone++/core_listener.hh>
#include <linphone++/enums.hh>
#include <linphone++/error_info.hh>
#include <linphone++/factory.hh>

namespace testsupport {

namespace {

constexpr int start_timeout_ms = 5000;
constexpr int iterate_interval_ms = 20;

QString state_name(linphone::Call::State state)
{
    switch (state) {
    case linphone::Call::State::OutgoingInit: return QStringLiteral("OutgoingInit");
    case linphone::Call::State::OutgoingProgress: return QStringLiteral("OutgoingProgress");
    case linphone::Call::State::OutgoingRinging: return QStringLiteral("OutgoingRinging");
    case linphone::Call::State::OutgoingEarlyMedia: return QStringLiteral("OutgoingEarlyMedia");
    case linphone::Call::State::Connected: return QStringLiteral("Connected");
    case linphone::Call::State::StreamsRunning: return QStringLiteral("StreamsRunning");
    case linphone::Call::State::Error: return QStringLiteral("Error");
    case linphone::Call::State::End: return QStringLiteral("End");
    case linphone::Call::State::Released: return QStringLiteral("Released");
    default: return QStringLiteral("State%1").arg(static_cast<int>(state));
    }
}

// Of the C libraries under the wrapper, which the tests do not link: the RTP
// transport of a call's stream, and a modifier added to it.
using meta_transport_fn = RtpTransport* (*)(const void* call, int stream_index);
using append_modifier_fn = void (*)(RtpTransport* transport, RtpTransportModifier* modifier);

} // namespace

// The senders of the RTP a call received, filled on the call's media thread.
struct sip_door::sender_counts {
    std::mutex lock;
    QMap<QString, int> packets;

    // A modifier of the call's RTP transport that counts each received packet by its
    // source; the transport frees it.
    static RtpTransportModifier* make_modifier(const std::shared_ptr<sender_counts>& counts)
    {
        auto* modifier = new RtpTransportModifier{};
        modifier->data = new std::shared_ptr<sender_counts>(counts);
        modifier->t_process_on_receive = [](RtpTransportModifier* self, mblk_t* msg) -> int {
            const auto& counts = *static_cast<std::shared_ptr<sender_counts>*>(self->data);
            if (msg->net_addrlen >= socklen_t(sizeof(sockaddr_in)) && msg->net_addr.ss_family == AF_INET) {
                const auto* from = reinterpret_cast<const sockaddr_in*>(&msg->net_addr);
                char address[INET_ADDRSTRLEN] = {};
                inet_ntop(AF_INET, &from->sin_addr, address, sizeof(address));
                const QString sender = QStringLiteral("%1:%2").arg(QLatin1String(address)).arg(ntohs(from->sin_port));
                const std::lock_guard<std::mutex> hold(counts->lock);
                ++counts->packets[sender];
            }
            return int(msg->b_wptr - msg->b_rptr);
        };
        modifier->t_process_on_send = [](RtpTransportModifier*, mblk_t* msg) -> int {
            return int(msg->b_wptr - msg->b_rptr);
        };
        modifier->t_destroy = [](RtpTransportModifier* self) {
            delete static_cast<std::shared_ptr<sender_counts>*>(self->data);
            delete self;
        };
        return modifier;
    }
};

class sip_door::events : public linphone::CoreListener
{
public:
    explicit events(sip_door* owner)
        : door(owner)
    {
    }

    void onAccountRegistrationStateChanged(const std::shared_ptr<linphone::Core>&,
                                           const std::shared_ptr<linphone::Account>&,
                                           linphone::RegistrationState state, const std::string&) override
    {
        if (door)
            door->is_registered = state == linphone::RegistrationState::Ok;
    }

    void onCallStateChanged(const std::shared_ptr<linphone::Core>&, const std::shared_ptr<linphone::Call>& call,
                            linphone::Call::State state, const std::string&) override
    {
        if (!door || call != door->current)
            return;
        door->call_states.append(state_name(state));
        if (state == linphone::Call::State::StreamsRunning)
            door->count_senders();
        if (state == linphone::Call::State::End || state == linphone::Call::State::Error) {
            const auto error = call->getErrorInfo();
            door->ended_with = error ? error->getProtocolCode() : 0;
        }
    }

    sip_door* door;
};

sip_door::sip_door(QObject* parent)
    : QObject(parent)
    , listener(std::make_shared<events>(this))
    , senders(std::make_shared<sender_counts>())
{
}

sip_door::~sip_door()
{
    listener->door = nullptr;
    if (ticker)
        ticker->stop();
    if (core) {
        core->removeListener(listener);
        core->stop();
    }
}

bool sip_door::start(const QString& folder, int port, const QString& user, const QString& password)
{
    core = db::sip::start_core(folder, true, start_timeout_ms);
    if (!db::sip::core_running(core))
        return false;
    core->addListener(listener);
    const std::shared_ptr<linphone::Factory> factory = linphone::Factory::get();
    const auto params = core->createAccountParams();
    params->setIdentityAddress(factory->createAddress(QStringLiteral("sip:%1@127.0.0.1").arg(user).toStdString()));
    params->setServerAddress(factory->createAddress(QStringLiteral("sip:127.0.0.1:%1").arg(port).toStdString()));
    params->enableRegister(true);
    core->addAuthInfo(factory->createAuthInfo(user.toStdString(), "", password.toStdString(), "", "", ""));
    const auto account = core->createAccount(params);
    core->addAccount(account);
    core->setDefaultAccount(account);

    ticker = new QTimer(this);
    ticker->setInterval(iterate_interval_ms);
    connect(ticker, &QTimer::timeout, this, [this] { core->iterate(); });
    ticker->start();
    return true;
}

bool sip_door::registered() const
{
    return is_registered;
}

bool sip_door::call(const QString& uri)
{
    call_states.clear();
    ended_with = 0;
    current = nullptr;
    senders = std::make_shared<sender_counts>();
    counting = false;
    const auto params = core->createCallParams(nullptr);
    params->enableVideo(false);
    const auto address = linphone::Factory::get()->createAddress(uri.toStdString());
    if (!address)
        return false;
    current = core->inviteAddressWithParams(address, params);
    return current != nullptr;
}

void sip_door::count_senders()
{
    if (counting || !current)
        return;
    static const auto meta_transport =
        reinterpret_cast<meta_transport_fn>(dlsym(RTLD_DEFAULT, "linphone_call_get_meta_rtp_transport"));
    static const auto append_modifier =
        reinterpret_cast<append_modifier_fn>(dlsym(RTLD_DEFAULT, "meta_rtp_transport_append_modifier"));
    RtpTransport* transport =
        meta_transport && append_modifier ? meta_transport(linphone::Object::sharedPtrToCPtr(current), 0) : nullptr;
    if (!transport)
        return;
    append_modifier(transport, sender_counts::make_modifier(senders));
    counting = true;
}

QMap<QString, int> sip_door::sound_senders() const
{
    const std::lock_guard<std::mutex> hold(senders->lock);
    return senders->packets;
}

bool sip_door::idle() const
{
    return !core || core->getCallsNb() == 0;
}

bool sip_door::transfer(const QString& uri)
{
    const auto address = linphone::Factory::get()->createAddress(uri.toStdString());
    return current && address && current->transferTo(address) == 0;
}

void sip_door::hang_up()
{
    if (current)
        current->terminate();
}

} // namespace testsupport
