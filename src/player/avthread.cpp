#include "player/avthread.h"

#include <QDeadlineTimer>

#include "core/logs/journal.h"
#include "settings/manager.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtMultimedia/QAudioDeviceInfo>
#include <QtMultimedia/QAudioFormat>
#include <QtMultimedia/QAudioOutput>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

shared_packet make_shared_packet()
{
    AVPacket* packet = av_packet_alloc();
    if (!packet)
        return {};
    return shared_packet(packet, [](AVPacket* p) { av_packet_free(&p); });
}

namespace {

const int uint64_type = qRegisterMetaType<uint64_t>("uint64_t");

} // namespace

// ---------------------------------------------------------------- AVThread

AVThread::AVThread(const QString& name, AVCodecContext* codec_context, const AVRational* time_base, QObject* parent)
    : QThread(parent)
    , context(codec_context)
    , log_name(name)
{
    Q_UNUSED(uint64_type);
    if (time_base)
        base = *time_base;
    clock = utils::clock::system();
}

AVThread::~AVThread() = default;

void AVThread::set_clock(utils::clock* c)
{
    clock = utils::clock::or_system(c);
}

void AVThread::warn(const QString& function, const QString& message) const
{
    logs::journal::instance()->warning(logs::category::thread_p, log_name, function, message, logs::flag::merge);
}

void AVThread::debug_log(const QString& function, const QString& message) const
{
    logs::journal::instance()->debug(logs::category::thread_p, log_name, function, message, logs::flag::merge);
}

int64_t AVThread::packet_time(const AVPacket* packet) const
{
    if (packet->pts != AV_NOPTS_VALUE)
        return packet->pts;
    return packet->dts;
}

float AVThread::threshold() const
{
    return prebuffering ? float(size) : low_threshold;
}

bool AVThread::over_limit() const
{
    return (stored > float(overhead + size + discard_margin) && !draining) || queue.size() >= max_packets;
}

bool AVThread::room_locked() const
{
    return !archive.load() || stopping || finishing || !over_limit();
}

bool AVThread::has_room() const
{
    QMutexLocker locker(&mutex);
    return room_locked();
}

bool AVThread::wait_for_room(int ms)
{
    // A packet taken wakes the wait but need not make room yet: wait on until room
    // comes or the time is up.
    QDeadlineTimer deadline(std::max(0, ms));
    QMutexLocker locker(&mutex);
    while (!room_locked()) {
        if (!room.wait(&mutex, deadline))
            break;
    }
    return room_locked();
}

bool AVThread::add_packet(const shared_packet& packet)
{
    if (!packet)
        return false;
    QMutexLocker locker(&mutex);
    if (stopping)
        return false;
    // Archive play throws nothing away: its reader waits for room before a packet
    // (a slice of bytes read before the queue filled may go over by a little).
    if ((over_limit() && !archive.load()) || queue.size() >= max_packets) {
        locker.unlock();
        warn(QStringLiteral("add_packet"), QStringLiteral("AVThread discarding packets"));
        return false;
    }
    queued entry{packet, 0, clock->steady()};
    const int64_t time = packet_time(packet.get());
    if (time != AV_NOPTS_VALUE) {
        if (!queue.isEmpty() && last_time != INT64_MIN && time > last_time
            && double(time - last_time) * av_q2d(base) <= max_step_seconds)
            entry.step = time - last_time;
        last_time = time;
    }
    queue.append(entry);
    step_sum += entry.step;
    update_stored();
    if (stored < threshold()) {
        const float percentage = size == 0 ? 100.f : std::min(100.f, stored / float(size) * 100.f);
        emit buffering_data(percentage, prebuffering);
    }
    wake.wakeAll();
    return true;
}

void AVThread::update_stored()
{
    if (queue.isEmpty() || (size != 0 && stored < float(size))) {
        draining = false;
        quiet_drain = false;
    }
    if (queue.isEmpty()) {
        stored = 0;
        return;
    }
    // The first packet's step lies before the queue.
    stored = float(double(step_sum - queue.first().step) * av_q2d(base));
    if (prebuffering && (size == 0 || stored / float(size) * 100.f >= 100.f)) {
        prebuffering = false;
        emit buffering_data(100.f, false);
    }
}

void AVThread::set_buffer_size(uint seconds)
{
    QMutexLocker locker(&mutex);
    if (seconds == size)
        return;
    const uint old = size;
    size = seconds;
    low_threshold = float(size) * 0.25f;
    if (stored < low_threshold)
        prebuffering = true;
    if (clock_running) {
        clock_start = clock->steady();
        has_base = false;
        base_reading_us = -1.0;
    }
    if (size < old) {
        draining = true;
        quiet_drain = false;
    }
    room.wakeAll();
}

