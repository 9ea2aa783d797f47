#include "player/player_h265_thread.h"

#include "core/logs/journal.h"
#include "core/utils/network.h"
#include "core/utils/text_format.h"
#include "db/server.h"
#include "db/servers.h"
#include "player/hwaccels.h"
#include "player/network_pool.h"
#include "settings/manager.h"
#include "settings/user_settings.h"

#include <QtCore/QMutexLocker>
#include <QtCore/QUrl>
#include <QtNetwork/QAuthenticator>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <httplib.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

namespace {

const QString no_connection = QStringLiteral("Нет подключения");
const QString lost_connection = QStringLiteral("lost_connection");

} // namespace

// Carries the reader's reports into the player.
class PlayerH265Thread::reader_sink : public player::flv_reader::sink
{
public:
    explicit reader_sink(PlayerH265Thread* p)
        : player(p)
    {
    }

    void log(logs::message_level level, bool journal, const QString& function, const QString& text) override
    {
        if (journal) {
            logs::journal::instance()->add(level, logs::category::core, QString(), function, text, logs::flag::merge);
            return;
        }
        switch (level) {
        case logs::message_level::error: player->error(function, text); break;
        case logs::message_level::warning: player->warning(function, text); break;
        case logs::message_level::info: player->info(function, text); break;
        default: player->debug(function, text); break;
        }
    }

    void metadata(const player::flv_reader::metadata& m) override
    {
        player->meta = m;
        player->sourceSize = QSize(m.width, m.height);
        player->initVideoThread();
        if (m.audio_codec_id >= 0)
            player->initAudioThread();
        if (!player->isStopping()) {
            AVCodecContext* audio = player->audioContext;
            emit player->onStarted(player->camera.id, m.width, m.height, audio ? audio->sample_rate : 0,
                                   audio ? audio->ch_layout.nb_channels : 0);
        }
    }

    void video_unit(const QByteArray& annex_b, quint32 pts, bool key) override
    {
        if (!player->videoThread)
            return;
        const shared_packet packet = make_shared_packet();
        if (!packet || av_new_packet(packet.get(), annex_b.size()) < 0)
            return;
        memcpy(packet->data, annex_b.constData(), size_t(annex_b.size()));
        packet->pts = packet->dts = pts;
        packet->pos = -1;
        if (key)
            packet->flags |= AV_PKT_FLAG_KEY;
        if (!player->feedWaits || player->waitForRoom(player->videoThread))
            player->videoThread->add_packet(packet);
    }

    player::flv_reader::audio_codec audio_kind() const override
    {
        if (!player->audioContext)
            return player::flv_reader::audio_codec::none;
        switch (player->audioContext->codec_id) {
        case AV_CODEC_ID_AAC: return player::flv_reader::audio_codec::aac;
        case AV_CODEC_ID_MP3: return player::flv_reader::audio_codec::mp3;
        default: return player::flv_reader::audio_codec::other;
        }
    }

    void audio_data(const QByteArray& bytes, quint32 pts) override
    {
        if (!player->audioThread)
            return;
        if (player->audioContext->codec_id == AV_CODEC_ID_AAC) {
            hand(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size(), pts);
            return;
        }
        const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.constData());
        int left = bytes.size();
        while (left > 0 && player->audioParser) {
            uint8_t* frame = nullptr;
            int frame_size = 0;
            const int used = av_parser_parse2(player->audioParser, player->audioContext, &frame, &frame_size, data,
                                              left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            if (used < 0)
                return;
            data += used;
            left -= used;
            if (frame_size > 0)
                hand(frame, frame_size, pts);
            if (used == 0 && frame_size == 0)
                return;
        }
    }

    void data_fault() override { emit player->data_fault(); }

private:
    void hand(const uint8_t* data, int size, quint32 pts)
    {
        const shared_packet packet = make_shared_packet();
        if (!packet || av_new_packet(packet.get(), size) < 0)
            return;
        memcpy(packet->data, data, size_t(size));
        packet->pts = packet->dts = pts;
        packet->pos = -1;
        if (!player->feedWaits || player->waitForRoom(player->audioThread))
            player->audioThread->add_packet(packet);
    }

    PlayerH265Thread* player;
};

