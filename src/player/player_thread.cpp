#include "player/player_thread.h"

#include "core/logs/journal.h"
#include "api/client.h"
#include "core/utils/text_format.h"
#include "db/server.h"
#include "db/servers.h"
#include "player/heap_trimmer.h"
#include "player/video_analytics_detector.h"
#include "settings/manager.h"
#include "settings/user_settings.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtWidgets/QLabel>

#include <algorithm>
#include <cstring>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

const QString thread_no_connection = QStringLiteral("Нет подключения");
const QString camera_unavailable = QStringLiteral("Камера недоступна");

} // namespace

PlayerThread::PlayerThread(const common::camera::ident& cameraIdent, const QDateTime& startAt, bool light,
                           QLabel* label, bool probe, const QJsonObject& analyticsJson, double playSpeed,
                           bool backwards, bool showVa)
    : mixins::logging::writer(logs::category::thread_p,
                              cameraIdent.to_string() + QLatin1Char(' ')
                                  + (startAt.isNull() ? QStringLiteral("(live)")
                                                        : QLatin1Char('@') + utils::date_time_text(startAt, false, true)))
    , camera(cameraIdent)
    , startTime(startAt)
    , speed(playSpeed)
    , lightStream(light)
    , reverse(backwards)
    , fullProbe(probe)
    , show_va(showVa)
    , analytics(analyticsJson)
    , videoLabel(label)
{
    clock = utils::clock::system();
    framesCounter = std::make_unique<utils::stat::counter>(utils::stat::counter::per_second, 1, clock);
    settings::manager* manager = settings::manager::instance();
    dataTimeout = manager->user_settings().common.stream_data_timeout;
    openTimeout = manager->app_settings().open_input_timeout;
    manager->subscribe(this);
    setServers(db::servers::instance());

    if (show_va) {
        debug_lines(QStringLiteral("PlayerThread"),
                    {QStringLiteral("Analytics"), QString::fromUtf8(QJsonDocument(analytics).toJson(QJsonDocument::Compact))});
        QMutexLocker locker(&detectorMutex);
        for (const QJsonValue& value : analytics.value(QStringLiteral("Modules")).toArray()) {
            const QJsonObject module = value.toObject();
            if (!module.contains(QStringLiteral("algorithm")) || !module.contains(QStringLiteral("Settings")))
                continue;
            const QString name = module.value(QStringLiteral("algorithm")).toString();
            VideoAnalyticsDetector* detector = VideoAnalyticsDetector::create(name);
            if (!detector)
                continue;
            detector->setSettings(module.value(QStringLiteral("Settings")).toObject());
            delete detectors.value(name);
            detectors.insert(name, detector);
        }
        QWidget* parent = videoLabel ? videoLabel->parentWidget() : nullptr;
        for (VideoAnalyticsDetector::Module m : VideoAnalyticsDetector::widgetOrder()) {
            if (VideoAnalyticsDetector* d = detectors.value(VideoAnalyticsDetector::moduleName(m, false)))
                d->createWidget(parent);
        }
        for (VideoAnalyticsDetector* d : qAsConst(detectors)) {
            if (!d->widget())
                d->createWidget(parent);
        }
    }
}

PlayerThread::~PlayerThread()
{
    disconnect();
    stopping = true;
    resetOutput(0, 0, true, 1.0, 0, 0);
    debug(QStringLiteral("~PlayerThread"), QStringLiteral("thread destroyed"));
    (trimmer ? trimmer : player::heap_trimmer::instance())->player_ended();
}

void PlayerThread::setHeapTrimmer(player::heap_trimmer* t)
{
    trimmer = t;
}

void PlayerThread::setAddressSource(address_fn source, unavailable_fn listed)
{
    addresses = std::move(source);
    unavailable = std::move(listed);
}

void PlayerThread::setServers(db::servers* registry)
{
    addresses = [registry](const stream_request& r, QString* error) {
        db::server* s = registry->find(r.camera);
        if (!s || !s->api())
            return QString();
        return s->api()->getTranslationURL(int(r.camera.id), r.start, r.format, r.light, r.speed, *error, r.reverse);
    };
    unavailable = [registry](const common::camera::ident& c) { return registry->unavailable_cameras().contains(c); };
}

