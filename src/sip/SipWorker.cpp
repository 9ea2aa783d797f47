#include "sip/SipWorker.h"

#include "sip/Account.h"
#include "sip/Call.h"
#include "sip/sip_core.h"
#include "sip/sip_module_log.h"
#include "sip/sip_sound.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <linphone++/account.hh>
#include <linphone++/audio_device.hh>
#include <linphone++/call.hh>
#include <linphone++/enums.hh>
// after enums.hh, which it needs
#include <linphone++/config.hh>
#include <linphone++/core.hh>
#include <linphone++/transports.hh>

#include <vector>

namespace {

std::shared_ptr<linphone::AudioDevice> device_by_id(const std::shared_ptr<linphone::Core>& core, const std::string& id)
{
    for (const auto& device : core->getExtendedAudioDevices()) {
        if (device->getId() == id)
            return device;
    }
    return nullptr;
}

} // namespace

SipWorker::~SipWorker()
{
    finish();
}

bool SipWorker::start(const db::sip::engine_options& settings)
{
    const QString folder = settings.folder.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/sip")
                               : settings.folder;
    if (!db::sip::grammar_present(settings.identity_grammar))
        return false;
    if (!settings.use_files && QDir().mkpath(folder))
        db::sip::keep_sound_memory_unshared(folder);
    gate.set_resolver(settings.resolve);
    // The gate is on the socket from the core's first round: with no server yet,
    // every request is refused (a core for the device lists alone stays so).
    core = db::sip::start_core(folder, settings.use_files, settings.start_timeout_ms,
                               [this](const std::shared_ptr<linphone::Core>& starting) { return guard(starting); });
    if (!db::sip::core_running(core))
        return false;
    // A core that ran at once had no round of its start: the gate goes on now.
    guard(core);
    if (!settings.use_files)
        db::sip::drop_shared_sound_connection(core);
    remember_default_devices();
    sound_present = settings.use_files || db::sip::has_sound_devices(core);
    if (!sound_present)
        db::sip::module_log(QStringLiteral("sip. no sound device: calls have no sound until one comes"));
    watch_clock.start();
    ticker = new QTimer(this);
    ticker->setInterval(iterate_interval_ms);
    connect(ticker, &QTimer::timeout, this, &SipWorker::iterate);
    ticker->start();
    retry = new QTimer(this);
    retry->setSingleShot(true);
    retry->setInterval(register_retry_ms);
    connect(retry, &QTimer::timeout, this, &SipWorker::refresh);
    resolve_retry = new QTimer(this);
    resolve_retry->setInterval(resolve_retry_ms);
    connect(resolve_retry, &QTimer::timeout, this, &SipWorker::register_when_resolved);
    if (!settings.use_files) {
        sound_check = new QTimer(this);
        // While no call runs the devices are listed anew at this pace (a sound server
        // that came or went), and when the last call has ended.
        sound_check->setInterval(settings.sound_check_ms);
        connect(sound_check, &QTimer::timeout, this, &SipWorker::check_sound);
        sound_check->start();
    }
    return true;
}

void SipWorker::finish()
{
    if (ticker)
        ticker->stop();
    if (retry)
        retry->stop();
    if (sound_check)
        sound_check->stop();
    shutdown();
    // The registrar hears the unregister before the core stops, within a bounded wait.
    QElapsedTimer waited;
    waited.start();
    while (core && leaving && !waited.hasExpired(unregister_wait_ms)) {
        const linphone::RegistrationState state = leaving->getState();
        if (state != linphone::RegistrationState::Ok && state != linphone::RegistrationState::Progress)
            break;
        iterate();
        QThread::msleep(10);
    }
    leaving.reset();
    // The core may read its socket while it stops, past the rounds the gate sees.
    gate.shut();
    if (core) {
        core->stop();
        core.reset();
    }
    gate.open();
}

void SipWorker::iterate()
{
    // The library's reports leave through queued signals, so nothing here runs an
    // event loop; the guard keeps a nested one from iterating inside iterate.
    if (iterating || !core)
        return;
    iterating = true;
    if (guard(core))
        core->iterate();
    iterating = false;
    if (!sound_check)
        return;
    const bool calls = core->getCallsNb() > 0;
    if (calls)
        watch_call_sound();
    else if (had_calls)
        check_sound();
    had_calls = calls;
}