PlayerH265Thread::PlayerH265Thread(const common::camera::ident& cameraIdent, const QDateTime& start, bool light,
                                   QLabel* label, bool probe, const QJsonObject& analyticsJson, double playSpeed,
                                   bool backwards, bool showVa)
    : PlayerThread(cameraIdent, start, light, label, probe, analyticsJson, playSpeed, backwards, showVa)
    , sink(std::make_unique<reader_sink>(this))
    , reader(std::make_unique<player::flv_reader>(*sink))
{
    playerKind = 1;
    connect(this, &PlayerH265Thread::httpConnect, this, &PlayerH265Thread::onHttpConnect, Qt::QueuedConnection);

    measure_begin(QStringLiteral("PlayerH265Thread"));
    measure_begin(QStringLiteral("Search PPS"));
    if (db::servers* registry = db::servers::instance()) {
        if (db::server* s = registry->find(camera))
            screenRecord = s->screen_record_cameras().contains(int(camera.id));
    }
    measure_end(QStringLiteral("Search PPS"));
    measure_end(QStringLiteral("PlayerH265Thread"));
    reader->set_screen_record(screenRecord);
    ignoreSslErrors = settings::manager::instance()->app_settings().settings.ignore_ssl_errors;
}

PlayerH265Thread::~PlayerH265Thread()
{
    disconnect();
    PlayerThread::stop();
    closeReply();
    if (audioParser)
        av_parser_close(audioParser);
}

void PlayerH265Thread::setIgnoreSslErrors(bool on)
{
    ignoreSslErrors = on;
}

void PlayerH265Thread::setReadLimit(int ms)
{
    readLimitMs = ms;
}

void PlayerH265Thread::setScreenRecord(bool on)
{
    screenRecord = on;
    reader->set_screen_record(on);
}

// ---------------------------------------------------------------- run

void PlayerH265Thread::run()
{
    const QString function = QStringLiteral("run");
    debug(function, startTime.isNull() ? QStringLiteral("Running live")
                                       : QStringLiteral("Running for datetime %1")
                                             .arg(utils::date_time_text(startTime, false, true)));
    QString error;
    requestAddress(&error);
    requestError = error;
    if (isStopping()) {
        stopDecoderThreads();
        return;
    }
    info(function, QStringLiteral("URL path: %1").arg(address));
    if (address.isEmpty()) {
        emit onError(camera.id, error);
        return;
    }

    settings::manager* settings = settings::manager::instance();
    connectionMutex.lock();
    input = avformat_alloc_context();
    if (input) {
        input->interrupt_callback.callback = &PlayerThread::interruptCheck;
        input->interrupt_callback.opaque = this;
    }
    const int transport = settings->user_settings().common.player;

    QString endError = error;
    bool reportEnd = true;
    if (transport == 1) {
        setTransferring(true);
        emit httpConnect(address);
        connectionMutex.unlock();
        setReading(true);
        QMutexLocker locker(&doneMutex);
        while (!isStopping() && !transferDone)
            doneCondition.wait(&doneMutex, wait_step_ms);
        endError = transferError;
        reportEnd = !errorReported;
    } else {
        connectionMutex.unlock();
        if (transport == 2) {
            setReading(true);
            setTransferring(true);
            // The reader runs on this thread: an archive's waits for room hold the
            // transfer back.
            feedWaits = !startTime.isNull();
            runHttplib(address);
        }
        QMutexLocker locker(&doneMutex);
        if (transferDone && !transferError.isEmpty())
            endError = transferError;
        else if (transport == 2)
            endError = droppedText();
        reportEnd = !errorReported;
    }
    setReading(false);
    setTransferring(false);
    // What is gathered and queued is played before the end is reported.
    if (!isStopping() && reportEnd) {
        reader->end_of_stream();
        drainDecoderThreads();
    }

    if (!isStopping() && reportEnd) {
        const bool serverEnd = (streamEnded || streamClosed) && endError == lost_connection;
        if (serverEnd && !picturesShown() && videoContext)
            endError = noPictureError();
        warning_nofunc(QStringLiteral("player thread error: %1").arg(endError));
        if (serverEnd && picturesShown()) {
            if (streamEnded)
                emit stream_ended(camera.id);
            else
                emit stream_closed(camera.id);
        }
        emit onError(camera.id, endError);
    }
    if (transport == 1) {
        // The reply belongs to the object's thread: closed and aborted there.
        QMetaObject::invokeMethod(this, [this] { closeReply(); }, Qt::QueuedConnection);
    }
    stopDecoderThreads();
    if (!isStopping() && !startTime.isNull())
        emit onFinished();
}