void PlayerThread::setClock(utils::clock* c)
{
    clock = utils::clock::or_system(c);
    framesCounter = std::make_unique<utils::stat::counter>(utils::stat::counter::per_second, 1, clock);
    set_measure_clock(clock);
    QMutexLocker locker(&detectorMutex);
    for (VideoAnalyticsDetector* detector : qAsConst(detectors))
        detector->setClock(clock);
}

void PlayerThread::setOpenInputTimeout(int seconds)
{
    openTimeout = seconds;
}

// ---------------------------------------------------------------- requests and reading

void PlayerThread::requestAddress(QString* error)
{
    stream_request request;
    request.camera = camera;
    request.start = startTime;
    request.format = settings::manager::instance()->app_settings().settings.rtsp_streams ? QStringLiteral("RTSP")
                                                                                           : QStringLiteral("H264");
    request.light = lightStream;
    request.speed = speed;
    request.reverse = reverse;
    address = addresses ? addresses(request, error) : QString();
}

QString PlayerThread::streamUrl()
{
    QString error;
    requestAddress(&error);
    return address;
}

void PlayerThread::run()
{
    QString error;
    if (unavailable && unavailable(camera) && startTime.isNull())
        error = camera_unavailable;
    requestAddress(&error);
    if (stopping) {
        stopDecoderThreads();
        return;
    }
    if (address.isEmpty()) {
        emit onError(camera.id, error);
        return;
    }

    // The open takes the frame lock only to build the decoders, never across
    // network input: the cell's calls (resize, zoom, sizes) never wait for a stream.
    if (!onThreadStart()) {
        error = noVideo ? no_video_error : thread_no_connection;
        warning(QStringLiteral("run"), noVideo ? QStringLiteral("The stream has no video") : QStringLiteral("onThreadStart failed"));
    } else {
        bool first = true;
        const auto hand_over = [&](const shared_packet& packet) {
            noteData();
            if (infoRunning)
                countReceivedBytes(uint(packet->size));
            if (first && !stopping) {
                first = false;
                emit onStarted(camera.id, videoContext ? videoContext->width : 0, videoContext ? videoContext->height : 0,
                               audioContext ? audioContext->sample_rate : 0,
                               audioContext ? audioContext->ch_layout.nb_channels : 0);
            }
            AVThread* target = nullptr;
            {
                QMutexLocker locker(&threadMutex);
                if (packet->stream_index == audioStream && audioThread)
                    target = audioThread;
                else if (packet->stream_index == videoStream && videoThread)
                    target = videoThread;
            }
            // Only this thread deletes the decoding threads: the pointer stays good
            // while it waits, without the lock that the GUI thread's calls need.
            if (target && waitForRoom(target))
                target->add_packet(packet);
        };
        setTransferring(true);
        // What the open read on for the sound's parameters comes first.
        for (const shared_packet& packet : std::exchange(heldPackets, {}))
            hand_over(packet);
        while (!stopping) {
            reading = true;
            const shared_packet packet = make_shared_packet();
            const int read = packet ? av_read_frame(input, packet.get()) : AVERROR(ENOMEM);
            if (read < 0) {
                error = QStringLiteral("lost_connection");
                streamEnded = read == AVERROR_EOF;
                // FFmpeg's own words for a close before a length it never learnt.
                streamClosed = read == AVERROR(EIO);
                reading = false;
                break;
            }
            hand_over(packet);
            reading = false;
        }
        setTransferring(false);
        if (!stopping && !dataLost())
            drainDecoderThreads();
    }
    // A transfer given up for silence has said so already.
    if (!stopping && !dataLost()) {
        if ((streamEnded || streamClosed) && !pictureSeen && !noVideo)
            error = noPictureError();
        else if (streamEnded)
            emit stream_ended(camera.id);
        else if (streamClosed)
            emit stream_closed(camera.id);
        emit onError(camera.id, error);
    }
    stopDecoderThreads();
    emit onFinished();
}

