// The player of one camera in one grid cell: asks for a stream address, opens it
// with FFmpeg, feeds the decoding threads, and turns decoded frames into pictures
// of the cell's size, zoomed, panned and rotated.
#pragma once

#include "core/mixins/logging/writer.h"
#include "stat/counter.h"
#include "core/utils/clock.h"
#include "common/camera/angle.h"
#include "common/camera/ident.h"
#include "player/avthread.h"
#include "settings/reader.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QPair>
#include <QtCore/QMutex>
#include <QtCore/QPoint>
#include <QtCore/QRecursiveMutex>
#include <QtCore/QSize>
#include <QtCore/QThread>
#include <QtGui/QImage>
#include <QtGui/QPixmap>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

struct AVBufferRef;
struct AVCodec;
struct AVCodecContext;
struct AVFilterContext;
struct AVFilterGraph;
struct AVFormatContext;
struct AVFrame;
struct SwsContext;
class QLabel;
class VideoAnalyticsDetector;

namespace db {
class servers;
}

namespace player {
class heap_trimmer;
}

class PlayerThread : public QThread, public mixins::logging::writer, public settings::reader
{
    Q_OBJECT

public:
    // A decoder context never takes pictures larger than this many pixels.
    static constexpr qint64 max_pixels = 8192LL * 8192LL;
    // Pictures emitted and not yet acknowledged: one more is emitted while at most
    // this many wait.
    static constexpr quint64 max_pending_frames = 5;
    // Pictures the player keeps to write later frames into once the cell has let go
    // of them (those still shown or waiting, and one spare).
    static constexpr size_t max_kept_pictures = max_pending_frames + 3;
    // A kept picture not written for this many pictures is let go.
    static constexpr quint64 unused_picture_frames = 50;
    // The format of the pictures handed to the cell: the raster paint engine and
    // the window's backing store draw it without converting.
    static constexpr QImage::Format picture_format = QImage::Format_RGB32;
    // When the probe left the sound's parameters unknown, the open reads on, at most
    // this many bytes, until a decoder gives its first sound.
    static constexpr qint64 max_sound_probe_bytes = 512000;
    static constexpr int info_interval_ms = 100;
    // Steps in which the end of a transfer waits for the decoding threads to drain.
    static constexpr int drain_wait_ms = 50;
    // Steps in which an archive reader waits for room in a full packet queue.
    static constexpr int room_wait_ms = 20;
    // A transfer that has given no picture this long after it began (plus the
    // packet-queue size) is given up as "Нет подключения".
    static constexpr int picture_timeout_ms = 10000;
    // The error of a stream that carries sound but no picture: nothing to show, and
    // no use in reconnecting.
    static inline const QString no_video_error = QStringLiteral("no_video");
    // The error of a stream whose video gave no picture that could be shown,
    // followed by ": " and the decoder's words when the journal holds them.
    static inline const QString no_picture_error = QStringLiteral("Видео не декодируется");
    // How many of the journal's last records are searched for the decoder's words.
    static constexpr int decoder_words_records = 500;
    // At most this many of the decoder's distinct complaints are told.
    static constexpr int decoder_words_kept = 3;

    // What the player asks of its camera's server.
    struct stream_request {
        common::camera::ident camera;
        QDateTime start; // null: live
        QString format;  // "RTSP" or "H264"
        bool light = false;
        double speed = 1.0;
        bool reverse = false;
    };
    // Requests a stream address; an empty one when there is none (no server: no
    // request, error untouched; a failed request may put its text into error).
    using address_fn = std::function<QString(const stream_request& request, QString* error)>;
    // Whether the camera is in its server's list of unavailable cameras.
    using unavailable_fn = std::function<bool(const common::camera::ident& camera)>;

    PlayerThread(const common::camera::ident& camera, const QDateTime& start, bool lightStream, QLabel* videoLabel,
                 bool fullProbe, const QJsonObject& analytics, double speed, bool reverse, bool show_va);
    ~PlayerThread() override;

