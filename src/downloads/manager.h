// The process-wide owner of the client's file downloads: archive clips, files of the
// web views and the application's update installer. It fetches each with a GET of
// its own, writes it into the download folder or a temporary file, restarts clips
// that the server is still preparing (HTTP 423), moves finished files where callers
// want them and keeps the list in the user settings. GUI thread only.
#pragma once

#include "core/mixins/logging/writer.h"
#include "core/utils/clock.h"
#include "common/camera/ident.h"
#include "downloads/file_writer.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QMetaType>
#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtNetwork/QNetworkAccessManager>

class QFileDevice;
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

    // Why a download failed; failure_text gives the user's words.
    enum class failure : int {
        none = 0,
        disk_full = 1, // the disk has no room left
        read_only = 2, // the folder or the file may not be written
        file = 3, // another file error: the system's text
        server = 4, // the server answered with an error status
        network = 5, // the transfer broke off: the system's text
        too_large = 6, // an installer past the size limit
        restart = 7, // a clip could not be asked for again
        removed = 8, // the file was removed while it was written
        folder_removed = 9, // its folder was removed while it was written
        incomplete = 10, // fewer bytes came than the reply announced
        move = 11, // the whole file could not take its final name: the reason
        // The same, the whole file kept where it was (retry_move moves it again).
        move_kept = 12,
        not_video = 13, // a clip's address answered with something else: its words
    };

    // Which camera and which stretch of its archive a clip holds.
    struct metainfo {
        QDateTime archive_date;
        qint64 archive_duration = 0; // seconds
        common::camera::ident camera; // valid: the download is a clip
        QString camera_name;
    };

    // One download, as callers see it (a copy).
    struct meta_record {
        QUuid id; // null: no such download
        record_status status = record_status::added;
        int kind = 1; // 1 an ordinary download, 0 the application update installer
        bool cancellable = true;
        bool hide_source = false; // the source is neither shown nor stored
        // Where the download's file is on disk now: its working name while it runs.
        QString target;
        QUrl source; // follows redirects
        QString name; // the file name the server announced
        QString server; // whose session cookie is sent; empty: the main server
        quint64 bytes_downloaded = 0;
        quint64 bytes_total = 0;
        QDateTime added_ts;
        QDateTime start_ts;
        QDateTime finish_ts;
        // Why it failed, in the user's words (failure_text of the two below).
        QString message;
        downloads::manager::failure failure = downloads::manager::failure::none;
        QString failure_detail; // the system's text of the failure
        downloads::manager::metainfo metainfo;

        bool is_clip() const { return metainfo.camera.is_valid(); }
    };

    // Largest installer the manager accepts (1 GiB); a bigger one fails. Clips and
    // other files have no limit.
    static constexpr quint64 default_size_limit = quint64(1) << 30;
    // The longest file name of the file systems downloads go to, in bytes (UTF-8).
    static constexpr int max_name_bytes = 255;
    // The longest wanted file name: its working name (".unfinished", 11 bytes) and a
    // numbered copy of it ("-копия-<n>", at most 24 bytes) fit max_name_bytes too.
    static constexpr int max_wanted_name_bytes = max_name_bytes - 11 - 24;
    // Bytes of an answer that is not a clip kept for its words, and the characters
    // of them shown.
    static constexpr int max_answer_bytes = 16 * 1024;
    static constexpr int max_words_chars = 200;
    // Pause before a clip that the server still prepares is asked for again.
    static constexpr int default_restart_delay_ms = 3000;

    // The program's manager, created on the first call (GUI thread), never destroyed.
    static manager* instance();

    // A manager of its own (tests): an installer above size_limit bytes fails; times,
    // restarts and their pause (restart_delay_ms) run on `clock` (nullptr: the
    // system clock). Loads the downloads stored in the current user settings.
    explicit manager(quint64 size_limit = default_size_limit, utils::clock* clock = nullptr,
                     int restart_delay_ms = default_restart_delay_ms);
    ~manager() override;

    // Adds and starts fetching url; server names whose session cookie goes with it
    // when with_session ("" the main server). A null id when it cannot start, and
    // start_failure says why.
    QUuid start_download(const QUrl& url, const QString& server, bool with_session, bool cancellable,
                         bool hide_source);
    // The same for the installer at url (HTTP or HTTPS only): kind 0, no session.
    QUuid start_download_installer(const QUrl& url);
    // The wanted final path (with rename_by_meta its folder, the server's name
    // taking the file name): moved at once when possible, else at the end. False,
    // with a warning, for an unknown id.
    bool move_after(const QUuid& id, const QString& path, bool rename_by_meta);
    // Sets a clip's description; false for an unknown id.
    bool set_metainfo(const QUuid& id, const metainfo& info);
    // Stops a running download (remove: also drops its record; the file stays).
    // False for an unknown id or one that may not be cancelled.
    bool cancel(const QUuid& id, bool remove);
    // Stops and drops every download.
    bool clear();
    // Whether the download's whole file stayed where it was when its move failed,
    // and may be moved again.
    bool can_retry_move(const QUuid& id) const;
    // Moves that file again (off the GUI thread), the download running meanwhile;
    // false when there is nothing to move.
    bool retry_move(const QUuid& id);
    // A copy of the download's record; the default record (null id) for an unknown id.
    meta_record get_record(const QUuid& id) const;
    // Every download's id, in id order.
    QList<QUuid> records() const;
    // Why the last start_download or start_download_installer that returned a null
    // id failed, as the user reads it (failure_text); "" after a successful one.
    QString start_failure() const { return last_start_failure; }

    // The user's text of a status ("" for another value).
    static QString status_text(record_status status, bool long_form);
    // The user's text of a failure: its kind, else the system's text in detail.
    static QString failure_text(failure kind, const QString& detail);
    // The kind of a failed file operation, read from the file's error.
    static failure file_failure(const QFileDevice& device);
    // The same from the system's text of the error.
    static failure failure_of(const QString& system_text);
    // The first words of a server's answer as plain text: an HTML page's text
    // without its tags, scripts and styles, spaces folded, at most max_words_chars.
    static QString answer_words(const QByteArray& body);
    // The longest start of text that takes at most `bytes` bytes of UTF-8.
    static QString cut_to_bytes(const QString& text, int bytes);
    // path itself when no file has that name, else the first free
    // "<base>-копия-<n>.<suffix>" (or "<base>-копия-<n>") beside it.
    static QString unique_path(const QString& path);
    // Where a file the server calls `announced` goes in `folder`: its last path
    // element without "." and "..", made a safe file name; `previous` when nothing
    // is left or the result would lie outside the folder.
    static QString path_in_folder(const QString& folder, const QString& announced, const QString& previous);

