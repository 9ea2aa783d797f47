#include "sip/sip_sound.h"

#include "sip/sip_module_log.h"

#include <linphone++/audio_device.hh>
#include <linphone++/call.hh>
#include <linphone++/call_stats.hh>
#include <linphone++/core.hh>

#include <linphone/api/c-call-stats.h>
#include <linphone/core.h>
#include <mediastreamer2/msfactory.h>
#include <mediastreamer2/msfilter.h>
#include <mediastreamer2/msqueue.h>
#include <mediastreamer2/mssndcard.h>
#include <mediastreamer2/msticker.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace db::sip {

namespace {

// mediastreamer2's name of its PulseAudio driver.
const char shared_connection_driver[] = "PulseAudio";

MSSndCardManager* card_manager(const std::shared_ptr<linphone::Core>& core)
{
    auto* c_core = static_cast<LinphoneCore*>(linphone::Object::sharedPtrToCPtr(core));
    MSFactory* factory = c_core ? linphone_core_get_ms_factory(c_core) : nullptr;
    return factory ? ms_factory_get_snd_card_manager(factory) : nullptr;
}

// mediastreamer2's name of its ALSA recording filter's description.
const char alsa_reader_symbol[] = "alsa_read_desc";
const char alsa_writer_symbol[] = "alsa_write_desc";

using filter_step = void (*)(MSFilter*);

// The ALSA recording filter's own steps, run by the steady ones below.
std::atomic<filter_step> alsa_read_process{nullptr};
std::atomic<filter_step> alsa_read_uninit{nullptr};

// What one ALSA recording filter's device handed over and the call has not taken yet.
// On its ticker's thread (made there; dropped with the filter).
struct steady_recording {
    steady_recording() = default;
    steady_recording(const steady_recording&) = delete;
    steady_recording& operator=(const steady_recording&) = delete;
    ~steady_recording() { ms_bufferizer_destroy(backlog); }