    // Before start. Where addresses come from: by default the camera's server in
    // the registry (db::servers, taken when the player is made) and its API client;
    // an empty function: no server is known, so no address. The unavailable list
    // likewise (empty: no camera is listed).
    void setAddressSource(address_fn addresses, unavailable_fn unavailable = {});
    // The registry's servers and unavailable list as the source.
    void setServers(db::servers* registry);
    // The clock of pacing, open time-outs, timers and the analytics detectors
    // (nullptr: the system clock). Before start.
    void setClock(utils::clock* clock);
    // Told when the player is destroyed, its memory freed (nullptr, the default:
    // player::heap_trimmer::instance()).
    void setHeapTrimmer(player::heap_trimmer* trimmer);
    // How long live play lies behind its buffer before it catches up, in ms of the
    // player's clock (by default the decoding threads' own). Before start.
    void setLiveCatchUpHold(double ms) { liveCatchUpHold = ms; }
    // Seconds an open may take (the application setting by default).
    void setOpenInputTimeout(int seconds);

    void setInfoTimerActive(bool active);
    void setBufferSize(int seconds);
    void setDetailedStreamInfo(bool on);
    // Requests an address now, with an empty error text.
    QString streamUrl();
    // Queues the event at the first detector that its events key names (GUI thread).
    void analyticsDataReceived(const QJsonObject& event);
    // The events waiting at the detector of the module, or -1 when the player has no
    // detector of that name (diagnostics and tests).
    int analyticsQueued(const QString& module);

    // The step from `previous` to `pts`: AV_NOPTS_VALUE (unknown) when either time
    // stamp is missing (AV_NOPTS_VALUE) or the step does not fit 64 bits.
    static int64_t ptsStep(int64_t pts, int64_t previous);

    QSize outputSize() const;
    QPoint zoomOffset() const;
    double zoom() const;
    QSize videoSize() const;
    bool isReading() const { return reading.load(); }
    bool isStopping() const { return stopping.load(); }
    void setZoom(double zoom, QPoint point);
    QString streamInfo() const;

public slots:
    void resize(int width, int height, bool ratio, common::camera::angle angle);
    void onInfoTimer();
    void stop();
    void decrementOnFrameEmittedSignalsCount();
    void setAudio(bool audio);
    void onXYchanged(int x, int y);
    void settings_updated(settings::notify kind) override;
    // No stream data for the data-inactivity time-out: logs it, reports "Нет
    // подключения" and ends the transfer (every player kind alike).
    virtual void onDataTimeout();

signals:
    void buffer_fast_forwarding(bool video, float stored, uint target);
    void buffering(bool video, float percentage, bool low);
    void data_fault();
    void onStarted(uint cameraID, int width, int height, int audioSampleRate, int channels);
    void onFrame(uint cameraID, QPixmap pixmap);
    // A block of 16-bit sound, the receiver's own copy.
    void onAudioFrame(uint cameraID, QByteArray data, int packetDuration);
    void onError(uint cameraID, QString error);
    void zoomChanged(double zoom);
    void onConnected(QString path);
    void onVaDetectorUpdateFrame(VideoAnalyticsDetector* detector);
    void onFinished();
    void onStreamInfo(QString infoString);
    void logDebugMessage(QString debugString);
    void frame_pts_changed(double pts);
    // The stream ended as its server ended it (not cut, not stalled, not stopped):
    // just before the end's onError. Neither is signalled for a stream that brought
    // no picture.
    void stream_ended(uint cameraID);
    // The server closed the connection of a stream whose end was not known: it may
    // be the archive's edge or a cut. Just before the end's onError.
    void stream_closed(uint cameraID);

protected:
    void run() override;
    bool onThreadStart();
    // Create, configure, connect and start the decoding thread of the open decoder
    // context (videoContext with decodedFrame, audioContext) at the time base.
    void startVideoThread(const AVRational* timeBase);
    void startAudioThread(const AVRational* timeBase);
    void requestAddress(QString* error);
    void setReading(bool on) { reading = on; }
    int dataTimeoutSeconds() const { return dataTimeout; }
    utils::clock* playerClock() const { return clock; }
    bool allocateRgbFrame();
    // Called by stop after the stop flag is raised, on the caller's thread.
    virtual void stopRequested() {}
    bool openInput(int probesize);
    // Reads on, holding the packets for the decoding threads, until the sound's
    // parameters are known; false when stopped meanwhile.
    bool probeSound();
    void stopDecoderThreads();
    // At the end of a transfer: the decoding threads play out what is queued and
    // end (a stop cuts the wait short), then go as in stopDecoderThreads.
    void drainDecoderThreads();
    // The data-inactivity check, on the object's thread: data counts as just
    // received and the check runs while a transfer is on (setTransferring).
    void restartDataTimer();
    // Stream data came (any thread).
    void noteData();
    // A transfer begins or ends (any thread): the check runs only in between.
    // Beginning it arms the check from the object's thread.
    void setTransferring(bool on);
    // The transfer was given up (no data, or no picture): the cell has been told.
    bool dataLost() const { return dataTimedOut.load(); }
    // Reports "Нет подключения" and gives the transfer up: the read ends.
    void abandonTransfer();
    // Archive play, on the reading thread: waits until the decoding thread has room
    // for another packet (the stream held back by the connection's flow control
    // meanwhile counts as flowing); false when the player stops or the transfer is
    // given up first. Live play never waits. The thread must stay alive meanwhile.
    bool waitForRoom(AVThread* thread);
    // Whether both decoding threads (those running) have room (any thread).
    bool decodersHaveRoom() const;
    // Called by abandonTransfer on the object's thread, for a subclass to end its
    // own transfer.
    virtual void transferAbandoned() {}
    void countReceivedBytes(uint n);

