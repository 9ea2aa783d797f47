#include "sip/Account.h"

#include "sip/sip_module_log.h"
#include "sip/sip_gate.h"
#include "sip/Call.h"

#include <QtCore/QDebug>
#include <QtCore/QTimer>
#include <QtCore/QRegularExpression>

#include <linphone++/account.hh>
#include <linphone++/account_params.hh>
#include <linphone++/address.hh>
#include <linphone++/auth_info.hh>
#include <linphone++/call.hh>
#include <linphone++/core.hh>
#include <linphone++/core_listener.hh>
#include <linphone++/enums.hh>
#include <linphone++/error_info.hh>
#include <linphone++/factory.hh>

// The gate refuses longer caller ids before the library reads them; the check here
// stands behind it.
static_assert(Account::max_caller_length == db::sip::gate::max_caller_length, "one caller id limit");

// The core's reports, handed to the Account while it lives.
class Account::events : public linphone::CoreListener
{
public:
    explicit events(Account* owner)
        : account(owner)
    {
    }

    void onAccountRegistrationStateChanged(const std::shared_ptr<linphone::Core>&,
                                           const std::shared_ptr<linphone::Account>& sip_account,
                                           linphone::RegistrationState state, const std::string&) override
    {
        if (account)
            account->registration_changed(sip_account, static_cast<int>(state));
    }

    void onCallStateChanged(const std::shared_ptr<linphone::Core>&, const std::shared_ptr<linphone::Call>& call,
                            linphone::Call::State state, const std::string&) override
    {
        if (account)
            account->call_state_changed(call, static_cast<int>(state));
    }

    Account* account;
};

Account::Account(std::shared_ptr<linphone::Core> sip_core, QObject* parent)
    : QObject(parent)
    , core(std::move(sip_core))
    , listener(std::make_shared<events>(this))
    , refusal_check(new QTimer(this))
{
    core->addListener(listener);
    refusal_check->setSingleShot(true);
    refusal_check->setInterval(refusal_check_ms);
    connect(refusal_check, &QTimer::timeout, this, &Account::check_refusal);
}

Account::~Account()
{
    listener->account = nullptr;
    core->removeListener(listener);
    for (Call* call : qAsConst(calls)) {
        call->end();
        delete call;
    }
    calls.clear();
}

QString Account::address(const QString& server, const QString& port, const QString& user)
{
    return QStringLiteral("sip:") + user + QLatin1Char('@') + server + QLatin1Char(':') + port;
}

QString Account::caller_id(const QString& contact)
{
    // The user part of the address (after any display name): unreserved characters,
    // escapes and the user-unreserved ones ("&=+$,;?/"), kept as written.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(?:(?:"[^"]*"\s*|[^<"]*)<)?sip:((?:[A-Za-z0-9\-_.!~*'()&=+$,;?/]|%[0-9A-Fa-f]{2})*)@)"));
    const QRegularExpressionMatch match = pattern.match(contact);
    return match.hasMatch() ? match.captured(1) : QString();
}

void Account::setup(const QString& server, const QString& port, const QString& user, const QString& password)
{
    if (user.isEmpty() || password.isEmpty() || server.isEmpty() || port.isEmpty())
        return;
    const std::shared_ptr<linphone::Factory> factory = linphone::Factory::get();
    const QString uri = address(server, port, user);
    const std::shared_ptr<linphone::Address> identity = factory->createAddress(uri.toStdString());
    if (!identity) {
        db::sip::module_log(QStringLiteral("sip. invalid account address %1").arg(uri));
        return;
    }
    const std::shared_ptr<linphone::AccountParams> params = core->createAccountParams();
    params->setIdentityAddress(identity);
    params->setServerAddress(identity);
    params->enableRegister(true);
    params->setExpires(register_expires_s);
    core->addAuthInfo(factory->createAuthInfo(user.toStdString(), "", password.toStdString(), "", "", ""));
    const std::shared_ptr<linphone::Account> made = core->createAccount(params);
    if (!made || core->addAccount(made) != 0) {
        db::sip::module_log(QStringLiteral("sip. cannot add account %1").arg(uri));
        core->clearAllAuthInfo();
        return;
    }
    sip_account = made;
}

std::shared_ptr<linphone::Account> Account::shutdown()
{
    std::shared_ptr<linphone::Account> gone = sip_account;
    if (gone) {
        sip_account = nullptr;
        core->removeAccount(gone);
    }
    core->clearAllAuthInfo();
    return gone;
}