QString PlayerThread::noPictureError()
{
    // FFmpeg's records name the context they come from. A decoder says the same few
    // things for each picture it fails on: the last distinct ones, in their order.
    QStringList said;
    if (videoContext) {
        const QString source = QString::asprintf("%p", static_cast<void*>(videoContext));
        const QList<logs::record> last = logs::journal::instance()->last_records(decoder_words_records);
        for (auto it = last.crbegin(); it != last.crend() && said.size() < decoder_words_kept; ++it) {
            if (it->category != logs::category::ffmpeg || it->source != source
                || it->level < logs::message_level::warning)
                continue;
            const QString text = it->lines.join(QLatin1Char(' ')).trimmed().left(120);
            if (!text.isEmpty() && !said.contains(text))
                said.prepend(text);
        }
    }
    const QString words = said.join(QStringLiteral("; "));
    warning(QStringLiteral("run"), QStringLiteral("The stream ended without a picture that could be decoded%1")
                                       .arg(words.isEmpty() ? QString() : QStringLiteral(": ") + words));
    return words.isEmpty() ? no_picture_error : QStringLiteral("%1: %2").arg(no_picture_error, words);
}

void PlayerThread::stopDecoderThreads()
{
    QMutexLocker locker(&threadMutex);
    for (AVThread** thread : {reinterpret_cast<AVThread**>(&videoThread), reinterpret_cast<AVThread**>(&audioThread)}) {
        if (!*thread)
            continue;
        (*thread)->stop();
        (*thread)->wait();
        delete *thread;
        *thread = nullptr;
    }
}

void PlayerThread::drainDecoderThreads()
{
    // Only this thread deletes the decoding threads, so the pointers stay good
    // outside the lock, which the GUI thread's calls need meanwhile.
    QList<AVThread*> threads;
    {
        QMutexLocker locker(&threadMutex);
        for (AVThread* thread : {static_cast<AVThread*>(videoThread), static_cast<AVThread*>(audioThread)}) {
            if (thread) {
                thread->finish();
                threads << thread;
            }
        }
    }
    for (AVThread* thread : qAsConst(threads)) {
        while (!stopping && !thread->wait(drain_wait_ms)) {
        }
    }
    stopDecoderThreads();
}

void PlayerThread::onKeyFramesChanged()
{
    QMutexLocker locker(&threadMutex);
    if (!videoThread)
        return;
    keyFramesOnly = videoThread->key_frames_only();
    debug(QStringLiteral("s_video_settings_changed"),
          QStringLiteral("Video thread settings changed: key frames only mode is now %1")
              .arg(keyFramesOnly ? QStringLiteral("on") : QStringLiteral("off")));
}

void PlayerThread::onAudioBlock(const QByteArray& data, int duration, uint64_t pts)
{
    audioPtsDiff = ptsStep(int64_t(pts), audioPts);
    audioPts = int64_t(pts);
    emit onAudioFrame(camera.id, data, duration);
}

// ---------------------------------------------------------------- slots and settings

void PlayerThread::stop()
{
    debug(QStringLiteral("stop"), QStringLiteral("thread stop"));
    stopping = true;
    stopRequested();
}

void PlayerThread::decrementOnFrameEmittedSignalsCount()
{
    quint64 now = pendingFrames.load();
    while (now > 0 && !pendingFrames.compare_exchange_weak(now, now - 1)) {
    }
}

void PlayerThread::setAudio(bool audio)
{
    sound = audio;
    QMutexLocker locker(&threadMutex);
    if (audioThread)
        audioThread->set_muted(!audio);
    if (!audio) {
        audioPts = 0;
        audioPtsDiff = 0;
    }
}

void PlayerThread::setBufferSize(int seconds)
{
    bufferSize = seconds;
    QMutexLocker locker(&threadMutex);
    if (audioThread)
        audioThread->set_buffer_size(uint(std::max(0, seconds)));
    if (videoThread)
        videoThread->set_buffer_size(uint(std::max(0, seconds)));
}

void PlayerThread::setDetailedStreamInfo(bool on)
{
    detailedInfo = on;
}

