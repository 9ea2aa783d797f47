// The SIP endpoint as the program drives it. Its implementation (QSipClient, on
// liblinphone) lives in a module of its own, "velunar_sip", which runs in a process
// of its own ("velunar-sip", driven by process_engine) started when SIP is first
// needed: what crashes the SIP library ends that process, not the program, and a
// start without incoming calls loads none of the library's shared libraries.
#pragma once

#include "sip/sip_devices.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>

class QObject;

namespace db::sip {

// How long the start of the SIP library waits for its core to run.
constexpr int default_start_timeout_ms = 2000;
// The grammar the SIP library parses SIP identities with (a message's sender): a file
// of its Debian package linphone-common, without which the library aborts the
// process at the first such message.
constexpr char default_identity_grammar[] = "identity_grammar";
// While no call runs, the sound devices are listed anew at this pace.
constexpr int default_sound_check_ms = 10000;
// The error of stateChanged(false, error) while the SIP process restarts (after it
// ended unasked).
constexpr int restarting_code = -1;

struct engine_options {
    // The core's configuration and data folder; empty: the application data folder
    // + "/sip". Made when missing.
    QString folder;
    int start_timeout_ms = default_start_timeout_ms;
    // Calls play and record files in place of sound devices (tests).
    bool use_files = false;
    // Checked before the core starts: when it cannot be loaded the core does not
    // start (tests name a missing one).
    QString identity_grammar = QString::fromLatin1(default_identity_grammar);
    int sound_check_ms = default_sound_check_ms;
    // How the SIP server's name becomes its IPv4 address (dotted; empty when it does
    // not resolve), called on the SIP thread; unset: the system's resolver (tests
    // make a name fail for a while).
    std::function<QString(const QString& host)> resolve;
    // The module runs in this process (the module's own tests, which reach into it;
    // a set `resolve` needs it); otherwise in the SIP process.
    bool in_process = false;
};

// The endpoint's calls. object() is the endpoint itself, a QObject with the signals
// incomingCall(int callID, QString callerID), endCall(int callID),
// stateChanged(bool active, int error), soundChanged(bool present) (sound devices
// came or went) and callSound(int callID, bool available) (an answered call lost its
// sound or has it again); it belongs to the parent it was made with.
class engine
{
public:
    virtual ~engine() = default;

    virtual QObject* object() = 0;
    // The core reached its running state.
    virtual bool running() const = 0;
    // An account exists (registered or not).
    virtual bool has_account() const = 0;
    virtual bool is_registered() const = 0;
    // The SIP library lists a sound device that records and one that plays.
    virtual bool sound_devices() const = 0;
    virtual void initAccount(const QString& serverAddress, const QString& serverPort, const QString& user,
                             const QString& password) = 0;
    virtual bool has_account_for(const QString& serverAddress, const QString& serverPort, const QString& user,
                                 const QString& password) const = 0;
    virtual void refreshAccount() = 0;
    virtual void answer(int callID) = 0;
    virtual void reject(int callID) = 0;
    // Declines a ringing call with 486 Busy Here, then drops it: endCall follows.
    virtual void busy(int callID) = 0;
    virtual void removeAccount() = 0;
    virtual QList<audio_device> inputDevices() const = 0;
    virtual QList<audio_device> outputDevices() const = 0;
    virtual void setAudioDevices(int captureId, int playbackId) = 0;
    // Answers through the endpoint's signal alive(int token) once the thread that
    // drives the SIP library has run what was handed to it before: the library does
    // not hang. An endpoint without such a thread answers nothing.
    virtual void ping(int token) { static_cast<void>(token); }
};

// Where the module's journal lines go: its notes and its errors.
using log_sink = void (*)(const QString& message);
// The module's one entry point, "velunar_sip_make_engine".
using make_engine_function = engine* (*)(const engine_options& options, QObject* parent, log_sink log,
                                         log_sink error_log);

// Makes an endpoint owned by parent: by default one that starts the SIP process
// (process_engine); with options.in_process the module is loaded into this process
// (the first call; beside the executable, else where the build put it, else by the
// system's library path), null when it cannot be loaded: the journal says why, once.
// GUI thread.
engine* make_engine(const engine_options& options, QObject* parent);

} // namespace db::sip
