// Opening a camera's stream on the player's thread: the input with its time-outs and
// interruption, the sound probe and the decoder threads started for what it holds.
#include "player/player_thread.h"

#include "core/logs/journal.h"
#include "core/utils/text_format.h"
#include "player/heap_trimmer.h"
#include "settings/manager.h"
#include "settings/user_settings.h"

#include <QtWidgets/QLabel>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

bool PlayerThread::onThreadStart()
{
    const QString function = QStringLiteral("onThreadStart");
    if (!openInput(fullProbe ? 512000 : 1024))
        return false;

    // Sound whose parameters the probe left unknown: the open reads on until they
    // are known, rather than starting over with a larger probe.
    if (audioStream >= 0 && input->streams[audioStream]->codecpar->sample_rate <= 0 && !probeSound())
        return false;

    // From here on no network input: the decoders are built under the frame lock,
    // so that conversion never starts on a half-built decoder.
    QMutexLocker frameLocker(&frameMutex);
    AVCodecParameters* parameters = input->streams[videoStream]->codecpar;
    videoCodec = avcodec_find_decoder(parameters->codec_id);
    if (!videoCodec) {
        warning(function, QStringLiteral("avcodec_find_decoder: unsupported codec id: %1").arg(int(parameters->codec_id)));
        return false;
    }
    info(function, QStringLiteral("avcodec_find_decoder: supported codec=%1").arg(QString::fromUtf8(videoCodec->name)));
    videoContext = avcodec_alloc_context3(videoCodec);
    if (!videoContext) {
        warning(function, QStringLiteral("avcodec_alloc_context3: failed to allocate context"));
        return false;
    }
    info(function, QStringLiteral("avcodec_alloc_context3: allocated context"));
    avcodec_parameters_to_context(videoContext, parameters);
    videoContext->max_pixels = max_pixels;
    videoContext->thread_count = 1;
    sourceSize = QSize(parameters->width, parameters->height);
    if (const int result = avcodec_open2(videoContext, videoCodec, nullptr); result < 0) {
        warning(function, QStringLiteral("avcodec_open2: error=%1").arg(result));
        return false;
    }

    decodedFrame = av_frame_alloc();
    startVideoThread(&input->streams[videoStream]->time_base);

    rgbFrame = av_frame_alloc();
    if (!rgbFrame) {
        warning(function, QStringLiteral("avcodec_alloc_frame returned null"));
        return false;
    }

    if (audioStream >= 0) {
        AVCodecParameters* audio = input->streams[audioStream]->codecpar;
        const AVCodec* audioCodec = avcodec_find_decoder(audio->codec_id);
        if (!audioCodec) {
            warning(function, QStringLiteral("avcodec_find_decoder: error (audio)"));
        } else {
            audioContext = avcodec_alloc_context3(audioCodec);
            if (!audioContext) {
                warning(function, QStringLiteral("Failed to allocate audio codec context"));
                return false;
            }
            if (avcodec_parameters_to_context(audioContext, audio) < 0) {
                warning(function, QStringLiteral("Failed to copy codec parameters to codec context"));
                avcodec_free_context(&audioContext);
                return false;
            }
            const char* format = av_get_sample_fmt_name(audioContext->sample_fmt);
            info(function, QStringLiteral("avcodec_find_decoder: supported audio codec = %1, sample_rate=%2, "
                                          "sample_fmt = %3, channels = %4 ")
                               .arg(QString::fromUtf8(audioCodec->name))
                               .arg(audioContext->sample_rate)
                               .arg(QString::fromUtf8(format ? format : "?"))
                               .arg(audioContext->ch_layout.nb_channels));
            if (avcodec_open2(audioContext, audioCodec, nullptr) < 0) {
                warning(function, QStringLiteral("avcodec_open2: error (audio)"));
                avcodec_free_context(&audioContext);
                return false;
            }
            startAudioThread(&input->streams[audioStream]->time_base);
        }
    }

    emit onConnected(address);
    emit logDebugMessage(logs::with_time_prefix(QStringLiteral("PlayerThread::onThreadStart")) + QStringLiteral(": after"));
    return true;
}

