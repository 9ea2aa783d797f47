// The SIP endpoint of the intercom: one SIP library core (liblinphone), made and
// driven on the GUI thread, with the account that registers and answers the door
// intercoms' calls and the choice of the call's sound devices. Built into the SIP
// module (velunar_sip), not into the program: the program makes it through
// db::sip::make_engine and calls it as a db::sip::engine.
#pragma once

#include "intercom/sip_devices.h"
#include "intercom/sip_engine.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <string>

class Account;
class QTimer;

namespace linphone {
class AudioDevice;
class Core;
} // namespace linphone

class QSipClient : public QObject, public db::sip::engine
{
    Q_OBJECT

public:
    // How long the start waits for the core to run.
    static constexpr int default_start_timeout_ms = db::sip::default_start_timeout_ms;
    // The pace of the core's work (Core::iterate) on the GUI thread.
    static constexpr int iterate_interval_ms = 20;
    // The error reported when the core does not run.
    static constexpr int not_running_code = 1;

    using options = db::sip::engine_options;

    // Starts the library: UDP on a random port only, no IPv6, no video, no ring of
    // its own. A failure is logged; the object is made all the same and every
    // initAccount then reports the library as not running.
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
    // Unregisters and deletes the account, then reports (false, 0) at once; nothing
    // without an account.
    void removeAccount() override;

    QList<db::sip::audio_device> inputDevices() const override;
    QList<db::sip::audio_device> outputDevices() const override;
    // Ids of the lists above: 0 or below the system's default, an id past the last
    // listed device leaves that side as it is.
    void setAudioDevices(int captureId, int playbackId) override;

    // The account (null when none) and the core, for the owner's tests.
    Account* account() const { return sip_account; }
    bool has_account() const override { return sip_account != nullptr; }
    bool is_registered() const override { return registered; }
    QObject* object() override { return this; }

signals:
    void incomingCall(int callID, const QString& callerID);
    void endCall(int callID);
    void stateChanged(bool active, int error);

public slots:
    void onRegStateChanged(bool active, int error);

private:
    void start_library(const options& settings);
    void iterate();
    QList<db::sip::device_entry> device_entries() const;

    std::shared_ptr<linphone::Core> core;
    QTimer* ticker = nullptr;
    bool iterating = false;
    Account* sip_account = nullptr;
    QStringList account_data;  // server, port, user, password of the account
    bool registered = false;
    // The core's own default devices at start: what id 0 selects.
    std::string default_input;
    std::string default_output;
};