signals:
    void cleared();
    void global_status(downloads::manager::record_status status);
    void added(QUuid id);
    // The download failed; finished follows with an empty file.
    void error(QUuid id, QString message);
    // Where the file is on success, empty on failure.
    void finished(QUuid id, QString file);
    void meta(QUuid id);
    void progress(QUuid id, float percentage);
    void removed(QUuid id);
    void renamed(QUuid id, QString name);
    void started(QUuid id);
    void updated(QUuid id);
    // A clip the server still prepares; reason for the user.
    void waiting(QUuid id, QString reason);

private:
    class entry;

    void s_metadata();
    void s_progress(qint64 bytes_received, qint64 bytes_total);
    void s_ready_read();
    void s_redirected(const QUrl& url);
    void s_reply_finished();
    // The writer's reports (GUI thread).
    void s_room(const QUuid& id);
    void s_written(const QUuid& id, quint32 generation);
    void s_write_failed(const QUuid& id, quint32 generation);
    void s_moved(const QUuid& id, quint32 generation, const QString& path);
    void s_move_failed(const QUuid& id, quint32 generation, const QString& error, bool kept);
    // Hands the whole file at e's target to the writer for its final name `wanted`.
    void start_final_move(entry& e, const QString& wanted);
    // Ends e as finished at its target.
    void finish_whole(entry& e);
    // Takes bytes of a clip's answer that may not be video: held until its start
    // is known. True when they are video (in data, with what was held before).
    bool video_bytes(entry& e, QByteArray& data);
    // Hands what the reply holds to the writer, in pieces, while the writer has room
    // (all of it once the reply has ended). False when the download failed meanwhile.
    bool read_some(entry& e);
    // Ends a download whose last byte is written: finished only when the file is
    // whole at its final name, else failed with the reason.
    void complete(entry& e);
    void redirected(entry& e, const QUrl& url);
    // Asks url in place of the answer that redirected there (never HTTPS to HTTP).
    void follow_redirect(entry& e, const QUrl& url);

    QUuid add(entry* created, const QString& function, const QString& text);
    bool start(entry& e);
    entry* entry_of(QObject* sender, const QString& function) const;
    void restart_later(entry& e);
    void restart_entry(const QUuid& id);
    // Ends the reply as failed (error, then finished with no file) for the reason
    // kind (detail: the system's text); discard also deletes a file written straight
    // into the download folder. message goes to the journal and the error signal.
    void fail(entry& e, const QString& message, failure kind, const QString& detail, bool discard = false);
    bool move(entry& e, const QString& path);
    // The wanted path of a rename_by_meta move once the server's name is known.
    void follow_name(entry& e);
    void load();
    void save();
    void compute_global_status();
    // Sets the session cookie for e's source when the source is the server's own.
    void set_cookie(entry& e);
    QString download_folder() const;

    quint64 size_limit;
    utils::clock* clock;
    int restart_delay_ms;
    QMap<QUuid, entry*> entries;
    QMap<QNetworkReply*, entry*> replies;
    QNetworkAccessManager network;
    QString last_start_failure;
    file_writer writer;
};

} // namespace downloads

Q_DECLARE_METATYPE(downloads::manager::metainfo)
Q_DECLARE_METATYPE(downloads::manager::record_status)
Q_DECLARE_METATYPE(downloads::manager::failure)