void AVThread::set_buffer_overhead(uint seconds)
{
    QMutexLocker locker(&mutex);
    if (seconds < overhead && stored > float(seconds + size + discard_margin) && !draining) {
        locker.unlock();
        warn(QStringLiteral("set_buffer_overhead"),
             QStringLiteral("AVThread buffer overhead can not be safely decreased, skipping"));
        return;
    }
    overhead = seconds;
    room.wakeAll();
}

uint AVThread::buffer_size() const
{
    QMutexLocker locker(&mutex);
    return size;
}

uint AVThread::buffer_overhead() const
{
    QMutexLocker locker(&mutex);
    return overhead;
}

float AVThread::fill_percentage() const
{
    QMutexLocker locker(&mutex);
    return size == 0 ? 100.f : std::min(100.f, stored / float(size) * 100.f);
}

bool AVThread::is_prebuffering() const
{
    QMutexLocker locker(&mutex);
    return prebuffering;
}

bool AVThread::is_draining() const
{
    QMutexLocker locker(&mutex);
    return draining;
}

float AVThread::stored_duration() const
{
    QMutexLocker locker(&mutex);
    return stored;
}

int AVThread::queued_packets() const
{
    QMutexLocker locker(&mutex);
    return queue.size();
}

shared_packet AVThread::take_packet()
{
    QMutexLocker locker(&mutex);
    if (queue.isEmpty())
        return {};
    const queued entry = queue.takeFirst();
    taken_arrival = entry.arrived;
    has_taken_arrival = true;
    step_sum -= entry.step;
    if (queue.isEmpty())
        step_sum = 0;
    shared_packet packet = entry.packet;
    update_stored();
    room.wakeAll();
    return packet;
}

bool AVThread::must_wait()
{
    QMutexLocker locker(&mutex);
    // A queue at its packet limit plays whatever its time stamps say: an archive
    // reader waits for room in it.
    return size != 0 && stored < threshold() && !finishing && queue.size() < max_packets;
}

void AVThread::finish()
{
    QMutexLocker locker(&mutex);
    finishing = true;
    wake.wakeAll();
    room.wakeAll();
}

bool AVThread::live_lag_due(double delay)
{
    if (archive.load() || draining || prebuffering || finishing || !has_taken_arrival) {
        lagging = false;
        return false;
    }
    const auto ms = [](std::chrono::steady_clock::duration d) {
        return double(std::chrono::duration_cast<std::chrono::microseconds>(d).count()) / 1000.0;
    };
    const auto now = clock->steady();
    // From the packet's arrival to the frame's time: how far play lies behind the stream.
    const double lag_ms = ms(now - taken_arrival) + std::max(0.0, delay);
    if (lag_ms <= double(size) * 1000.0 + live_lag_margin_ms) {
        lagging = false;
        return false;
    }
    if (!lagging) {
        lagging = true;
        lag_since = now;
        lag_stored = stored;
        return false;
    }
    // Only a frame that pacing holds back starts a catch-up: late frames already go
    // as fast as they are decoded.
    const double hold_ms = lag_hold_ms.load();
    if (delay <= 0 || ms(now - lag_since) < hold_ms)
        return false;
    // A queue that pacing empties on its own (a burst with nothing after it) shrinks
    // by about the time that passed; one that new packets keep up is a standing delay.
    lagging = false;
    return stored > lag_stored - float(hold_ms / 2000.0);
}

bool AVThread::drain_step()
{
    float now_stored = 0;
    uint target = 0;
    bool quiet = false;
    {
        QMutexLocker locker(&mutex);
        if (!draining)
            return false;
        now_stored = stored;
        target = size;
        quiet = quiet_drain;
    }
    if (!quiet)
        emit fast_forwarding(now_stored, target);
    idle_wait(1);
    return true;
}

void AVThread::start_pacing_clock()
{
    QMutexLocker locker(&mutex);
    clock_start = clock->steady();
    clock_running = true;
    has_base = false;
    base_reading_us = -1.0;
}

double AVThread::pts_delay(int64_t pts, utils::clock::steady_point now_point)
{
    QMutexLocker locker(&mutex);
    const int64_t t = int64_t(av_q2d(base) * double(pts) * 1000.0);
    const double now =
        double(std::chrono::duration_cast<std::chrono::microseconds>(now_point - clock_start).count());
    if (!has_base) {
        has_base = true;
        base_pts_ms = t;
        base_reading_us = now;
    }
    return double(t - base_pts_ms) - (now - base_reading_us) / 1000.0;
}

