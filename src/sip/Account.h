// The SIP account of the client: it registers with the SIP server, turns the SIP
// library's reports into Qt signals and keeps the incoming calls that still run.
// The SIP thread: the library reports from inside Core::iterate, which the SipWorker
// runs there; the QSipClient takes these signals queued on the GUI thread.
#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>

namespace linphone {
class Account;
class Call;
class Core;
} // namespace linphone

class Call;
class QTimer;

class Account : public QObject
{
    Q_OBJECT

public:
    // The code reported for a failed registration that carries none.
    static constexpr int no_answer_code = 408;
    // How long a registration is asked for. The library refreshes it before it runs
    // out, so a registrar that restarted and lost its bindings has them back within
    // this time, and a refresh that fails shows within it.
    static constexpr int register_expires_s = 50;
    // How long a registration may stay in progress after a refusal (401, 407) before
    // the refusal is reported.
    static constexpr int refusal_check_ms = 2000;
    // The longest caller id an incoming call may have; a longer one is declined with
    // 403 and not reported (no door has such a login).
    static constexpr int max_caller_length = 64;

    Account(std::shared_ptr<linphone::Core> core, QObject* parent);
    // Stops listening to the library, ends and deletes every call still listed.
    ~Account() override;

    // Registers "sip:user@server:port" at the same address with the password for any
    // realm. Any empty field: nothing registers and nothing is reported.
    void setup(const QString& server, const QString& port, const QString& user, const QString& password);
    // Whether setup made a library account.
    bool registers() const { return sip_account != nullptr; }
    // Removes the library account and every credential; its later reports are dropped.
    // Returns the removed library account (null when there was none), whose
    // unregister the core sends as it iterates.
    std::shared_ptr<linphone::Account> shutdown();
    // Sends the registration again (nothing without a library account).
    void refresh();

    // The listed call with our id, or null.
    Call* findCall(int id) const;
    // Emits endCall with the call's id, then drops it from the list (not deleting
    // it); false when it was not listed.
    bool removeCall(Call* call);
    int call_count() const { return calls.size(); }
    const QList<Call*>& listed_calls() const { return calls; }

    // "sip:" + user + "@" + server + ":" + port
    static QString address(const QString& server, const QString& port, const QString& user);
    // The caller's user part in the remote Contact as the library gives it, with or
    // without angle brackets (letters, digits, "-_.!~*'()&=+$,;?/" and %-escapes, as
    // written); empty when the address has no user part.
    static QString caller_id(const QString& contact);

signals:
    void incomingCall(int callID, const QString& callerID);
    void endCall(int callID);
    void regStateChanged(bool active, int error);

private:
    class events;
    friend class events;

    void registration_changed(const std::shared_ptr<linphone::Account>& account, int state);
    void call_state_changed(const std::shared_ptr<linphone::Call>& call, int state);
    Call* find(const std::shared_ptr<linphone::Call>& call) const;
    void check_refusal();

    std::shared_ptr<linphone::Core> core;
    std::shared_ptr<events> listener;
    std::shared_ptr<linphone::Account> sip_account;
    QTimer* refusal_check;
    QList<Call*> calls;
    int next_call_id = 0;
};