void PlayerH265Thread::runHttplib(const QString& path)
{
    const QUrl url(path);
    const bool tls = url.scheme() == QLatin1String("https");
    const int port = url.port(tls ? 443 : 80);
    const std::string origin = QStringLiteral("%1://%2:%3").arg(url.scheme(), url.host()).arg(port).toStdString();
    httplib::Client http(origin);
    http.set_read_timeout(readLimitMs / 1000, (readLimitMs % 1000) * 1000);
    // The stream as it comes: the library would unpack a packed one, unbounded.
    http.set_decompress(false);
    http.set_default_headers({{"Accept-Encoding", utils::unpacked_encoding}});
    if (tls)
        http.enable_server_certificate_verification(!ignoreSslErrors);
    const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
    if (!proxy.hostName().isEmpty())
        http.set_proxy(proxy.hostName().toStdString(), proxy.port());
    {
        QMutexLocker locker(&clientMutex);
        if (isStopping())
            return;
        client = &http;
    }
    const std::string target = url.path(QUrl::FullyDecoded).toStdString();
    const auto result = http.Get(target.empty() ? std::string("/") : target, [this](const char* data, size_t size) {
        if (isStopping())
            return false;
        gotBytes = true;
        noteData();
        feed(QByteArray(data, int(size)));
        QMutexLocker locker(&doneMutex);
        return !transferDone;
    });
    // The whole answer came: the server ended the stream.
    if (result && result->status == 200 && !isStopping())
        streamEnded = true;
    QMutexLocker locker(&clientMutex);
    client = nullptr;
}

void PlayerH265Thread::stopRequested()
{
    {
        QMutexLocker locker(&clientMutex);
        if (client)
            client->stop();
    }
    QMutexLocker locker(&doneMutex);
    doneCondition.wakeAll();
}

void PlayerH265Thread::feed(const QByteArray& bytes)
{
    const qint64 size = bytes.size();
    fed_bytes += size;
    if (size > largest_feed.load())
        largest_feed = size;
    const player::flv_reader::status read = reader->feed(bytes);
    if (read == player::flv_reader::status::bad_signature)
        endTransfer(no_connection);
    else if (read == player::flv_reader::status::no_video)
        endTransfer(no_video_error);
}

void PlayerH265Thread::endTransfer(const QString& error)
{
    QMutexLocker locker(&doneMutex);
    if (transferDone)
        return;
    transferDone = true;
    transferError = error;
    doneCondition.wakeAll();
}

QString PlayerH265Thread::droppedText() const
{
    if (!gotBytes)
        return no_connection;
    // An archive whose transfer ended has played out what came: the end is the
    // request's message when it left one, else a lost connection as for live play.
    if (startTime.isNull() || requestError.isEmpty())
        return lost_connection;
    return requestError;
}

// ---------------------------------------------------------------- transport 1

void PlayerH265Thread::onHttpConnect(QString path)
{
    // The manager is shared with other streams: its signals are taken for this reply only.
    if (!manager) {
        manager = player::network_pool::current().acquire();
        connect(manager, &QNetworkAccessManager::authenticationRequired, this,
                [this](QNetworkReply* asking, QAuthenticator* authenticator) {
                    if (reply && asking == reply.data())
                        slotAuthenticationRequired(asking, authenticator);
                });
    }
    QNetworkRequest request{QUrl(path)};
    // A stream packed on the way would be unpacked by the network layer, unbounded.
    utils::ask_unpacked(request);
    reply.reset(manager->get(request), &QObject::deleteLater);
    replyFinished = false;
    if (reply) {
        // An archive is read only as its queues take it: the reply keeps a bounded
        // buffer and the connection's flow control holds the server back.
        if (!startTime.isNull())
            reply->setReadBufferSize(archive_read_buffer_bytes);
        if (ignoreSslErrors)
            reply->ignoreSslErrors();
        QNetworkReply* asking = reply.data();
        connect(asking, &QNetworkReply::sslErrors, this,
                [this, asking](const QList<QSslError>& errors) { sslErrors(asking, errors); });
        emit onConnected(path);
        connect(reply.data(), &QNetworkReply::readyRead, this, &PlayerH265Thread::onHttpReadyRead);
        connect(reply.data(), &QNetworkReply::finished, this, &PlayerH265Thread::onReplyFinished, Qt::QueuedConnection);
    } else {
        warning_nofunc(QStringLiteral("onThreadStart failed"));
    }
    restartDataTimer();
}