void Account::refresh()
{
    if (sip_account)
        sip_account->refreshRegister();
}

Call* Account::findCall(int id) const
{
    for (Call* call : calls) {
        if (call->getId() == id)
            return call;
    }
    return nullptr;
}

bool Account::removeCall(Call* call)
{
    emit endCall(call->getId());
    return calls.removeOne(call);
}

Call* Account::find(const std::shared_ptr<linphone::Call>& call) const
{
    for (Call* listed : calls) {
        if (listed->sip_call() == call)
            return listed;
    }
    return nullptr;
}

void Account::registration_changed(const std::shared_ptr<linphone::Account>& reporting, int state)
{
    if (!sip_account || reporting != sip_account)
        return;
    bool active = false;
    int code = 0;
    refusal_check->stop();
    switch (static_cast<linphone::RegistrationState>(state)) {
    case linphone::RegistrationState::Progress:
        refusal_check->start();
        return;
    case linphone::RegistrationState::Ok:
        active = true;
        code = 200;
        break;
    case linphone::RegistrationState::Failed: {
        const std::shared_ptr<linphone::ErrorInfo> error = reporting->getErrorInfo();
        code = error ? error->getProtocolCode() : 0;
        if (code == 0)
            code = no_answer_code;
        break;
    }
    case linphone::RegistrationState::Cleared:
        break;
    default:
        return;
    }
    qDebug() << "\n==";
    qDebug() << (active ? "active" : "inactive");
    qDebug() << code;
    emit regStateChanged(active, code);
}

void Account::check_refusal()
{
    // A 401 or 407 without a challenge that the library can answer leaves the
    // registration in progress, with the library trying again much later and
    // reporting nothing: the refusal is reported as the failure it is.
    if (!sip_account || sip_account->getState() != linphone::RegistrationState::Progress)
        return;
    const std::shared_ptr<linphone::ErrorInfo> error = sip_account->getErrorInfo();
    const int code = error ? error->getProtocolCode() : 0;
    if (code == 401 || code == 407) {
        db::sip::module_log(QStringLiteral("sip. the registrar refused with %1 and no challenge to answer").arg(code));
        emit regStateChanged(false, code);
    }
}

void Account::call_state_changed(const std::shared_ptr<linphone::Call>& call, int state)
{
    switch (static_cast<linphone::Call::State>(state)) {
    case linphone::Call::State::IncomingReceived: {
        if (find(call))
            return;
        const QString caller = caller_id(QString::fromStdString(call->getRemoteContact()));
        if (caller.size() > max_caller_length) {
            // No door has such a login: declined with 403, out of the library's
            // callback, and nothing is told.
            db::sip::module_log(QStringLiteral("sip. declined a call from a caller id of %1 characters: %2...")
                                    .arg(caller.size())
                                    .arg(caller.left(max_caller_length)));
            const std::shared_ptr<linphone::Call> refused = call;
            QMetaObject::invokeMethod(
                this, [refused] { refused->decline(linphone::Reason::Forbidden); }, Qt::QueuedConnection);
            return;
        }
        auto* made = new Call(*this, next_call_id++, call);
        calls.append(made);
        qDebug() << "\n==";
        qDebug() << "on incoming call";
        emit incomingCall(made->getId(), caller);
        break;
    }
    case linphone::Call::State::OutgoingInit: {
        // This client calls no one: a call the library starts by itself (the transfer
        // a peer asks for with a REFER) is ended as soon as the library is out of its
        // start (ending it inside aborts the library).
        db::sip::module_log(QStringLiteral("sip. an outgoing call (a transfer a peer asked for) is ended"));
        const std::shared_ptr<linphone::Call> outgoing = call;
        QMetaObject::invokeMethod(this, [outgoing] { outgoing->terminate(); }, Qt::QueuedConnection);
        break;
    }
    case linphone::Call::State::StreamsRunning:
    case linphone::Call::State::UpdatedByRemote: {
        if (Call* listed = find(call))
            listed->keep_media_to_the_peer();
        break;
    }
    case linphone::Call::State::End:
    case linphone::Call::State::Error: {
        Call* listed = find(call);
        if (!listed)
            return;
        removeCall(listed);
        delete listed;
        break;
    }
    default:
        break;
    }
}