    MSBufferizer* backlog = ms_bufferizer_new();
    int frame_bytes = 2;
    int bytes_per_ms = 0;
    bool delivered = false;       // the device has handed over sound
    uint64_t last_delivery_ms = 0; // ticker time
    uint64_t window_start_ms = 0;
    size_t window_least = 0;      // the least backlog within the window
};

std::mutex recordings_lock;
std::map<MSFilter*, std::unique_ptr<steady_recording>> recordings;

steady_recording& recording_of(MSFilter* filter)
{
    const std::lock_guard<std::mutex> hold(recordings_lock);
    std::unique_ptr<steady_recording>& made = recordings[filter];
    if (!made) {
        made = std::make_unique<steady_recording>();
        int rate = 8000;
        int channels = 1;
        ms_filter_call_method(filter, MS_FILTER_GET_SAMPLE_RATE, &rate);
        ms_filter_call_method(filter, MS_FILTER_GET_NCHANNELS, &channels);
        made->frame_bytes = std::max(1, channels) * 2;
        made->bytes_per_ms = std::max(1, rate / 1000) * made->frame_bytes;
    }
    return *made;
}

// When its device opens, the filter puts the ticker of the call's sound on the clock
// of the samples it reads; the ticker runs on the system's clock instead, since a
// microphone that hands over its sound in blocks of seconds stops that clock between
// blocks and leaps it forward at each one.
void keep_on_system_clock(MSTicker* ticker)
{
    ms_mutex_lock(&ticker->cur_time_lock);
    const bool on_sample_clock =
        ticker->get_cur_time_ptr == reinterpret_cast<MSTickerTimeFunc>(&ms_ticker_synchronizer_get_corrected_time);
    ms_mutex_unlock(&ticker->cur_time_lock);
    if (on_sample_clock)
        ms_ticker_set_synchronizer(ticker, nullptr);
}

// One step of a call's ALSA recording: the filter's own step reads what the device
// has, and the call gets one tick's worth of it. The echo canceller after the filter
// hands the speaker its sound as the recording comes, a frame of the door for each
// frame recorded: fed in the device's blocks, it starved the speaker between them (a
// microphone that hands its sound over every 2 s let the door be heard for about
// 0.25 s of every 2 s). A backlog the device handed over early is given on at the
// ticker's pace; a device that is late is made up with silence for up to
// recording_gap_max_ms, beyond which the recording has stopped and nothing is given on
// (the call's sound is then seen lost). A backlog that stays above
// recording_backlog_steady_ms for a whole recording_backlog_window_ms is cut to it,
// and none grows past recording_backlog_max_ms, so the door does not hear the
// operator later and later.
void record_steadily(MSFilter* filter)
{
    alsa_read_process.load()(filter);
    MSTicker* ticker = filter->ticker;
    if (!ticker || !filter->outputs[0])
        return;
    keep_on_system_clock(ticker);
    steady_recording& recording = recording_of(filter);
    const uint64_t now = ticker->time;
    bool delivered_now = false;
    while (mblk_t* block = ms_queue_get(filter->outputs[0])) {
        ms_bufferizer_put(recording.backlog, block);
        delivered_now = true;
    }
    if (delivered_now) {
        if (!recording.delivered)
            recording.window_start_ms = now;
        recording.delivered = true;
        recording.last_delivery_ms = now;
    }
    if (!recording.delivered)
        return;
    const size_t most = size_t(recording_backlog_max_ms) * size_t(recording.bytes_per_ms);
    const auto cut = [&recording](size_t bytes) {
        ms_bufferizer_skip_bytes(recording.backlog, int(bytes - bytes % size_t(recording.frame_bytes)));
    };
    if (ms_bufferizer_get_avail(recording.backlog) > most)
        cut(ms_bufferizer_get_avail(recording.backlog) - most);
    const size_t waiting = ms_bufferizer_get_avail(recording.backlog);
    if (now - recording.window_start_ms >= uint64_t(recording_backlog_window_ms)) {
        const size_t steady = size_t(recording_backlog_steady_ms) * size_t(recording.bytes_per_ms);
        if (recording.window_least > steady)
            cut(recording.window_least - steady);
        recording.window_start_ms = now;
        recording.window_least = ms_bufferizer_get_avail(recording.backlog);
    } else {
        recording.window_least = std::min(recording.window_least, waiting);
    }
    const size_t available = ms_bufferizer_get_avail(recording.backlog);
    if (available == 0 && now - recording.last_delivery_ms > uint64_t(recording_gap_max_ms))
        return;
    const size_t tick_bytes = size_t(ticker->interval) * size_t(recording.bytes_per_ms);
    mblk_t* tick = allocb(tick_bytes, 0);
    const size_t taken = std::min(available, tick_bytes);
    if (taken > 0)
        ms_bufferizer_read(recording.backlog, tick->b_wptr, taken);
    std::memset(tick->b_wptr + taken, 0, tick_bytes - taken);
    tick->b_wptr += tick_bytes;
    ms_queue_put(filter->outputs[0], tick);
}

// The ALSA playback filter's own step, run by play_steadily.
std::atomic<filter_step> alsa_write_process{nullptr};

// The few calls into ALSA the playback needs, from the library the media library
// loaded (no headers of it are needed here). Values of its stream states.
struct alsa_pcm;
using pcm_state_fn = int (*)(alsa_pcm*);
using pcm_frames_fn = long (*)(alsa_pcm*);
using pcm_prepare_fn = int (*)(alsa_pcm*);
using pcm_writei_fn = long (*)(alsa_pcm*, const void*, unsigned long);
using pcm_get_params_fn = int (*)(alsa_pcm*, unsigned long*, unsigned long*);
constexpr int pcm_state_prepared = 2;
constexpr int pcm_state_running = 3;
constexpr int pcm_state_xrun = 4;
struct alsa_calls {
    pcm_state_fn state = nullptr;
    pcm_frames_fn avail_update = nullptr;
    pcm_prepare_fn prepare = nullptr;
    pcm_writei_fn writei = nullptr;
    pcm_get_params_fn get_params = nullptr;
    bool found() const { return state && avail_update && prepare && writei && get_params; }
};
alsa_calls alsa;

// The start of the media library's data of an ALSA filter (read and write alike):
// the device's name, the mixer's name, then the open stream (null until it opens).
struct alsa_filter_data {
    char* pcmdev;
    char* mixdev;
    alsa_pcm* handle;
};

// What one ALSA playback filter keeps between steps; on its ticker's thread.
struct steady_playback {
    int rate = 8000;
    int frame_bytes = 2;
    int primed = 0;         // starts and restarts given the lead
};

std::mutex playbacks_lock;
std::map<MSFilter*, steady_playback> playbacks;

steady_playback& playback_of(MSFilter* filter)
{
    const std::lock_guard<std::mutex> hold(playbacks_lock);
    auto found = playbacks.find(filter);
    if (found == playbacks.end()) {
        steady_playback made;
        int channels = 1;
        ms_filter_call_method(filter, MS_FILTER_GET_SAMPLE_RATE, &made.rate);
        ms_filter_call_method(filter, MS_FILTER_GET_NCHANNELS, &channels);
        made.frame_bytes = std::max(1, channels) * 2;
        found = playbacks.emplace(filter, made).first;
    }
    return found->second;
}

// Gives the stream playback_lead_ms of silence ahead of the call's sound.
void give_lead(alsa_pcm* pcm, steady_playback& playback, long queued)
{
    const long lead = long(playback_lead_ms) * playback.rate / 1000 - queued;
    if (lead <= 0)
        return;
    const std::vector<char> silence(size_t(lead) * size_t(playback.frame_bytes), 0);
    alsa.writei(pcm, silence.data(), static_cast<unsigned long>(lead));
    ++playback.primed;
}

// One step of a call's ALSA playback. The speaker is handed the door's sound a tick
// at a time; the stream starts (the media library's threshold) with only about
// 64 ms of it waiting, so any moment the ticker, the sound server's client thread or
// the server itself is held up longer (a busy machine) runs the stream dry, and the
// sound server then waits to fill that threshold again: the operator hears gaps of
// 30-110 ms. The stream is given playback_lead_ms of silence when it starts and
// whenever it ran dry (a stopped stream is prepared again first), so that it rides
// out a hold-up of that length; it keeps that lead, as sound comes and goes at the
// same pace.
void play_steadily(MSFilter* filter)
{
    auto* data = static_cast<alsa_filter_data*>(filter->data);
    alsa_pcm* pcm = data ? data->handle : nullptr;
    if (pcm && alsa.found()) {
        steady_playback& playback = playback_of(filter);
        unsigned long buffer_frames = 0;
        unsigned long period_frames = 0;
        alsa.get_params(pcm, &buffer_frames, &period_frames);
        long avail = alsa.avail_update(pcm);
        int state = alsa.state(pcm);
        if (avail < 0 || state == pcm_state_xrun) {
            alsa.prepare(pcm);
            state = alsa.state(pcm);
            avail = alsa.avail_update(pcm);
        }
        const long queued = avail >= 0 ? std::max(0L, long(buffer_frames) - avail) : 0;
        if (state == pcm_state_prepared) {
            give_lead(pcm, playback, queued);
        } else if (state == pcm_state_running && avail >= 0 && buffer_frames > 0
                   && queued * 1000 < long(playback_dry_ms) * playback.rate) {
            // Dry: what the sound server plays now is silence anyway.
            give_lead(pcm, playback, queued);
        }
    }
    alsa_write_process.load()(filter);
}

void forget_playback(MSFilter* filter)
{
    const std::lock_guard<std::mutex> hold(playbacks_lock);
    auto found = playbacks.find(filter);
    if (found != playbacks.end()) {
        if (found->second.primed > 1)
            db::sip::module_log(QStringLiteral("sip. the speaker ran dry %1 times during the call").arg(found->second.primed - 1));
        playbacks.erase(found);
    }
}

std::atomic<filter_step> alsa_write_postprocess{nullptr};

void end_playback(MSFilter* filter)
{
    forget_playback(filter);
    alsa_write_postprocess.load()(filter);
}

void forget_recording(MSFilter* filter)
{
    {
        const std::lock_guard<std::mutex> hold(recordings_lock);
        recordings.erase(filter);
    }
    alsa_read_uninit.load()(filter);
}

// Routes every ALSA recording filter's steps through record_steadily and
// forget_recording: the library makes them all from one description. Once per
// process, before any call's sound runs.
void record_alsa_steadily()
{
    static std::once_flag once;
    std::call_once(once, [] {
        auto* reader = static_cast<MSFilterDesc*>(dlsym(RTLD_DEFAULT, alsa_reader_symbol));
        if (!reader || !reader->process || !reader->uninit) {
            db::sip::module_log(QStringLiteral("sip. the ALSA recording filter is not found: the speaker plays "
                                               "the door as the microphone hands over its sound"));
            return;
        }
        alsa_read_process = reader->process;
        alsa_read_uninit = reader->uninit;
        reader->process = &record_steadily;
        reader->uninit = &forget_recording;
        auto* writer = static_cast<MSFilterDesc*>(dlsym(RTLD_DEFAULT, alsa_writer_symbol));
        alsa.state = reinterpret_cast<pcm_state_fn>(dlsym(RTLD_DEFAULT, "snd_pcm_state"));
        alsa.avail_update = reinterpret_cast<pcm_frames_fn>(dlsym(RTLD_DEFAULT, "snd_pcm_avail_update"));
        alsa.prepare = reinterpret_cast<pcm_prepare_fn>(dlsym(RTLD_DEFAULT, "snd_pcm_prepare"));
        alsa.writei = reinterpret_cast<pcm_writei_fn>(dlsym(RTLD_DEFAULT, "snd_pcm_writei"));
        alsa.get_params = reinterpret_cast<pcm_get_params_fn>(dlsym(RTLD_DEFAULT, "snd_pcm_get_params"));
        if (!writer || !writer->process || !writer->postprocess || !alsa.found()) {
            db::sip::module_log(QStringLiteral("sip. the ALSA playback filter is not found: the speaker plays "
                                               "without a lead"));
            return;
        }
        alsa_write_process = writer->process;
        alsa_write_postprocess = writer->postprocess;
        writer->process = &play_steadily;
        writer->postprocess = &end_playback;
    });
}

// ALSA keeps its configuration, with the sound server's plugin as "default" only
// when a server ran at its first reading, until it is told to read it again.
void reread_alsa_configuration()
{
    using free_global_fn = int (*)();
    static const auto free_global =
        reinterpret_cast<free_global_fn>(dlsym(RTLD_DEFAULT, "snd_config_update_free_global"));
    if (free_global)
        free_global();
}

// The client configuration files libpulse would read, in its order: the one
// PULSE_CLIENTCONFIG names, else the system's and the user's, each with its ".d"
// folder.
QStringList pulse_client_configurations(const QString& own)
{
    const QString named = qEnvironmentVariable("PULSE_CLIENTCONFIG");
    if (!named.isEmpty() && QFileInfo(named).absoluteFilePath() != QFileInfo(own).absoluteFilePath())
        return {named};
    QStringList files;
    const auto add = [&files](const QString& file) {
        files.append(file);
        const QDir dotted(file + QStringLiteral(".d"));
        for (const QString& name : dotted.entryList({QStringLiteral("*.conf")}, QDir::Files, QDir::Name))
            files.append(dotted.filePath(name));
    };
    add(QStringLiteral("/etc/pulse/client.conf"));
    add(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/pulse/client.conf"));
    return files;
}

} // namespace

bool keep_sound_memory_unshared(const QString& folder)
{
    const QString own = QDir(folder).absoluteFilePath(QStringLiteral("pulse-client.conf"));
    QByteArray text = "# The sound server clients of this process: no memory shared with the server.\n";
    for (const QString& file : pulse_client_configurations(own)) {
        if (QFileInfo(file).isFile())
            text += ".include " + QFile::encodeName(file) + '\n';
    }
    text += "enable-shm = no\n";
    QSaveFile out(own);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
        db::sip::module_log(QStringLiteral("sip. cannot write %1: the sound server may share memory with the calls")
                                .arg(QDir::toNativeSeparators(own)));
        return false;
    }
    QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner);
    qputenv("PULSE_CLIENTCONFIG", QFile::encodeName(own));
    return true;
}