void PlayerH265Thread::onHttpReadyRead()
{
    const QString function = QStringLiteral("onHttpReadyRead");
    QMutexLocker locker(&connectionMutex);
    if (isStopping())
        return;
    noteData();
    if (!reply) {
        warning(function, QStringLiteral("Reply is null!"));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        // What an archive's reply holds came before the error and plays all the same.
        if (!replyFinished || startTime.isNull()) {
            warning(function, QStringLiteral("Network error: %1").arg(reply->errorString()));
            return;
        }
    }
    // This is the GUI thread: a full archive queue is waited for by looking again.
    if (!decodersHaveRoom()) {
        if (!room_check_queued) {
            room_check_queued = true;
            playerClock()->single_shot(room_wait_ms, this, [this] {
                room_check_queued = false;
                if (reply)
                    onHttpReadyRead();
            });
        }
        return;
    }
    const QByteArray bytes = reply->read(feed_slice_bytes);
    if (bytes.isEmpty()) {
        endFinishedReply();
        return;
    }
    gotBytes = true;
    countReceivedBytes(uint(bytes.size()));
    feed(bytes);
    {
        QMutexLocker done(&doneMutex);
        if (transferDone && transferError == no_connection && reply)
            reply->abort();
    }
    endFinishedReply();
    // The rest of a burst in the next turns of the event loop.
    if (reply && reply->bytesAvailable() > 0 && !slice_queued) {
        slice_queued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                slice_queued = false;
                if (reply)
                    onHttpReadyRead();
            },
            Qt::QueuedConnection);
    }
}

void PlayerH265Thread::onReplyFinished()
{
    if (!reply)
        return;
    debug(QStringLiteral("operator ()"), QStringLiteral("Request finished"));
    // Whatever the data-inactivity setting holds, a finished reply ends the transfer
    // once what it holds has gone to the reader.
    replyFinished = true;
    if (reply->error() == QNetworkReply::NoError)
        streamEnded = true;
    else if (reply->error() == QNetworkReply::RemoteHostClosedError)
        streamClosed = true;
    if (reply->bytesAvailable() > 0 && (reply->error() == QNetworkReply::NoError || !startTime.isNull())) {
        onHttpReadyRead();
        return;
    }
    endTransfer(droppedText());
}

void PlayerH265Thread::endFinishedReply()
{
    if (replyFinished && reply && reply->bytesAvailable() == 0)
        endTransfer(droppedText());
}

void PlayerH265Thread::closeReply()
{
    if (reply) {
        if (!reply->isFinished()) {
            const qint64 id = info(QStringLiteral("run"), QStringLiteral("Stopping request..."));
            reply->disconnect(this);
            reply->close();
            reply->abort();
            update_record(id, QStringLiteral("Request stopped."));
        }
        reply.reset();
    }
    // The stream's place on the shared manager is free for another.
    if (manager) {
        manager->disconnect(this);
        player::network_pool::release(manager);
        manager = nullptr;
    }
}

void PlayerH265Thread::slotAuthenticationRequired(QNetworkReply*, QAuthenticator*)
{
    warning(QStringLiteral("slotAuthenticationRequired"), QStringLiteral("HTTP authentication required"));
}

void PlayerH265Thread::sslErrors(QNetworkReply*, const QList<QSslError>& errors)
{
    QStringList texts;
    for (const QSslError& e : errors)
        texts << e.errorString();
    error(QStringLiteral("sslErrors"), QStringLiteral("HTTP SSL errors: %1").arg(texts.join(QStringLiteral(", "))));
}

void PlayerH265Thread::transferAbandoned()
{
    {
        QMutexLocker locker(&doneMutex);
        errorReported = true;
    }
    endTransfer(no_connection);
    // Transport 2: the GET ends now rather than at its own read limit.
    QMutexLocker locker(&clientMutex);
    if (client)
        client->stop();
}

// ---------------------------------------------------------------- decoders