double AVThread::pace(int64_t pts)
{
    // A frame without a time stamp has no time of its own: shown at once.
    if (pts == AV_NOPTS_VALUE)
        return 0;
    // One reading for the delay and the wait: read twice, a clock that moves in
    // between (a preempted thread) would push the frame's due time out by the move.
    const auto read_at = clock->steady();
    const double delay = pts_delay(pts, read_at);
    if (delay <= max_pacing_wait_ms) {
        QMutexLocker locker(&mutex);
        if (live_lag_due(delay)) {
            // What a lowered size does: drain to the size, and a new pacing base.
            // This frame is shown now; with packets queued they are drained and the
            // frame after the drain sets the base, else this one does.
            has_base = false;
            base_reading_us = -1.0;
            const bool queued = !queue.isEmpty();
            if (queued) {
                draining = true;
                quiet_drain = true;
            }
            locker.unlock();
            debug_log(QStringLiteral("pace"), QStringLiteral("Live play behind its buffer, catching up"));
            if (!queued)
                pts_delay(pts, clock->steady());
            return 0;
        }
    }
    if (delay > max_pacing_wait_ms) {
        {
            QMutexLocker locker(&mutex);
            has_base = false;
        }
        pts_delay(pts, clock->steady());
        return 0;
    }
    if (delay <= 0)
        return delay;
    const auto until = read_at + std::chrono::microseconds(int64_t(delay * 1000.0));
    QMutexLocker locker(&mutex);
    while (!stopping) {
        const auto now = clock->steady();
        if (now >= until)
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
        // The system clock is waited out in one go; another may be moved from outside.
        wake.wait(&mutex, ulong(clock == utils::clock::system() ? left : std::min<qint64>(left, pacing_poll_ms)));
    }
    return delay;
}

void AVThread::idle_wait(int ms)
{
    QMutexLocker locker(&mutex);
    if (stopping)
        return;
    wake.wait(&mutex, ulong(ms));
}

void AVThread::clear_queue()
{
    QMutexLocker locker(&mutex);
    queue.clear();
    step_sum = 0;
    last_time = INT64_MIN;
    stored = 0;
    draining = false;
    room.wakeAll();
}

void AVThread::raise_stop()
{
    QMutexLocker locker(&mutex);
    stopping = true;
    queue.clear();
    step_sum = 0;
    last_time = INT64_MIN;
    stored = 0;
    wake.wakeAll();
    room.wakeAll();
}

// ---------------------------------------------------------------- VideoThread

VideoThread::VideoThread(const QString& name, AVCodecContext* codec_context, const AVRational* time_base,
                         AVFrame* target, QObject* parent)
    : AVThread(name, codec_context, time_base, parent)
{
    frame = target;
    frame_index_freq = std::max(1, settings::manager::instance()->app_settings().frame_index_freq);
}

VideoThread::~VideoThread()
{
    if (!stop_seen)
        clear_queue();
}

void VideoThread::set_key_frames_only(bool on)
{
    if (key_frames.exchange(on) != on)
        emit settings_changed();
}

void VideoThread::set_frame_index_freq(int n)
{
    frame_index_freq = std::max(1, n);
}

void VideoThread::stop()
{
    if (stop_seen)
        return;
    stop_seen = true;
    raise_stop();
}

void VideoThread::run()
{
    start_pacing_clock();
    bool format_seen = false;
    frame_count = 0;
    last_key_count = 0;
    gop = 0;
    key_seen = false;

    while (!stopped()) {
        if (must_wait()) {
            idle_wait(prebuffer_wait_ms);
            continue;
        }
        const shared_packet packet = take_packet();
        if (!packet && is_finishing()) {
            // The stream has ended: the frames the decoder still holds come out.
            stopwatch.restart();
            if (avcodec_send_packet(context, nullptr) < 0)
                break;
            while (!stopped() && avcodec_receive_frame(context, frame) >= 0) {
                if (!format_seen && frame->format < 0)
                    continue;
                format_seen = true;
                deliver(frame->pts, frame->key_frame != 0);
            }
            break;
        }
        if (!packet) {
            idle_wait(empty_wait_ms);
            continue;
        }
        stopwatch.restart();
        const bool key = packet->flags & AV_PKT_FLAG_KEY;
        if (key_frames_only() && !key)
            continue;
        if (avcodec_send_packet(context, packet.get()) < 0)
            continue;
        while (!stopped()) {
            if (avcodec_receive_frame(context, frame) < 0)
                break;
            if (!format_seen) {
                if (frame->format < 0)
                    continue;
                format_seen = true;
            }
            if (drain_step())
                continue;
            deliver(packet->pts, key);
        }
    }
    emit onFinished();
}

void VideoThread::deliver(int64_t pts, bool key)
{
    const double delay = pace(pts);
    if (delay < -max_pacing_wait_ms && archive_mode() && !key_frames_only())
        set_key_frames_only(true);
    if (stopped())
        return;
    if (key_frames_only() || frame_count % uint64_t(frame_index_freq) == 0) {
        emit video_frame_decoded(uint64_t(pts), gop);
        emit logDebugMessage(QStringLiteral(" = %1 ms.").arg(double(stopwatch.nsecsElapsed()) / 1e6, 0, 'f', 3));
    }
    ++frame_count;
    if (key) {
        gop = key_seen ? uint(frame_count - last_key_count) : 0;
        key_seen = true;
        last_key_count = frame_count;
    }
}

