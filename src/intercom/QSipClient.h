// The SIP endpoint of the intercom: one SIP library core (liblinphone), made and
// driven on the GUI thread, with the account that registers and answers the door
// intercoms' calls and the choice of the call's sound devices.
#pragma once

#include "intercom/sip_devices.h"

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

class QSipClient : public QObject
{
    Q_OBJECT

public:
    // How long the start waits for the core to run.
    static constexpr int default_start_timeout_ms = 2000;
    // The pace of the core's work (Core::iterate) on the GUI thread.
    static constexpr int iterate_interval_ms = 20;
    // The error reported when the core does not run.
    static constexpr int not_running_code = 1;

    struct options {
        // The core's configuration and data folder; empty: the application data
        // folder + "/sip". Made when missing.
        QString folder;
        int start_timeout_ms = default_start_timeout_ms;
        // Calls play and record files in place of sound devices (tests).
        bool use_files = false;
    };

    // Starts the library: UDP on a random port only, no IPv6, no video, no ring of
    // its own. A failure is logged; the object is made all the same and every
    // initAccount then reports the library as not running.
    explicit QSipClient(QObject* parent = nullptr);
    QSipClient(const options& settings, QObject* parent);
    ~QSipClient() override;

    // The core reached its running state.
    bool running() const;

    // Creates and registers the account unless one exists (registered or not). Any
    // empty field: no account, a journal record that says which, no report.
    void initAccount(const QString& serverAddress, const QString& serverPort, const QString& user,
                     const QString& password);
    // An account exists and was made from exactly these data.
    bool has_account_for(const QString& serverAddress, const QString& serverPort, const QString& user,
                         const QString& password) const;
    // Sends the account's registration again (nothing without an account).
    void refreshAccount();
    // Answers a ringing call; an unknown id, or no account, does nothing.
    void answer(int callID);
    // Declines a ringing call (603) or hangs up an answered one, then drops it: endCall
    // follows. An unknown id, or no account, does nothing.
    void reject(int callID);
    // Unregisters and deletes the account, then reports (false, 0) at once; nothing
    // without an account.
    void removeAccount();

    QList<db::sip::audio_device> inputDevices() const;
    QList<db::sip::audio_device> outputDevices() const;
    // Ids of the lists above: 0 or below the system's default, an id past the last
    // listed device leaves that side as it is.
    void setAudioDevices(int captureId, int playbackId);

    // The account (null when none) and the core, for the owner's tests.
    Account* account() const { return sip_account; }
    bool is_registered() const { return registered; }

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
