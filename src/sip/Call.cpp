#include "sip/Call.h"

#include "sip/sip_media_guard.h"
#include "sip/sip_module_log.h"

#include <linphone++/call.hh>
#include <linphone++/enums.hh>

namespace {

void log_failure(const char* what, int id, linphone::Status status)
{
    if (status != 0)
        db::sip::module_log(QStringLiteral("sip. %1 failed for call %2, status %3")
                          .arg(QLatin1String(what))
                          .arg(id)
                          .arg(status));
}

} // namespace

Call::Call(Account& account, int callId, std::shared_ptr<linphone::Call> sipCall)
    : owner(account)
    , id(callId)
    , call(std::move(sipCall))
{
}

Call::~Call() = default;

bool Call::ringing() const
{
    const linphone::Call::State state = call->getState();
    return state == linphone::Call::State::IncomingReceived || state == linphone::Call::State::IncomingEarlyMedia
           || state == linphone::Call::State::PushIncomingReceived;
}

bool Call::accept()
{
    const linphone::Status status = call->accept();
    log_failure("answer", id, status);
    return status == 0;
}

bool Call::end()
{
    const linphone::Status status = ringing() ? call->decline(linphone::Reason::Declined) : call->terminate();
    log_failure("reject", id, status);
    return status == 0;
}

bool Call::busy()
{
    if (!ringing())
        return false;
    const linphone::Status status = call->decline(linphone::Reason::Busy);
    log_failure("busy", id, status);
    return status == 0;
}

void Call::keep_media_to_the_peer()
{
    db::sip::keep_media_to_the_peer(call, id, &guarded_transport);
}