    // FFmpeg's interrupt callback: 1 (abort) when stopping, or when an open runs
    // longer than the open time-out.
    static int interruptCheck(void* opaque);

    // The frame handler, on the video thread.
    void handleVideoFrame(AVFrame* frame);
    static void fitOutputSize(const QSize& source, QSize& output, bool keepRatio, common::camera::angle rotation);
    // A scaler from the frame to the zoomed output size in the pixel format `target`
    // (RGB24 for the detectors, else the picture format).
    bool createScaler(const AVFrame* frame, int target);
    // The zoomed RGB buffer in the scaler's format (made when first needed).
    bool ensureRgbBuffer(int width, int height);
    // A software frame that no detector draws on: scaled once, straight into the
    // picture the cell paints.
    void outputPicture(const AVFrame* frame, int zoomedWidth, int zoomedHeight);
    // An image of the size in the picture format to write the next picture into:
    // one the cell has let go of, or a new one.
    QImage takePicture(const QSize& size);
    // Hands the picture to the cell without a copy and keeps it for reuse.
    void emitPicture(const QImage& picture);
    int convertHardwareFrame(AVFrame* rgb, AVFrame* hw, int width, int height);
    void resetOutput(int width, int height, bool release_all, double zoom, int x, int y);

    common::camera::ident camera;
    QDateTime startTime; // null: live
    double speed = 1.0;
    bool lightStream = false;
    bool reverse = false;
    bool fullProbe = false;
    bool show_va = false;
    QJsonObject analytics;
    QLabel* videoLabel = nullptr;
    QString address;
    int playerKind = 0;

