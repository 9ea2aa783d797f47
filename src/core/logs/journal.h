// The application journal: every record of every thread, in memory, on
// standard output and in the daily log file "velunar_ddMMyyyy.log".
#pragma once

#include "core/logs/log_file_options.h"
#include "core/logs/record.h"
#include "core/logs/record_ring.h"
#include "core/mixins/cache_storage.h"
#include "core/mixins/logging/writer.h"
#include "core/mixins/settings/app_param.h"

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QJsonDocument;

namespace mixins::logging {
class reader;
}

namespace logs {

class journal : public QObject, public mixins::cache_storage, public mixins::logging::writer
{
    Q_OBJECT

public:
    using record_param = mixins::settings::app_param::record;
    // Receives every echoed text and the log file's open failures; the default
    // writes UTF-8 to stdout and flushes.
    using output_function = std::function<void(const QString& text)>;

    // The process-wide journal, created on first use and never destroyed.
    static journal* instance();

    // A separate journal; the program uses instance(), tests make their own.
    journal();
    ~journal() override;

    qint64 add(message_level level, int category, const QString& source, const QString& function,
               const QString& message, int flags);
    qint64 add_lines(message_level level, int category, const QString& source, const QString& function,
                     const QStringList& lines, int flags);
    qint64 add_nofunc(message_level level, int category, const QString& source, const QString& message, int flags);
    qint64 add_lines_nofunc(message_level level, int category, const QString& source, const QStringList& lines,
                            int flags);
    qint64 debug(int category, const QString& source, const QString& function, const QString& message, int flags);
    qint64 debug_lines(int category, const QString& source, const QString& function, const QStringList& lines,
                       int flags);
    qint64 debug_nofunc(int category, const QString& source, const QString& message, int flags);
    qint64 debug_lines_nofunc(int category, const QString& source, const QStringList& lines, int flags);
    qint64 debug_json(int category, const QString& source, const QString& function, const QJsonDocument& document,
                      bool indented);
    qint64 info(int category, const QString& source, const QString& function, const QString& message, int flags);
    qint64 info_nofunc(int category, const QString& source, const QString& message, int flags);
    qint64 warning(int category, const QString& source, const QString& function, const QString& message, int flags);
    qint64 warning_nofunc(int category, const QString& source, const QString& message, int flags);
    qint64 error(int category, const QString& source, const QString& function, const QString& message, int flags);
    qint64 error_lines_nofunc(int category, const QString& source, const QStringList& lines, int flags);

    bool update_record(qint64 id, const QString& message);
    bool update_record_lines(qint64 id, const QStringList& lines);

    // A copy, or an empty record (no lines, id 0, null times).
    logs::record get_record(qint64 id);
    QList<logs::record> last_records(qint64 n);
    QList<logs::record> records(qint64 from, qint64 to, message_level minimum);
    QList<logs::record> records_by_category(int category, qint64 from, qint64 to, message_level minimum);

    bool register_client(mixins::logging::reader* client);
    bool unregister_client(mixins::logging::reader* client);

    void set_stdout_enabled(bool enabled);
    void set_stdout_limit(qint64 limit);
    void set_output(output_function output);
    // Told the log file's path when file output turns off because no log file could
    // be opened in the folder (once per turn: apply_settings turns it on again). It
    // runs on the thread that tried to write, with the journal's locks held: it must
    // not call the journal, only hand the news to its own thread.
    using file_failure_function = std::function<void(const QString& path)>;
    void set_file_failure_listener(file_failure_function listener);
    // Told when a record cannot be written to the open log file (failing, with the
    // system's words: a full disk, a file-size limit), and when a later record is
    // written again (not failing, with the number of records lost meanwhile): once
    // per change, never per record. A record is written whole or not at all; the
    // records lost are marked in the file where they are missing. The same thread
    // rules as the failure listener's.
    using file_write_function =
        std::function<void(const QString& path, bool failing, const QString& reason, qint64 lost)>;
    void set_file_write_listener(file_write_function listener);
    // Whether a log file can be made in the folder (empty: the default one): it
    // exists as a folder, or the nearest folder above it that exists (where it would
    // be made), takes a file. Nothing is created but a probe file, removed at once.
    static bool log_folder_writable(const QString& path);

    // Rotates the log files once.
    void start();

    // Log files. The date of the file is the local date of the journal's clock
    // (set_clock), which also stamps its records.
    //
    // Takes the logging options over: "enable" switches file output, "directory"
    // moves the file (reopened by the next record) and rotates the new folder at
    // once, the rotation options apply to that and every later rotation.
    void apply_settings(const logs::log_file_options& settings);
    // Writes the log file into `path` whatever "enable" says; empty: back to the
    // configured directory. Stores a record saying how it went.
    void set_force_path(const QString& path);
    // `path`, or the AppLocalDataLocation folder when it is empty; created with
    // its parents when `create` is set and it is missing.
    static QString log_directory(const QString& path, bool create);
    // Names of the log files in the configured folder: "velunar_ddMMyyyy.log" or
    // ".log.gz" with a valid date, and nothing else.
    QStringList list_log_files();
    // Whole seconds since the journal was created.
    int uptime() const;

