// One incoming SIP call of an Account: our own id for the SIP library's call. Its
// sound runs through the core's chosen devices; the Account drops it when it ends.
#pragma once

#include <memory>

namespace linphone {
class Call;
}

class Account;

class Call
{
public:
    Call(Account& owner, int callId, std::shared_ptr<linphone::Call> call);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    int getId() const { return id; }
    Account& account() const { return owner; }
    const std::shared_ptr<linphone::Call>& sip_call() const { return call; }

    // Still ringing here: not yet answered.
    bool ringing() const;
    // Each logs a failed result and returns whether the library took it.
    bool accept();
    // A ringing call is declined (603 Decline); an answered one is hung up.
    bool end();
    // A ringing call is declined with 486 Busy Here; false for an answered one.
    bool busy();
    // Its media from its peer only (once per stream transport), when its streams run.
    void keep_media_to_the_peer();

private:
    Account& owner;
    int id;
    std::shared_ptr<linphone::Call> call;
    void* guarded_transport = nullptr;  // the sound stream's transport the guard is on
};