void PlayerThread::settings_updated(settings::notify kind)
{
    if (kind != settings::notify::stream_data_timeout)
        return;
    const QString function = QStringLiteral("settings_updated");
    dataTimeout = settings::manager::instance()->user_settings().common.stream_data_timeout;
    if (dataTimeout > 0)
        info(function, QStringLiteral("Set camera data inactivity reconnect timeout to %1")
                           .arg(utils::plural_form(uint(dataTimeout), QStringLiteral("second"),
                                                   QStringLiteral("seconds"), QStringLiteral("seconds"))));
    else
        info(function, QStringLiteral("Disabled camera data inactivity reconnect timeout"));
    {
        QMutexLocker locker(&threadMutex);
        if (audioThread) {
            debug(function, QStringLiteral("Adjusted audio thread buffer overhead"));
            audioThread->set_buffer_overhead(uint(std::max(0, dataTimeout)));
        }
        if (videoThread) {
            debug(function, QStringLiteral("Adjusted video thread buffer overhead"));
            videoThread->set_buffer_overhead(uint(std::max(0, dataTimeout)));
        }
    }
    restartDataTimer();
}

void PlayerThread::restartDataTimer()
{
    noteData();
    // A new generation makes the checks already started do nothing.
    const quint64 generation = ++dataGeneration;
    if (dataTimeout > 0 && transferring)
        armDataCheck(generation, qint64(dataTimeout) * 1000);
}

void PlayerThread::noteData()
{
    lastDataMs = clock->steady_ms();
}

void PlayerThread::setTransferring(bool on)
{
    transferring = on;
    if (!on)
        return;
    QMetaObject::invokeMethod(this, [this] {
        restartDataTimer();
        clock->single_shot(picture_timeout_ms + std::max(0, bufferSize.load()) * 1000, this, [this] { checkPicture(); });
    }, Qt::QueuedConnection);
}

void PlayerThread::checkPicture()
{
    if (!transferring || stopping || pictureSeen)
        return;
    warning(QStringLiteral("checkPicture"), QStringLiteral("No picture after %1 seconds of stream data")
                                                .arg((picture_timeout_ms + std::max(0, bufferSize.load()) * 1000) / 1000));
    abandonTransfer();
}

void PlayerThread::armDataCheck(quint64 generation, qint64 ms)
{
    clock->single_shot(int(ms), this, [this, generation] { checkData(generation); });
}

void PlayerThread::checkData(quint64 generation)
{
    if (generation != dataGeneration || !transferring || stopping || dataTimeout <= 0)
        return;
    const qint64 limit = qint64(dataTimeout) * 1000;
    const qint64 quiet = clock->steady_ms() - lastDataMs.load();
    if (quiet < limit) {
        armDataCheck(generation, limit - quiet);
        return;
    }
    onDataTimeout();
}

void PlayerThread::onDataTimeout()
{
    warning(QStringLiteral("s_data_timer_timeout"),
            QStringLiteral("Camera data inactivity reconnect timeout (%1 seconds) fired").arg(dataTimeout));
    abandonTransfer();
}

void PlayerThread::abandonTransfer()
{
    transferring = false;
    dataTimedOut = true;
    emit onError(camera.id, thread_no_connection);
    transferAbandoned();
}

bool PlayerThread::waitForRoom(AVThread* thread)
{
    while (!stopping && !dataTimedOut) {
        if (thread->wait_for_room(room_wait_ms))
            return true;
        noteData();
    }
    return false;
}

bool PlayerThread::decodersHaveRoom() const
{
    QMutexLocker locker(&threadMutex);
    return (!videoThread || videoThread->has_room()) && (!audioThread || audioThread->has_room());
}

void PlayerThread::analyticsDataReceived(const QJsonObject& event)
{
    if (event.isEmpty() || stopping)
        return;
    QMutexLocker locker(&detectorMutex);
    for (const QString& name : VideoAnalyticsDetector::modulesForEvent(event)) {
        if (VideoAnalyticsDetector* d = detectors.value(name)) {
            d->addEvent(event);
            return;
        }
    }
}

int PlayerThread::analyticsQueued(const QString& module)
{
    QMutexLocker locker(&detectorMutex);
    const VideoAnalyticsDetector* d = detectors.value(module);
    return d ? d->queued() : -1;
}
