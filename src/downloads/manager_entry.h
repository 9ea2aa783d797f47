// The download manager's record of one download and the helpers that its source
// files share; included only by the manager's own sources.
#pragma once

#include "downloads/manager.h"
#include "downloads/file_writer.h"
#include "downloads/mp4_boxes.h"

#include <QtCore/QFile>
#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>
#include <QtCore/QTemporaryFile>
#include <QtNetwork/QNetworkReply>

namespace downloads {

namespace manager_parts {

inline const QString unfinished_suffix = QStringLiteral(".unfinished");

// Redirects followed for one download at most.
inline constexpr int max_redirects = 20;

inline QString id_text(const QUuid& id)
{
    return id.toString();
}

inline QString address_text(const QUrl& url)
{
    return url.toString(QUrl::RemovePassword);
}

} // namespace manager_parts

using namespace manager_parts;

class manager::entry : public mixins::logging::writer
{
public:
    explicit entry(const QUuid& id)
        : mixins::logging::writer(logs::category::downloads, id_text(id))
        , sink(std::make_shared<file_writer::sink>(id))
    {
        record.id = id;
    }

    ~entry() override
    {
        QMutexLocker guard(&mutex);
        if (reply) {
            QObject::disconnect(reply, nullptr, nullptr, nullptr);
            if (!reply->isFinished())
                reply->abort();
            reply->deleteLater();
            reply = nullptr;
        }
        close_files();
    }

    bool running() const
    {
        return record.status == record_status::added || record.status == record_status::restarting
               || record.status == record_status::downloading;
    }

    // A running download is always written under a working name: a file cut off
    // half way never looks complete under the name it was wanted at.
    static QString working_path(const QString& path)
    {
        return !path.endsWith(unfinished_suffix) ? path + unfinished_suffix : path;
    }

    // Call with the mutex held. Pieces still waiting for the writer are dropped.
    void close_files()
    {
        sink->generation += 1;
        if (file) {
            if (file->isOpen())
                file->close();
            delete file;
            file = nullptr;
        }
        if (tmp) {
            tmp->setAutoRemove(false);
            if (tmp->isOpen())
                tmp->close();
            delete tmp;
            tmp = nullptr;
        }
    }

    // Call with the mutex held.
    void release_reply(utils::clock* clock)
    {
        record.finish_ts = clock->now();
        if (!reply)
            return;
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
        reply = nullptr;
    }

    void abort(utils::clock* clock)
    {
        QMutexLocker guard(&mutex);
        if (record.status != record_status::added && record.status != record_status::downloading)
            return;
        release_reply(clock);
        // A move under way stops at its next piece, its copy removed.
        close_files();
        moving = false;
        record.status = record_status::cancelled;
        info(QStringLiteral("abort"), QStringLiteral("Download aborted"));
    }

    void reset_files()
    {
        QMutexLocker guard(&mutex);
        if (tmp) {
            if (tmp->isOpen()) {
                tmp->resize(0);
                tmp->seek(0);
            } else {
                tmp->open();
            }
        } else if (file) {
            const QString name = file->fileName();
            QObject* parent = file->parent();
            file->close();
            delete file;
            file = new QFile(name, parent);
            if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                error(QStringLiteral("reset_files"), QStringLiteral("Failed to reopen file for retry: %1").arg(file->errorString()));
                delete file;
                file = nullptr;
            }
        }
        sink->reset();
        received = 0;
        expected = -1;
        ending = false;
        record.bytes_downloaded = 0;
        record.bytes_total = 0;
        record.start_ts = QDateTime();
        record.message.clear();
        record.failure = failure::none;
        record.failure_detail.clear();
        accepting = false;
        clear_answer();
    }

    // Forgets what the checks of a clip's answer learnt.
    void clear_answer()
    {
        head.clear();
        not_video = false;
        sniffing = false;
        check_mp4 = false;
        boxes = mp4_boxes();
    }

    meta_record record;
    // The file, shared with the writer's thread: `file`, `tmp` and `mutex` are its.
    const std::shared_ptr<file_writer::sink> sink;
    QFile*& file = sink->file;
    QNetworkReply* reply = nullptr;
    QTemporaryFile*& tmp = sink->tmp;
    bool with_session = false;
    QString move_path;
    bool rename_by_meta = false;
    bool use_tmp = true;
    bool removing = false;
    quint32 attempts = 0;
    int redirects = 0;
    bool accepting = false;
    // Bytes read from the reply and handed to the writer since the last reset.
    quint64 received = 0;
    // The length the reply announced (-1: none).
    qint64 expected = -1;
    // The reply has ended well; the writer is still writing its last bytes.
    bool ending = false;
    // Why the last move failed (the file system's text).
    QString move_error;
    // The writer moves the whole file to its final name; the download ends then.
    bool moving = false;
    // The final name of that move (a failed move keeps it for retry_move).
    QString moving_to;
    // A clip's answer: held back until its start shows it is video, or (not_video)
    // kept for the server's words; sniffing while its start is unknown; check_mp4:
    // the clip is an MP4, its boxes followed in `boxes`.
    QByteArray head;
    bool not_video = false;
    bool sniffing = false;
    bool check_mp4 = false;
    mp4_boxes boxes;
    QMutex& mutex = sink->mutex;
};

} // namespace downloads