    // mixins::cache_storage
    QList<record_param> params() const override;
    void clear() override;
    void set_enabled(bool enabled) override;
    // Neither takes the data lock, which the adding threads keep busy: the
    // counters a view shows every second must not wait for it.
    qint64 count() override;
    qint64 memory() override;
    void set_max_count(qint64 count) override;
    bool lifecycle_supported() const override { return false; }
    bool memory_tracking() const override { return true; }
    QList<record_param> counters() override;

protected:
    void do_clear() override;
    void cleanup() override;

private:
    struct pending;
    struct made;
    class lock;
    using reader_list = std::vector<mixins::logging::reader*>;

    // A record made on the calling thread, before any lock: stamp, split lines,
    // copies of the texts and the memory estimate.
    // `hash`, when given, receives the record's fold hash.
    logs::record make_record(message_level level, int category, const QString& source, const QString& function,
                             QStringList lines, int flags, uint* hash = nullptr) const;
    // The record is taken over (moved from), never copied on its way in; at the
    // bound it receives the record it replaced, whose texts are destroyed before
    // the lock is released. `hash`: its fold hash.
    qint64 store(logs::record&& r);
    qint64 store(logs::record&& r, uint hash);
    qint64 store_made(logs::record&& r, const made& prepared);
    // `from`: what the adding thread prepared for `r` (its hash and readers' copy), or null.
    qint64 store_locked(logs::record&& r, bool bypass_enabled, bool to_file = true, const made* from = nullptr);
    bool update_locked(qint64 id, QStringList lines, qint64 memory, const QDateTime& time);
    void run_pending_locked();
    void echo_locked(const logs::record& r, bool updated);
    void write_self(message_level level, const QString& function, const QString& message);
    void clients_changed_locked();
    template <typename Call>
    void notify_readers_locked(Call call);
    void notify_added_locked(const logs::record& stored, logs::record* handoff);
    logs::record* find_locked(qint64 id);
    // The held records with from <= id <= to (unsigned) that `accept` takes.
    template <typename Accept>
    QList<logs::record> select_locked(qint64 from, qint64 to, Accept accept) const;
    // The id the next stored record gets.
    qint64 next_id() const { return first_id + static_cast<qint64>(held.size()); }
    // Sets held_count to held.size(), writing its line only when it changes.
    void count_held();
    // Sets both times of a new record from the journal's clock.
    void stamp(logs::record& r) const;

    // The log file. write_to_file is called with data_mutex held and takes
    // settings_mutex; rotate and open_log_file run with both held.
    void write_to_file(const logs::record& r, bool updated);
    // Appends the bytes to the log file whole: a write cut short is taken back. The
    // system's words when it fails.
    bool append_whole(const QByteArray& bytes, QString& reason);
    void rotate();
    bool open_log_file();
    QDate today() const;

    // Whether `clients` is not empty; read without the lock by every adding thread,
    // which then makes the readers' copy of its record. On a line of its own
    // among members that stores do not write.
    alignas(64) std::atomic<bool> has_readers{false};
    // The logging options last applied.
    logs::log_file_options logging;
    QMap<const mixins::logging::reader*, mixins::logging::reader*> clients;
    // The log file: the date it was opened on, the configured folder (empty: the
    // default one), whether records go to it, and the folder forced over both.
    QDate file_date;
    QString directory;
    bool file_output = false;
    QFile file;
    // The open log file's path (a file opened by its descriptor keeps no name).
    QString file_path;
    QString force_path;
    // What every store reads and writes, on one cache line of its own (a store at
    // the bound writes no other line of the journal): the held records in
    // ascending id order (ids are given one by one and only the oldest are dropped,
    // or all, so record i has the id first_id + i and the next id is
    // first_id + held.size()), the sum of their memory estimates (written under
    // data_mutex, readable without it; the storage's memory_used follows it when
    // the counters are read), the fold hash of held.back() when known (see
    // store_locked), and the switches a store tests.
    alignas(64) logs::record_ring held;
    qint64 first_id = 1;
    std::atomic<qint64> held_memory{0};
    uint last_hash = 0;
    bool last_hash_known = false;
    // `enabled`, as the stores read it under data_mutex alone.
    bool collecting = true;
    bool stdout_enabled = true;
    // held.size(), written under data_mutex when it changes, readable without it.
    alignas(64) std::atomic<qint64> held_count{0};
    // Records dropped under data_mutex by a clear or a lowered bound, destroyed
    // once the lock is released (a store at the bound hands its one back).
    std::vector<logs::record> dropped;
    qint64 stdout_limit = 0;
    output_function output;
    file_failure_function file_failure;
    file_write_function file_write;
    // Writing the open log file fails since the record before; the records lost since.
    bool file_write_failing = false;
    qint64 file_records_lost = 0;
    utils::clock::steady_point started;
    // Operations raised on the thread that holds data_mutex, run when it is done.
    QList<pending> deferred;
    // The registered readers as called, replaced (never changed) when `clients` changes.
    std::shared_ptr<const reader_list> readers;
    // max_count as set, read by every store without taking settings_mutex.
    std::atomic<qint64> trim_limit{-1};
};

// "N дней, hh:mm:ss".
QString uptime_text(uint seconds);
// Stores a debug record of category "- OldLog -" in the process journal.
void old_log(const QString& message);
// "HH:mm:ss.zzz text " with the current time.
QString with_time_prefix(const QString& text);

} // namespace logs
