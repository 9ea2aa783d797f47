// The process-wide owner of the client's file downloads. So far it fetches the
// application's update installer into the user's download folder and moves the
// finished file where the caller wants it. GUI thread only.
#pragma once

#include "app/mixins/logging/writer.h"
#include "app/utils/clock.h"

#include <QtCore/QDateTime>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtNetwork/QNetworkAccessManager>

class QFile;
class QNetworkReply;

namespace downloads {

class manager : public QObject, public mixins::logging::writer
{
    Q_OBJECT

public:
    enum class record_status : int {
        added = 0,
        cancelled = 1,
        finished = 2,
        error = 3,
        restarting = 4,
        downloading = 5,
    };

    // One download, as callers see it (a copy).
    struct meta_record {
        QUuid id; // null: no such download
        record_status status = record_status::added;
        int kind = 1; // 1 an ordinary download, 0 the application update installer
        // Where the download's file is on disk now.
        QString target;
        QUrl source;
        quint64 bytes_downloaded = 0;
        quint64 bytes_total = 0;
        QDateTime added_ts;
        QDateTime start_ts;
        QDateTime finish_ts;
        QString message; // the failure, when the download failed
    };

    // Largest file the manager accepts (1 GiB); a bigger one fails the download.
    static constexpr quint64 default_size_limit = quint64(1) << 30;

    // The program's manager, created on the first call (GUI thread), never destroyed.
    static manager* instance();

    // A manager of its own (tests); files above size_limit bytes fail.
    // Times its records by `clock` (nullptr: the system clock).
    explicit manager(quint64 size_limit = default_size_limit, utils::clock* clock = nullptr);
    ~manager() override;

    // Starts fetching the installer at url (HTTP or HTTPS) into the user's download
    // folder, under the address's file name; a null id when it cannot start.
    QUuid start_download_installer(const QUrl& url);
    // A copy of the download's record; the default record (null id) for an unknown id.
    meta_record get_record(const QUuid& id) const;
    // Where the download's file goes once it has finished: moved at once when it
    // already has, else at its end (a taken name gets a "-копия-N" variant). False,
    // with a warning, for an unknown id.
    bool move_after(const QUuid& id, const QString& path, bool rename_by_meta);

    // path itself when no file has that name, else the first free
    // "<base>-копия-<n>.<suffix>" (or "<base>-копия-<n>") beside it.
    static QString unique_path(const QString& path);

signals:
    void added(QUuid id);
    // The download failed; finished follows with an empty file.
    void error(QUuid id, QString message);
    // The file's final path on success, empty on failure.
    void finished(QUuid id, QString file);
    void updated(QUuid id);

private:
    struct entry;

    void s_metadata();
    void s_ready_read();
    void s_reply_finished();
    entry* entry_of(QObject* sender, const QString& function) const;
    // Writes what the reply holds; false when that failed the download.
    bool take_data(entry& e);
    // Ends the download as failed: stops the reply, deletes the partial file.
    void fail(entry& e, const QString& message);
    bool move(entry& e, const QString& path);
    QString download_folder() const;

    quint64 size_limit;
    utils::clock* clock;
    QMap<QUuid, entry*> entries;
    QMap<QNetworkReply*, entry*> replies;
    QNetworkAccessManager network;
};

} // namespace downloads