bool PlayerH265Thread::initVideoThread()
{
    const QString function = QStringLiteral("initVideoThread");
    settings::manager* settings = settings::manager::instance();
    const bool hardware = settings->user_settings().common.hw_accel;
    db::hw::hwaccels* devices = hardware ? db::hw::hwaccels::instance() : nullptr;
    if (hardware && !hwDevice && devices)
        hwDevice = devices->next_device();
    const bool onDevice = hardware && hwDevice && devices;

    const AVCodecID id = meta.video_codec_id == player::flv_reader::codec_h265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
    const AVCodec* codec = nullptr;
    if (!onDevice)
        codec = avcodec_find_decoder(id);
    else if (meta.video_codec_id == player::flv_reader::codec_h264 || meta.video_codec_id == player::flv_reader::codec_h265)
        codec = avcodec_find_decoder_by_name(devices->decoder_name(int(id)).toUtf8().constData());
    else
        codec = avcodec_find_decoder_by_name("h264_cuvid");
    if (!codec) {
        error(function, QStringLiteral("avcodec_find_decoder(): unsupported codec"));
        return false;
    }
    info(function, QStringLiteral("avcodec_find_decoder(): supported codec \"%1\"").arg(QString::fromUtf8(codec->name)));
    videoCodec = codec;
    videoContext = avcodec_alloc_context3(codec);
    if (!videoContext)
        return false;
    if (!onDevice) {
        videoContext->pix_fmt = AV_PIX_FMT_YUV420P;
    } else {
        db::hw::hwaccels::install_hw_format(videoContext, devices->pixel_format());
        videoContext->hw_device_ctx = av_buffer_ref(hwDevice);
    }
    debug(function, QStringLiteral("videoCodecCtx: codec_name \"%1\", codec_id %2, pix_fmt %3, size %4×%5")
                        .arg(QString::fromUtf8(codec->name))
                        .arg(int(codec->id))
                        .arg(int(videoContext->pix_fmt))
                        .arg(meta.width)
                        .arg(meta.height));
    videoContext->width = videoContext->coded_width = meta.width;
    videoContext->height = videoContext->coded_height = meta.height;
    videoContext->max_pixels = max_pixels;
    if (const int result = avcodec_open2(videoContext, codec, nullptr); result < 0) {
        error(function, QStringLiteral("avcodec_open2() error: %1").arg(result));
        if (onDevice)
            db::hw::hwaccels::forget_hw_format(videoContext);
        avcodec_free_context(&videoContext);
        return false;
    }
    info(function, QStringLiteral("avcodec_open2(), codec name: \"%1\"").arg(QString::fromUtf8(codec->name)));
    decodedFrame = av_frame_alloc();
    if (!decodedFrame)
        error(function, QStringLiteral("Failed to allocate decoded frame"));
    startVideoThread(&msTimeBase);
    if (!allocateRgbFrame()) {
        error(function, QStringLiteral("ffmpeg::av_frame_alloc() returned null"));
        return false;
    }
    return true;
}

bool PlayerH265Thread::initAudioThread()
{
    const QString function = QStringLiteral("initAudioThread");
    measure_begin(function);
    const auto done = [this, &function](bool result) {
        measure_end(function);
        return result;
    };
    const AVCodec* codec = avcodec_find_decoder(meta.audio_codec_id == 10 ? AV_CODEC_ID_AAC : AV_CODEC_ID_MP3);
    if (!codec) {
        warning(function, QStringLiteral("avcodec_find_decoder(): error (audio)"));
        return done(false);
    }
    audioContext = avcodec_alloc_context3(codec);
    if (!audioContext)
        return done(false);
    av_channel_layout_default(&audioContext->ch_layout, 1);
    audioContext->sample_rate = meta.audio_sample_rate;
    if (!audioParser) {
        audioParser = av_parser_init(int(codec->id));
        if (audioParser)
            audioParser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    }
    // The sample format is the decoder's to choose when it opens: its number (-1,
    // none, until then) is what the record shows.
    info(function, QStringLiteral("avcodec_find_decoder(): supported audio codec \"%1\", sample rate %2, sample format %3, "
                                  "channels %4")
                       .arg(QString::fromUtf8(codec->name))
                       .arg(audioContext->sample_rate)
                       .arg(static_cast<int>(audioContext->sample_fmt))
                       .arg(audioContext->ch_layout.nb_channels));
    if (avcodec_open2(audioContext, codec, nullptr) < 0) {
        warning(function, QStringLiteral("avcodec_open2(): error (audio)"));
        avcodec_free_context(&audioContext);
        return done(false);
    }
    startAudioThread(&msTimeBase);
    return done(true);
}