// ---------------------------------------------------------------- AudioThread

AudioThread::AudioThread(const QString& name, AVCodecContext* codec_context, const AVRational* time_base,
                         QObject* parent)
    : AVThread(name, codec_context, time_base, parent)
{
    frame = av_frame_alloc();
}

AudioThread::~AudioThread()
{
    clear_queue();
    free_resampler();
    av_frame_free(&frame);
    if (output) {
        output->stop();
        delete output;
    }
}

void AudioThread::free_resampler()
{
    swr_free(&resampler);
    av_freep(&resample_buffer);
}

void AudioThread::stop()
{
    raise_stop();
}

void AudioThread::run()
{
    start_pacing_clock();
    while (!stopped()) {
        if (must_wait()) {
            idle_wait(prebuffer_wait_ms);
            continue;
        }
        const shared_packet packet = take_packet();
        if (!packet && is_finishing())
            break;
        if (!packet) {
            idle_wait(empty_wait_ms);
            continue;
        }
        if (avcodec_send_packet(context, packet.get()) < 0)
            continue;
        while (!stopped()) {
            if (avcodec_receive_frame(context, frame) < 0)
                break;
            if (drain_step())
                continue;
            pace(packet->pts);
            if (stopped())
                break;
            if (is_muted())
                continue;
            const int channels = context->ch_layout.nb_channels;
            const auto format = AVSampleFormat(context->sample_fmt);
            const int bytes = av_samples_get_buffer_size(nullptr, channels, frame->nb_samples, format, 1);
            if (bytes <= 0 || channels <= 0)
                continue;
            if (!output_tried)
                open_output();
            if (format != AV_SAMPLE_FMT_FLTP) {
                write_output(frame->data[0], bytes, int(packet->duration), uint64_t(packet->pts));
                continue;
            }
            if (!resampler) {
                const int made = swr_alloc_set_opts2(&resampler, &context->ch_layout, AV_SAMPLE_FMT_S16,
                                                     context->sample_rate, &context->ch_layout, AV_SAMPLE_FMT_FLTP,
                                                     context->sample_rate, 0, nullptr);
                if (made < 0 || swr_init(resampler) < 0
                    || av_samples_alloc(&resample_buffer, nullptr, channels, resample_samples, AV_SAMPLE_FMT_S16, 0)
                           < 0) {
                    debug_log(QStringLiteral("run"), QStringLiteral("SWR_INIT ERROR"));
                    free_resampler();
                    continue;
                }
            }
            const int converted = swr_convert(resampler, &resample_buffer, resample_samples,
                                              const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
            if (converted < 1)
                continue;
            write_output(resample_buffer, converted * channels * 2, int(packet->duration), uint64_t(packet->pts));
        }
    }
    free_resampler();
    emit onFinished();
}

void AudioThread::open_output()
{
    output_tried = true;
    const QAudioDeviceInfo info = QAudioDeviceInfo::defaultOutputDevice();
    if (info.isNull())
        return; // no sound device: the blocks are still signalled
    QAudioFormat format;
    format.setSampleRate(context->sample_rate);
    format.setChannelCount(context->ch_layout.nb_channels);
    format.setSampleSize(16);
    format.setSampleType(QAudioFormat::SignedInt);
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setByteOrder(QAudioFormat::LittleEndian);
    if (!info.isFormatSupported(format)) {
        debug_log(QStringLiteral("open_output"), QStringLiteral("Format not supported, trying to use nearest"));
        format = info.nearestFormat(format);
    }
    output = new QAudioOutput(info, format);
    output->setBufferSize(context->ch_layout.nb_channels * 2 * context->sample_rate * 3);
    device = output->start();
    if (!device) {
        delete output;
        output = nullptr;
    }
}

void AudioThread::write_output(const uint8_t* data, int size, int duration, uint64_t pts)
{
    const QByteArray block(reinterpret_cast<const char*>(data), size);
    if (output && device && output->state() != QAudio::StoppedState) {
        pending.append(block);
        const int written = int(device->write(pending.constData(), std::min<qint64>(output->bytesFree(), pending.size())));
        if (written > 0)
            pending.remove(0, written);
        // What the output cannot take in three seconds of its buffer is let go.
        const int bound = context->ch_layout.nb_channels * 2 * context->sample_rate * 3;
        if (pending.size() > bound)
            pending.remove(0, pending.size() - bound);
    }
    emit audio_frame(block, duration, pts);
}