void drop_shared_sound_connection(const std::shared_ptr<linphone::Core>& core)
{
    MSSndCardManager* manager = card_manager(core);
    if (!manager)
        return;
    // The driver's description, through one of its devices, else by the library's
    // own name for it (a server without devices lists none).
    MSSndCardDesc* driver = nullptr;
    for (const bctbx_list_t* item = ms_snd_card_manager_get_list(manager); item; item = item->next) {
        auto* card = static_cast<MSSndCard*>(item->data);
        if (card && card->desc && card->desc->driver_type
            && std::strcmp(card->desc->driver_type, shared_connection_driver) == 0) {
            driver = card->desc;
            break;
        }
    }
    if (!driver)
        driver = static_cast<MSSndCardDesc*>(dlsym(RTLD_DEFAULT, "pulse_card_desc"));
    if (driver) {
        ms_snd_card_manager_unregister_desc(manager, driver);
        db::sip::module_log(QStringLiteral("sip. the sound server is reached through ALSA, a connection per call"));
    }
    record_alsa_steadily();
    reload_sound_devices(core);
}

void reload_sound_devices(const std::shared_ptr<linphone::Core>& core)
{
    reread_alsa_configuration();
    const quiet_library_log quiet;
    core->reloadSoundDevices();
}

bool has_sound_devices(const std::shared_ptr<linphone::Core>& core)
{
    bool records = false;
    bool plays = false;
    for (const auto& device : core->getExtendedAudioDevices()) {
        records = records || device->hasCapability(linphone::AudioDevice::Capabilities::CapabilityRecord);
        plays = plays || device->hasCapability(linphone::AudioDevice::Capabilities::CapabilityPlay);
    }
    return records && plays;
}

std::uint64_t sent_sound_packets(const std::shared_ptr<linphone::Call>& call)
{
    const std::shared_ptr<linphone::CallStats> stats = call ? call->getAudioStats() : nullptr;
    if (!stats)
        return 0;
    const auto* c_stats = static_cast<const LinphoneCallStats*>(linphone::Object::sharedPtrToCPtr(stats));
    const rtp_stats_t* rtp = c_stats ? linphone_call_stats_get_rtp_stats(c_stats) : nullptr;
    return rtp ? rtp->packet_sent : 0;
}

} // namespace db::sip
