// The SIP endpoint of the intercom: one SIP library core (liblinphone), made and
// driven on a thread of its own (SipWorker), with the account that registers and
// answers the door intercoms' calls and the choice of the call's sound devices. Its
// calls come from the GUI thread and hand the work to that thread; its signals leave
// on the GUI thread. Built into the SIP module (velunar_sip), not into the program:
// the program makes it through db::sip::make_engine and calls it as a
// db::sip::engine.
#pragma once

#include "sip/sip_devices.h"
#include "sip/sip_engine.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <string>

class Account;
class QThread;
class SipWorker;

class QSipClient : public QObject, public db::sip::engine
{
    Q_OBJECT

public:
    // How long the start waits for the core to run.
    static constexpr int default_start_timeout_ms = db::sip::default_start_timeout_ms;
    // How long the end waits for the SIP thread to stop.
    static constexpr int stop_wait_ms = 5000;
    // How long the start waits for the SIP thread beyond the core's own start time.
    static constexpr int start_wait_margin_ms = 3000;
    // How long a device list waits for the SIP thread; empty lists after it.
    static constexpr int device_wait_ms = 2000;
    // The error reported when the core does not run.
    static constexpr int not_running_code = 1;

    using options = db::sip::engine_options;

    // Starts the library: UDP on a random port only, no IPv6, no video, no ring of
    // its own, waiting for it at most start_timeout_ms + start_wait_margin_ms. A
    // failure is logged; the object is made all the same and every initAccount then
    // reports the library as not running.
    explicit QSipClient(QObject* parent = nullptr);
    QSipClient(const options& settings, QObject* parent);
    ~QSipClient() override;

    // The core reached its running state.
    bool running() const override;

    // Creates and registers the account unless one exists (registered or not). Any
    // empty field: no account, a journal record that says which, no report.
    void initAccount(const QString& serverAddress, const QString& serverPort, const QString& user,
                     const QString& password) override;
    // An account exists and was made from exactly these data.
    bool has_account_for(const QString& serverAddress, const QString& serverPort, const QString& user,
                         const QString& password) const override;
    // Sends the account's registration again (nothing without an account).
    void refreshAccount() override;
    // Answers a ringing call; an unknown id, or no account, does nothing.
    void answer(int callID) override;
    // Declines a ringing call (603) or hangs up an answered one, then drops it: endCall
    // follows. An unknown id, or no account, does nothing.
    void reject(int callID) override;
    // Declines a ringing call with 486 Busy Here, then drops it: endCall follows.
    void busy(int callID) override;
    // Unregisters and deletes the account, then reports (false, 0) at once; nothing
    // without an account.
    void removeAccount() override;

    // Both wait for the SIP thread at most device_wait_ms.
    QList<db::sip::audio_device> inputDevices() const override;
    QList<db::sip::audio_device> outputDevices() const override;
    // Ids of the lists above: 0 or below the system's default, an id past the last
    // listed device leaves that side as it is.
    void setAudioDevices(int captureId, int playbackId) override;
    // Answered from the SIP thread, after the work handed before it.
    void ping(int token) override;

    // The account (null when none; it lives on the SIP thread), for the owner's tests.
    Account* account() const;
    // The SIP thread.
    QThread* sip_thread() const { return thread; }
    // The UDP port the core listens on for SIP; 0 before it runs.
    int sip_port() const;
    bool has_account() const override { return !account_data.isEmpty(); }
    bool is_registered() const override { return registered; }
    bool sound_devices() const override { return sound_present; }
    QObject* object() override { return this; }

signals:
    void incomingCall(int callID, const QString& callerID);
    void endCall(int callID);
    void stateChanged(bool active, int error);
    void soundChanged(bool present);
    void callSound(int callID, bool available);
    void alive(int token);

public slots:
    void onRegStateChanged(bool active, int error);

private:
    void start_library(const options& settings);
    QList<db::sip::device_entry> device_entries() const;
    // Runs work on the SIP thread, after what was handed before.
    template <typename Work>
    void post(Work work);
    // Runs work on the SIP thread and waits for its result at most wait_ms; false
    // when it did not come in time (the work still runs later, into nothing).
    template <typename Result, typename Work>
    bool call(Work work, int wait_ms, Result* result) const;

    QThread* thread = nullptr;
    SipWorker* worker = nullptr;
    bool core_running = false;
    // Reports of an account removed since are dropped: each account has its number.
    int generation = 0;
    QStringList account_data;  // server, port, user, password of the account
    bool registered = false;
    bool sound_present = false;
};
