// The player of a camera whose stream is FLV over HTTP or HTTPS (H.264 or H.265,
// MP3 or AAC): downloads the stream itself, with Qt's network access on the
// object's thread ("player" 1) or cpp-httplib inside run ("player" 2), and feeds
// its FLV reader, which sets the decoders up and hands them packets.
#pragma once

#include "player/flv_reader.h"
#include "player/player_thread.h"

#include <QtCore/QMutex>
#include <QtCore/QSharedPointer>
#include <QtCore/QWaitCondition>
#include <QtNetwork/QSslError>

#include <atomic>
#include <memory>

extern "C" {
#include <libavutil/rational.h>
}

struct AVCodecParserContext;
class QAuthenticator;
class QNetworkAccessManager;
class QNetworkReply;

namespace httplib {
class Client;
}

class PlayerH265Thread : public PlayerThread
{
    Q_OBJECT

public:
    // Steps in which run waits for the end of a Qt transfer or stop.
    static constexpr int wait_step_ms = 100;
    // Transport 1 reads on the object's (GUI) thread: at most this much received data
    // goes to the reader in one call, the event loop running between the slices of a
    // burst that piled up.
    static constexpr int feed_slice_bytes = 64 * 1024;
    // Transport 2 gives the transfer up once no data has come for this long.
    static constexpr int default_read_limit_ms = 5000;
    // Transport 1 keeps at most this much of an archive's data unread in its reply.
    static constexpr qint64 archive_read_buffer_bytes = 4 * feed_slice_bytes;

    PlayerH265Thread(const common::camera::ident& camera, const QDateTime& start, bool lightStream, QLabel* videoLabel,
                     bool fullProbe, const QJsonObject& analytics, double speed, bool reverse, bool show_va);
    ~PlayerH265Thread() override;

    // Before start: whether the camera is a screen-record camera (the camera's
    // server in the registry says so by default).
    void setScreenRecord(bool on);
    // Before start: whether TLS errors are ignored (the application setting
    // "ignore_ssl_errors" by default).
    void setIgnoreSslErrors(bool on);
    // Before start: how long transport 2 waits for data before it gives the transfer
    // up (`default_read_limit_ms` by default).
    void setReadLimit(int ms);
    // The most bytes handed to the reader in one piece, and the bytes handed in all.
    qint64 largestFeed() const { return largest_feed.load(); }
    qint64 fedBytes() const { return fed_bytes.load(); }

signals:
    void httpConnect(QString path);

public slots:
    void onHttpReadyRead();
    void onHttpConnect(QString path);
    void slotAuthenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator);
    void sslErrors(QNetworkReply* reply, const QList<QSslError>& errors);
    bool initVideoThread();
    bool initAudioThread();

protected:
    void run() override;
    void stopRequested() override;
    void transferAbandoned() override;

private:
    class reader_sink;
    friend class reader_sink;

    // Hands received bytes to the reader; a stream that is not FLV ends the transfer.
    void feed(const QByteArray& bytes);
    void onReplyFinished();
    // A finished reply whose data has all gone to the reader ends the transfer.
    void endFinishedReply();
    // Closes and aborts the held reply and hands the manager's place back; on the
    // object's thread.
    void closeReply();
    // The transfer is over: run stops waiting and reports `error`.
    void endTransfer(const QString& error);
    void runHttplib(const QString& path);
    // The error text for a transfer of transport 1 that ended without stop.
    QString droppedText() const;

    std::unique_ptr<reader_sink> sink;
    std::unique_ptr<player::flv_reader> reader;
    // Taken from the object's thread's network_pool for the transfer.
    QNetworkAccessManager* manager = nullptr;
    QSharedPointer<QNetworkReply> reply;
    AVCodecParserContext* audioParser = nullptr;
    AVRational msTimeBase{1, 1000};
    player::flv_reader::metadata meta;
    bool screenRecord = false;
    bool ignoreSslErrors = false;
    int readLimitMs = default_read_limit_ms;
    QString requestError; // what the address request left

    QMutex connectionMutex;
    QMutex doneMutex;
    QWaitCondition doneCondition;
    bool transferDone = false;
    bool errorReported = false;
    QString transferError;
    std::atomic<bool> gotBytes{false};
    std::atomic<qint64> largest_feed{0};
    std::atomic<qint64> fed_bytes{0};
    // A call for the next slice of the reply's data is queued.
    bool slice_queued = false;
    // A look for room in full archive queues is due (transport 1).
    bool room_check_queued = false;
    // The reply has finished; what it still holds is read before the transfer ends.
    bool replyFinished = false;
    // The reader waits for room in archive queues (transport 2, on this thread).
    bool feedWaits = false;

    QMutex clientMutex;
    httplib::Client* client = nullptr;
};
