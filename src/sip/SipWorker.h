// The SIP library's core on a thread of its own: it is made, iterated every 20 ms and
// stopped there, with the account and its calls, so that nothing a peer sends (a
// long caller id, a datagram of 60 KB) holds the GUI thread while the library parses
// it. QSipClient hands it its work through queued calls; its reports leave through
// signals, queued to the QSipClient's thread. Built into the SIP module.
#pragma once

#include "sip/sip_devices.h"
#include "sip/sip_engine.h"
#include "sip/sip_gate.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class Account;
class QTimer;

namespace linphone {
class Account;
class Core;
} // namespace linphone

class SipWorker : public QObject
{
    Q_OBJECT

public:
    // The pace of the core's work (Core::iterate).
    static constexpr int iterate_interval_ms = 20;
    // After a failed registration, the next attempt.
    static constexpr int register_retry_ms = 15000;
    // A SIP server whose name did not resolve is looked up again at this pace; the
    // account registers once it resolves and the gate is set to it.
    static constexpr int resolve_retry_ms = 2000;
    // An answered call whose sound sends nothing for this long has lost its sound
    // (50 packets a second while it works); looked at at the second pace.
    static constexpr int sound_stall_ms = 2000;
    static constexpr int sound_look_ms = 250;
    // How long the end waits for the registrar to take the unregister before the
    // core stops (a stopped core sends none).
    static constexpr int unregister_wait_ms = 2000;

    // Made on any thread, then moved to its own; start runs there.
    SipWorker() = default;
    ~SipWorker() override;

    // All of the following run on the worker's thread.

    // Starts the core (see db::sip::start_core) and its iteration; false when it does
    // not run.
    bool start(const db::sip::engine_options& settings);
    // Removes the account and stops the core.
    void finish();

    // Makes and registers the account; its reports carry `generation`.
    void setup(int generation, const QString& server, const QString& port, const QString& user,
               const QString& password);
    // Unregisters and deletes the account.
    void shutdown();
    void refresh();
    void answer(int callID);
    void reject(int callID);
    void busy(int callID);
    QList<db::sip::device_entry> device_entries() const;
    void set_devices(int captureId, int playbackId);
    // Answers through alive(token): the thread's loop turns.
    void ping(int token);

    // The account (null when none); any thread, for tests.
    Account* account() const { return made.load(); }
    // The UDP port the core listens on for SIP (0 before it runs); any thread.
    int sip_port() const { return listening_port.load(); }
    // The core lists a device that records and one that plays; any thread.
    bool sound_devices() const { return sound_present.load(); }

signals:
    void incomingCall(int generation, int callID, const QString& callerID);
    void endCall(int generation, int callID);
    void regStateChanged(int generation, bool active, int error);
    // The core's sound devices came or went.
    void soundChanged(bool present);
    // An answered call lost its sound, or has it again.
    void callSound(int generation, int callID, bool available);
    void alive(int token);

private:
    void iterate();
    void on_registration(int generation, bool active, int error);
    // The gate on the core's socket before a round of it; false: no round now.
    bool guard(const std::shared_ptr<linphone::Core>& guarded);
    // Registers the account set up once its server resolves (the gate set to it).
    void register_when_resolved();
    // Lists the sound devices anew while no call runs; reports a change.
    void check_sound();
    void watch_call_sound();
    void remember_default_devices();

    std::shared_ptr<linphone::Core> core;
    QTimer* ticker = nullptr;
    QTimer* retry = nullptr;
    QTimer* resolve_retry = nullptr;
    QTimer* sound_check = nullptr;
    bool iterating = false;
    bool had_calls = false;
    int account_generation = 0;
    // The device choice last applied (kept for the lists made anew); none yet.
    bool devices_chosen = false;
    int chosen_capture = 0;
    int chosen_playback = 0;
    std::atomic<bool> sound_present{false};
    std::atomic<int> listening_port{0};
    // What each answered call's sound has sent, and since when nothing more.
    struct sound_watch {
        std::uint64_t sent = 0;
        qint64 since_ms = 0;
        bool lost = false;
    };
    QHash<int, sound_watch> watched;
    QElapsedTimer watch_clock;
    qint64 last_look_ms = 0;
    Account* sip_account = nullptr;
    // The library account last removed, until its unregister is answered or the end.
    std::shared_ptr<linphone::Account> leaving;
    // Server, port, user and password of the account waiting for its server to
    // resolve; empty when none waits.
    QStringList unregistered;
    bool unresolved_logged = false;
    std::atomic<Account*> made{nullptr};
    // The SIP socket kept to the account's server.
    db::sip::gate gate;
    // The core's own default devices at start: what id 0 selects.
    std::string default_input;
    std::string default_output;
};