bool PlayerThread::probeSound()
{
    AVCodecParameters* audio = input->streams[audioStream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(audio->codec_id);
    AVCodecContext* probe = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVFrame* frame = av_frame_alloc();
    bool known = false;
    if (probe && frame && avcodec_parameters_to_context(probe, audio) >= 0 && avcodec_open2(probe, codec, nullptr) >= 0) {
        // Within the open time-out, as the open itself.
        openStartedMs = clock->steady_ms();
        qint64 bytes = 0;
        while (!known && !stopping && bytes < max_sound_probe_bytes) {
            const shared_packet packet = make_shared_packet();
            if (!packet || av_read_frame(input, packet.get()) < 0)
                break;
            bytes += packet->size;
            heldPackets.append(packet);
            if (packet->stream_index != audioStream || avcodec_send_packet(probe, packet.get()) < 0)
                continue;
            while (!known && avcodec_receive_frame(probe, frame) >= 0)
                known = probe->sample_rate > 0;
        }
        openStartedMs = -1;
    }
    if (known) {
        audio->sample_rate = probe->sample_rate;
        av_channel_layout_uninit(&audio->ch_layout);
        av_channel_layout_copy(&audio->ch_layout, &probe->ch_layout);
        audio->format = probe->sample_fmt;
        audio->frame_size = probe->frame_size;
    }
    debug(QStringLiteral("probeSound"), QStringLiteral("Sound parameters %1 after %2 packets read on")
                                            .arg(known ? QStringLiteral("known") : QStringLiteral("still unknown"))
                                            .arg(heldPackets.size()));
    av_frame_free(&frame);
    avcodec_free_context(&probe);
    return !stopping;
}

void PlayerThread::startVideoThread(const AVRational* timeBase)
{
    QMutexLocker locker(&threadMutex);
    const QString shortName = camera.to_string(true);
    videoThread = new VideoThread(log_name(), videoContext, timeBase, decodedFrame);
    videoThread->set_clock(clock);
    videoThread->set_buffer_overhead(uint(std::max(0, dataTimeout)));
    videoThread->set_buffer_size(uint(std::max(0, bufferSize.load())));
    videoThread->set_key_frames_only(false);
    videoThread->set_archive_mode(!startTime.isNull());
    if (liveCatchUpHold > 0)
        videoThread->set_live_lag_hold(liveCatchUpHold);
    videoThread->setObjectName(QStringLiteral("V %1").arg(shortName));
    connect(videoThread, &AVThread::buffering_data, this,
            [this](float percentage, bool low) { emit buffering(true, percentage, low); });
    connect(videoThread, &AVThread::fast_forwarding, this,
            [this](float stored, uint target) { emit buffer_fast_forwarding(true, stored, target); });
    connect(videoThread, &AVThread::settings_changed, this, &PlayerThread::onKeyFramesChanged);
    connect(videoThread, &VideoThread::logDebugMessage, this, &PlayerThread::logDebugMessage);
    connect(videoThread, &VideoThread::video_frame_decoded, videoThread,
            [this](uint64_t pts, uint length) {
                const int64_t previous = videoPts.exchange(int64_t(pts));
                videoPtsDiff = ptsStep(int64_t(pts), previous);
                pictureSeen = true;
                gop = length;
                framesCounter->add(1);
                handleVideoFrame(decodedFrame);
            },
            Qt::DirectConnection);
    videoThread->start(QThread::InheritPriority);
}

void PlayerThread::startAudioThread(const AVRational* timeBase)
{
    QMutexLocker locker(&threadMutex);
    audioThread = new AudioThread(log_name(), audioContext, timeBase);
    audioThread->set_clock(clock);
    audioThread->set_buffer_overhead(uint(std::max(0, dataTimeout)));
    audioThread->set_buffer_size(uint(std::max(0, bufferSize.load())));
    audioThread->set_archive_mode(!startTime.isNull());
    if (liveCatchUpHold > 0)
        audioThread->set_live_lag_hold(liveCatchUpHold);
    audioThread->setObjectName(QStringLiteral("A %1").arg(camera.to_string(true)));
    audioThread->set_muted(!sound);
    connect(audioThread, &AVThread::buffering_data, this,
            [this](float percentage, bool low) { emit buffering(false, percentage, low); });
    connect(audioThread, &AVThread::fast_forwarding, this,
            [this](float stored, uint target) { emit buffer_fast_forwarding(false, stored, target); });
    connect(audioThread, &AudioThread::audio_frame, this, &PlayerThread::onAudioBlock);
    audioThread->start(QThread::InheritPriority);
}

bool PlayerThread::allocateRgbFrame()
{
    if (!rgbFrame)
        rgbFrame = av_frame_alloc();
    return rgbFrame != nullptr;
}

bool PlayerThread::openInput(int probesize)
{
    const QString function = QStringLiteral("openInput");
    measure_begin(function);
    struct ender {
        PlayerThread* player;
        ~ender() { player->measure_end(QStringLiteral("openInput")); }
    } end_measure{this};

    input = avformat_alloc_context();
    if (!input)
        return false;
    input->interrupt_callback.callback = &PlayerThread::interruptCheck;
    input->interrupt_callback.opaque = this;
    // The open time-out covers the open and the stream probe alike.
    openExpired = false;
    openStartedMs = clock->steady_ms();
    struct open_ender {
        std::atomic<qint64>& started;
        ~open_ender() { started = -1; }
    } end_open{openStartedMs};
    const int result = avformat_open_input(&input, address.toUtf8().constData(), nullptr, nullptr);
    if (result < 0) {
        char text[1024] = {};
        av_strerror(result, text, sizeof(text));
        warning(function, QStringLiteral("avformat_open_input: error=%1").arg(QString::fromUtf8(text)));
        input = nullptr; // freed by FFmpeg on failure
        return false;
    }
    info(function, QStringLiteral("openInput: avformat_open_input=%1").arg(address));
    if (probesize != 0) {
        input->probesize = probesize;
        debug(function, QStringLiteral("max_analyze_duration = %1, probesize = %2")
                            .arg(input->max_analyze_duration)
                            .arg(probesize));
    }
    // An interrupted probe may come back as a success with what it had: the open
    // time-out fails the open all the same.
    if (avformat_find_stream_info(input, nullptr) < 0 || openExpired) {
        warning(function, QStringLiteral("avformat_find_stream_info: error"));
        return false;
    }
    info(function, QStringLiteral("openInput: avformat_find_stream_info=%1").arg(address));
    videoStream = -1;
    audioStream = -1;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVMediaType type = input->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO && videoStream < 0)
            videoStream = int(i);
        else if (type == AVMEDIA_TYPE_AUDIO && audioStream < 0)
            audioStream = int(i);
    }
    noVideo = videoStream < 0 && audioStream >= 0;
    return videoStream >= 0;
}

int PlayerThread::interruptCheck(void* opaque)
{
    auto* player = static_cast<PlayerThread*>(opaque);
    if (player->stopping || player->dataTimedOut)
        return 1;
    const qint64 began = player->openStartedMs.load();
    if (began >= 0 && (player->clock->steady_ms() - began) / 1000 > player->openTimeout.load()) {
        player->openExpired = true;
        return 1;
    }
    return 0;
}