bool SipWorker::guard(const std::shared_ptr<linphone::Core>& guarded)
{
    // The gate follows the library's socket before each round; what the library
    // reads of it goes through the gate as it reads.
    const int port = guarded->getTransportsUsed()->getUdpPort();
    listening_port = port;
    return gate.keep(port);
}

void SipWorker::remember_default_devices()
{
    default_input.clear();
    default_output.clear();
    if (const auto input = core->getDefaultInputAudioDevice())
        default_input = input->getId();
    if (const auto output = core->getDefaultOutputAudioDevice())
        default_output = output->getId();
}

void SipWorker::check_sound()
{
    // The devices of a running call's sound must not go under it.
    if (!core || core->getCallsNb() > 0)
        return;
    watched.clear();
    db::sip::reload_sound_devices(core);
    remember_default_devices();
    if (devices_chosen)
        set_devices(chosen_capture, chosen_playback);
    const bool present = db::sip::has_sound_devices(core);
    if (present == sound_present.load())
        return;
    sound_present = present;
    db::sip::module_log(present ? QStringLiteral("sip. sound devices are back")
                                : QStringLiteral("sip. no sound device: calls have no sound until one comes"));
    emit soundChanged(present);
}

void SipWorker::watch_call_sound()
{
    const qint64 now = watch_clock.elapsed();
    if (!sip_account || now - last_look_ms < sound_look_ms)
        return;
    last_look_ms = now;
    QHash<int, sound_watch> looked;
    for (Call* call : sip_account->listed_calls()) {
        if (call->sip_call()->getState() != linphone::Call::State::StreamsRunning)
            continue;
        const std::uint64_t sent = db::sip::sent_sound_packets(call->sip_call());
        sound_watch watch = watched.value(call->getId(), sound_watch{sent, now, false});
        if (sent != watch.sent) {
            watch.sent = sent;
            watch.since_ms = now;
            if (watch.lost) {
                watch.lost = false;
                db::sip::module_log(QStringLiteral("sip. call %1: its sound runs again").arg(call->getId()));
                emit callSound(account_generation, call->getId(), true);
            }
        } else if (!watch.lost && now - watch.since_ms >= sound_stall_ms) {
            watch.lost = true;
            db::sip::module_log(QStringLiteral("sip. call %1: no sound: nothing captured and sent for %2 ms (%3 packets "
                                               "sent before); the sound device or the sound server is gone")
                                    .arg(call->getId())
                                    .arg(now - watch.since_ms)
                                    .arg(watch.sent));
            emit callSound(account_generation, call->getId(), false);
        }
        looked.insert(call->getId(), watch);
    }
    watched = looked;
}

void SipWorker::setup(int generation, const QString& server, const QString& port, const QString& user,
                      const QString& password)
{
    if (!core || sip_account)
        return;
    sip_account = new Account(core, this);
    made = sip_account;
    account_generation = generation;
    connect(sip_account, &Account::incomingCall, this,
            [this, generation](int callID, const QString& callerID) { emit incomingCall(generation, callID, callerID); });
    connect(sip_account, &Account::endCall, this, [this, generation](int callID) { emit endCall(generation, callID); });
    connect(sip_account, &Account::regStateChanged, this,
            [this, generation](bool active, int error) { on_registration(generation, active, error); });
    unregistered = QStringList{server, port, user, password};
    unresolved_logged = false;
    register_when_resolved();
}