    AVFormatContext* input = nullptr;
    int videoStream = -1;
    int audioStream = -1;
    const AVCodec* videoCodec = nullptr;
    AVCodecContext* videoContext = nullptr;
    AVCodecContext* audioContext = nullptr;
    AVFrame* decodedFrame = nullptr;
    VideoThread* videoThread = nullptr;
    AudioThread* audioThread = nullptr;
    AVBufferRef* hwDevice = nullptr;
    QSize sourceSize;
    // Packets the open read on for the sound's parameters, for the decoding threads.
    QList<shared_packet> heldPackets;
    // The transfer ended where its server ended it (any thread; read by run); or
    // the server closed the connection where no end was known (no length, or one not
    // reached).
    std::atomic<bool> streamEnded{false};
    std::atomic<bool> streamClosed{false};
    // The error of a stream the server ended or closed after it brought video that
    // gave no picture: the decoder's last complaint in the journal, when it made one.
    QString noPictureError();
    // A picture of this stream was decoded.
    bool picturesShown() const { return pictureSeen; }

private:
    void onAudioBlock(const QByteArray& data, int duration, uint64_t pts);
    void armDataCheck(quint64 generation, qint64 ms);
    void checkData(quint64 generation);
    void checkPicture();
    void onKeyFramesChanged();
    void armInfoTimer();
    void freeGraphs();
    QString ptsText(int64_t pts, int64_t diff) const;
    QString bufferText(const AVThread* thread, const QString& tag) const;

    // Output state, under frameMutex.
    QSize requestedSize;
    QSize output;
    bool keepRatio = false;
    common::camera::angle rotation = common::camera::angle::none;
    double zoomFactor = 1.0;
    QPoint offset;
    SwsContext* scaler = nullptr;
    QSize scalerSource;
    int scalerFormat = -1;
    int scalerTarget = -1;
    uint8_t* rgbBuffer = nullptr;
    AVFrame* rgbFrame = nullptr;
    AVFilterGraph* graphA = nullptr;
    AVFilterContext* graphASource = nullptr;
    AVFilterContext* graphASink = nullptr;
    AVFilterGraph* graphB = nullptr;
    AVFilterContext* graphBSource = nullptr;
    AVFilterContext* graphBSink = nullptr;
    std::atomic<quint64> pendingFrames{0};
    // The pictures handed out, the last written last, under frameMutex.
    struct kept_picture {
        QImage image;
        quint64 count = 0; // the picture count when it was written
    };
    std::vector<kept_picture> pictures;
    quint64 pictureCount = 0;

    std::atomic<bool> stopping{false};
    std::atomic<bool> reading{false};
    std::atomic<bool> sound{false};
    std::atomic<bool> keyFramesOnly{false};
    // Steady milliseconds at which the current open began; -1: no open runs.
    std::atomic<qint64> openStartedMs{-1};
    // The current open ran past the open time-out and was interrupted.
    std::atomic<bool> openExpired{false};
    // The open found sound but no picture.
    bool noVideo = false;
    std::atomic<int> openTimeout{25};

    int dataTimeout = 0;
    std::atomic<int> bufferSize{0};
    bool detailedInfo = false;
    bool infoActive = false;
    quint64 infoGeneration = 0;
    quint64 dataGeneration = 0;
    std::atomic<bool> transferring{false};
    std::atomic<bool> dataTimedOut{false};
    std::atomic<bool> pictureSeen{false};
    // Steady milliseconds of the last stream data.
    std::atomic<qint64> lastDataMs{0};
    std::atomic<bool> infoRunning{false};
    // Bytes read over the last bytes_window_ms: (steady ms, bytes), oldest first.
    static constexpr qint64 bytes_window_ms = 30000;
    mutable QMutex bytesMutex;
    QList<QPair<qint64, uint>> bytesWindow;
    quint64 bytesSum = 0;
    std::unique_ptr<utils::stat::counter> framesCounter;
    std::atomic<int64_t> videoPts{0};
    std::atomic<int64_t> videoPtsDiff{0};
    std::atomic<uint> gop{0};
    int64_t audioPts = 0;
    int64_t audioPtsDiff = 0;
    QString infoText;

    address_fn addresses;
    unavailable_fn unavailable;
    utils::clock* clock = nullptr;
    player::heap_trimmer* trimmer = nullptr;
    double liveCatchUpHold = 0; // 0: the decoding threads' default

    mutable QMutex frameMutex;
    mutable QRecursiveMutex threadMutex;
    QMutex detectorMutex;
    QMap<QString, VideoAnalyticsDetector*> detectors;
};
