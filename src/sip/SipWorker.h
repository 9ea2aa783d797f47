// The SIP library's core on a thread of its own: it is made, iterated every 20 ms and
// stopped there, with the account and its calls, so that nothing a peer sends (a
// long caller id, a datagram of 60 KB) holds the GUI thread while the library parses
// it. QSipClient hands it its work through queued calls; its reports leave through
// signals, queued to the QSipClient's thread. Built into the SIP module.
#pragma once

#include "sip/sip_devices.h"
#include "sip/sip_engine.h"
#include "sip/sip_gate.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <atomic>
#include <memory>
#include <string>

class Account;
class QTimer;

namespace linphone {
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

    // The account (null when none); any thread, for tests.
    Account* account() const { return made.load(); }

signals:
    void incomingCall(int generation, int callID, const QString& callerID);
    void endCall(int generation, int callID);
    void regStateChanged(int generation, bool active, int error);

private:
    void iterate();
    void on_registration(int generation, bool active, int error);
    void keep_to_server(const QString& server);

    std::shared_ptr<linphone::Core> core;
    QTimer* ticker = nullptr;
    QTimer* retry = nullptr;
    bool iterating = false;
    Account* sip_account = nullptr;
    std::atomic<Account*> made{nullptr};
    // The SIP socket kept to the account's server.
    db::sip::gate gate;
    // The core's own default devices at start: what id 0 selects.
    std::string default_input;
    std::string default_output;
};