void SipWorker::register_when_resolved()
{
    if (!sip_account || unregistered.isEmpty())
        return;
    // Nothing registers before the gate lets the server alone in: a name that does
    // not resolve now is looked up again, and the state reads as a registration
    // without an answer meanwhile.
    if (!gate.set_server(unregistered.at(0))) {
        if (!unresolved_logged) {
            unresolved_logged = true;
            db::sip::module_log(QStringLiteral("sip. the SIP server %1 does not resolve: nothing reaches the SIP "
                                               "library and nothing registers until it does; looked up again every "
                                               "%2 ms")
                                    .arg(unregistered.at(0))
                                    .arg(resolve_retry_ms));
            emit regStateChanged(account_generation, false, Account::no_answer_code);
        }
        resolve_retry->start();
        return;
    }
    resolve_retry->stop();
    if (unresolved_logged)
        db::sip::module_log(QStringLiteral("sip. the SIP server %1 resolves (%2): registering")
                                .arg(unregistered.at(0), gate.server_address()));
    // The calls' sound binds to the local address that reaches the server.
    core->getConfig()->setString("rtp", "bind_address", gate.local_address().toStdString());
    const QStringList data = unregistered;
    unregistered.clear();
    sip_account->setup(data.at(0), data.at(1), data.at(2), data.at(3));
}

void SipWorker::on_registration(int generation, bool active, int error)
{
    // A registration the registrar did not answer, or failed on its side, is tried
    // again soon rather than at the library's own pace; a refusal (401, 403, 404) is
    // not repeated.
    if (retry) {
        if (!active && (error == Account::no_answer_code || error >= 500))
            retry->start();
        else
            retry->stop();
    }
    emit regStateChanged(generation, active, error);
}

void SipWorker::shutdown()
{
    if (retry)
        retry->stop();
    if (resolve_retry)
        resolve_retry->stop();
    unregistered.clear();
    if (!sip_account)
        return;
    leaving = sip_account->shutdown();
    disconnect(sip_account, nullptr, this, nullptr);
    made = nullptr;
    delete sip_account;
    sip_account = nullptr;
}

void SipWorker::refresh()
{
    if (sip_account)
        sip_account->refresh();
}

void SipWorker::answer(int callID)
{
    if (!sip_account)
        return;
    if (Call* call = sip_account->findCall(callID))
        call->accept();
}

void SipWorker::reject(int callID)
{
    if (!sip_account)
        return;
    Call* call = sip_account->findCall(callID);
    if (!call)
        return;
    // Off the list first: the library reports the end from inside the decline or
    // hang-up, and that report must not find the call any more.
    sip_account->removeCall(call);
    call->end();
    delete call;
}

void SipWorker::busy(int callID)
{
    if (!sip_account)
        return;
    Call* call = sip_account->findCall(callID);
    if (!call || !call->ringing())
        return;
    sip_account->removeCall(call);
    call->busy();
    delete call;
}

QList<db::sip::device_entry> SipWorker::device_entries() const
{
    QList<db::sip::device_entry> entries;
    if (!core)
        return entries;
    for (const auto& device : core->getExtendedAudioDevices()) {
        db::sip::device_entry entry;
        entry.name = QString::fromStdString(device->getDeviceName());
        entry.records = device->hasCapability(linphone::AudioDevice::Capabilities::CapabilityRecord);
        entry.plays = device->hasCapability(linphone::AudioDevice::Capabilities::CapabilityPlay);
        entries.append(entry);
    }
    return entries;
}

void SipWorker::ping(int token)
{
    emit alive(token);
}

void SipWorker::set_devices(int captureId, int playbackId)
{
    if (!core)
        return;
    devices_chosen = true;
    chosen_capture = captureId;
    chosen_playback = playbackId;
    const std::list<std::shared_ptr<linphone::AudioDevice>> listed = core->getExtendedAudioDevices();
    const std::vector<std::shared_ptr<linphone::AudioDevice>> devices(listed.begin(), listed.end());
    const auto pick = [&](int id, const std::string& fallback) -> std::shared_ptr<linphone::AudioDevice> {
        const db::sip::device_choice choice = db::sip::choose_device(id, static_cast<int>(devices.size()));
        if (choice.what == db::sip::device_choice::listed)
            return devices.at(static_cast<size_t>(choice.index));
        if (choice.what == db::sip::device_choice::system_default)
            return device_by_id(core, fallback);
        return nullptr;
    };
    if (const auto input = pick(captureId, default_input))
        core->setDefaultInputAudioDevice(input);
    if (const auto output = pick(playbackId, default_output))
        core->setDefaultOutputAudioDevice(output);
}
