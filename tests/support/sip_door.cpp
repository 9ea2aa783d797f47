#include "support/sip_door.h"

#include "sip/sip_core.h"

#include <QtCore/QTimer>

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

} // namespace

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
    const auto params = core->createCallParams(nullptr);
    params->enableVideo(false);
    const auto address = linphone::Factory::get()->createAddress(uri.toStdString());
    if (!address)
        return false;
    current = core->inviteAddressWithParams(address, params);
    return current != nullptr;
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
