#include "core/logs/journal.h"

#include "core/logs/journal_container.h"
#include "core/mixins/logging/reader.h"
#include "core/utils/text_format.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace logs {

namespace {

// The journal whose data mutex this thread holds, if any. A record raised on
// that thread while the lock is held (a reader's callback that logs, or a Qt
// warning routed back here) is deferred instead of deadlocking.
thread_local journal* t_holder = nullptr;

// Records raised by deferred records raised by deferred records ... a reader
// that logs about every record would never stop; past this depth they are dropped.
constexpr int max_deferred_depth = 8;
thread_local int t_depth = 0;

const QString log_date_format = QStringLiteral("ddMMyyyy");

// "velunar_ddMMyyyy.log" or ".log.gz"; the date is captured.
const QRegularExpression& log_file_pattern()
{
    static const QRegularExpression pattern(QStringLiteral("^velunar_(\\d{8})\\.log(\\.gz)?$"));
    return pattern;
}

QString log_file_name(const QDate& date)
{
    return QStringLiteral("velunar_%1.log").arg(date.toString(log_date_format));
}

using reader_map = QMap<const mixins::logging::reader*, mixins::logging::reader*>;

// Calls `call` on every registered reader, with the data mutex held. A reader may
// register or unregister readers from its callback (the lock is re-entered and the
// list changes under the loop): the loop runs over a copy, a reader removed
// meanwhile is skipped, one added meanwhile gets the records that follow.
template <typename Call>
void notify_readers(const reader_map& clients, Call call)
{
    const QList<mixins::logging::reader*> readers = clients.values();
    for (mixins::logging::reader* client : readers) {
        if (clients.contains(client))
            call(client);
    }
}

void write_stdout(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

// An operation deferred until the lock-holding call on this thread is done.
struct journal::pending {
    bool update = false;
    qint64 id = 0;
    message_level level = message_level::trace;
    int category = 0;
    QString source;
    QString function;
    QStringList lines;
    int flags = 0;
    int depth = 0;
};

// Takes data_mutex unless this thread already holds it, and marks the holder.
class journal::lock
{
public:
    explicit lock(journal* j)
        : owner(j)
        , reentered(t_holder == j)
    {
        if (!reentered) {
            owner->data_mutex.lock();
            t_holder = owner;
        }
    }
    ~lock() { release(); }
    void release()
    {
        if (!reentered && !released) {
            t_holder = nullptr;
            owner->data_mutex.unlock();
        }
        released = true;
    }
    bool is_reentered() const { return reentered; }

private:
    journal* owner;
    bool reentered;
    bool released = false;
};

journal* journal::instance()
{
    static journal* const the_journal = new journal;
    return the_journal;
}

journal::journal()
    : mixins::logging::writer(logs::category::journal, QString())
    , output(write_stdout)
    , started(utils::clock::system()->steady())
{
    timer.setInterval(500);
    connect(&timer, &QTimer::timeout, this, &journal::recompute_memory);
}

journal::~journal() = default;

qint64 journal::add(message_level level, int cat, const QString& source, const QString& function,
                    const QString& message, int flags)
{
    return store(level, cat, source, function, QStringList{message}, flags);
}

qint64 journal::add_lines(message_level level, int cat, const QString& source, const QString& function,
                          const QStringList& lines, int flags)
{
    return store(level, cat, source, function, lines, flags);
}

qint64 journal::add_nofunc(message_level level, int cat, const QString& source, const QString& message, int flags)
{
    return store(level, cat, source, QString(), QStringList{message}, flags);
}

qint64 journal::add_lines_nofunc(message_level level, int cat, const QString& source, const QStringList& lines,
                                 int flags)
{
    return store(level, cat, source, QString(), lines, flags);
}

qint64 journal::debug(int cat, const QString& source, const QString& function, const QString& message, int flags)
{
    return add(message_level::debug, cat, source, function, message, flags);
}

qint64 journal::debug_lines(int cat, const QString& source, const QString& function, const QStringList& lines,
                            int flags)
{
    return add_lines(message_level::debug, cat, source, function, lines, flags);
}

qint64 journal::debug_nofunc(int cat, const QString& source, const QString& message, int flags)
{
    return add_nofunc(message_level::debug, cat, source, message, flags);
}

qint64 journal::debug_lines_nofunc(int cat, const QString& source, const QStringList& lines, int flags)
{
    return add_lines_nofunc(message_level::debug, cat, source, lines, flags);
}

qint64 journal::debug_json(int cat, const QString& source, const QString& function, const QJsonDocument& document,
                           bool indented)
{
    const QString text =
        QString::fromUtf8(document.toJson(indented ? QJsonDocument::Indented : QJsonDocument::Compact)).trimmed();
    return add(message_level::debug, cat, source, function, text, indented ? flag::json : flag::merge);
}

qint64 journal::info(int cat, const QString& source, const QString& function, const QString& message, int flags)
{
    return add(message_level::info, cat, source, function, message, flags);
}

qint64 journal::info_nofunc(int cat, const QString& source, const QString& message, int flags)
{
    return add_nofunc(message_level::info, cat, source, message, flags);
}

qint64 journal::warning(int cat, const QString& source, const QString& function, const QString& message, int flags)
{
    return add(message_level::warning, cat, source, function, message, flags);
}

qint64 journal::warning_nofunc(int cat, const QString& source, const QString& message, int flags)
{
    return add_nofunc(message_level::warning, cat, source, message, flags);
}

qint64 journal::error(int cat, const QString& source, const QString& function, const QString& message, int flags)
{
    return add(message_level::error, cat, source, function, message, flags);
}

qint64 journal::error_lines_nofunc(int cat, const QString& source, const QStringList& lines, int flags)
{
    return add_lines_nofunc(message_level::error, cat, source, lines, flags);
}

qint64 journal::store(message_level level, int cat, const QString& source, const QString& function, QStringList lines,
                      int flags)
{
    lock guard(this);
    if (guard.is_reentered()) {
        if (t_depth < max_deferred_depth)
            deferred.append(pending{false, 0, level, cat, source, function, std::move(lines), flags, t_depth + 1});
        return 0;
    }
    const qint64 id = store_locked(level, cat, source, function, std::move(lines), flags, false);
    run_pending_locked();
    return id;
}

qint64 journal::store_locked(message_level level, int cat, const QString& source, const QString& function,
                             QStringList lines, int flags, bool bypass_enabled, bool to_file)
{
    if (!bypass_enabled && !enabled)
        return 0;

    logs::record r;
    r.first_time = r.last_time = time_source()->now();
    r.flags = flags;
    r.function = function;
    r.id = next_id;
    r.level = level;
    r.category = cat;
    r.source = source;
    r.lines = has_line_breaks(lines) ? split_lines(lines) : std::move(lines);

    if (test_flag(flags, flag::merge) && !held.isEmpty()) {
        logs::record& last = held.last();
        if (last == r) {
            ++last.repeats;
            if (stdout_enabled)
                echo_locked(r, false);
            const logs::record copy = last;
            notify_readers(clients, [&copy](mixins::logging::reader* client) { client->record_updated(copy); });
            return 0;
        }
    }

    const qint64 id = next_id++;
    auto it = held.insert(id, r);
    mark_changed(id);
    if (stdout_enabled)
        echo_locked(*it, false);
    if (to_file && (file_output || !force_path.isEmpty()))
        write_to_file(*it, false);
    const logs::record copy = *it;
    notify_readers(clients, [&copy](mixins::logging::reader* client) { client->record_added(copy); });
    cleanup();
    return id;
}

bool journal::update_record(qint64 id, const QString& message)
{
    return update_record_lines(id, QStringList{message});
}

bool journal::update_record_lines(qint64 id, const QStringList& lines)
{
    lock guard(this);
    if (guard.is_reentered()) {
        if (!held.contains(id))
            return false;
        if (t_depth < max_deferred_depth) {
            pending p;
            p.update = true;
            p.id = id;
            p.lines = lines;
            p.depth = t_depth + 1;
            deferred.append(p);
        }
        return true;
    }
    const bool ok = update_locked(id, lines);
    run_pending_locked();
    return ok;
}

bool journal::update_locked(qint64 id, QStringList lines)
{
    auto it = held.find(id);
    if (it == held.end())
        return false;
    it->lines = has_line_breaks(lines) ? split_lines(lines) : std::move(lines);
    it->last_time = time_source()->now();
    mark_changed(id);
    if (stdout_enabled)
        echo_locked(*it, true);
    if (file_output || !force_path.isEmpty())
        write_to_file(*it, true);
    const logs::record copy = *it;
    notify_readers(clients, [&copy](mixins::logging::reader* client) { client->record_updated(copy); });
    return true;
}

void journal::run_pending_locked()
{
    while (!deferred.isEmpty()) {
        pending p = deferred.takeFirst();
        const int saved = t_depth;
        t_depth = p.depth;
        if (p.update)
            update_locked(p.id, std::move(p.lines));
        else
            store_locked(p.level, p.category, p.source, p.function, std::move(p.lines), p.flags, false);
        t_depth = saved;
    }
}

void journal::echo_locked(const logs::record& r, bool updated)
{
    QString text = updated ? record_to_log_text(r, false) + QStringLiteral(" *updated*\n") : record_to_log_text(r, true);
    // A negative limit is no limit (it would cut every echo to nothing).
    if (stdout_limit > 0 && text.size() > stdout_limit) {
        text.truncate(static_cast<int>(std::min<qint64>(stdout_limit, text.size())));
        text += QStringLiteral(" *truncated*\n");
    }
    if (output)
        output(text);
}

void journal::mark_changed(qint64 id)
{
    std::lock_guard<std::mutex> guard(changed_mutex);
    if (!changed_ids.contains(id))
        changed_ids.append(id);
}

logs::record journal::get_record(qint64 id)
{
    lock guard(this);
    auto it = held.constFind(id);
    if (it != held.cend())
        return *it;
    logs::record empty;
    empty.first_time = QDateTime();
    empty.last_time = QDateTime();
    return empty;
}

QList<logs::record> journal::last_records(qint64 n)
{
    lock guard(this);
    QList<logs::record> result;
    if (n <= 0)
        return result;
    auto it = held.cend();
    qint64 taken = 0;
    while (it != held.cbegin() && taken < n) {
        --it;
        ++taken;
    }
    for (; it != held.cend(); ++it)
        result.append(*it);
    return result;
}

QList<logs::record> journal::records(qint64 from, qint64 to, message_level minimum)
{
    lock guard(this);
    QList<logs::record> result;
    for (auto it = held.lowerBound(from); it != held.cend() && it.key() <= to; ++it) {
        if (it->level >= minimum)
            result.append(*it);
    }
    return result;
}

QList<logs::record> journal::records_by_category(int cat, qint64 from, qint64 to, message_level minimum)
{
    lock guard(this);
    QList<logs::record> result;
    for (auto it = held.lowerBound(from); it != held.cend() && it.key() <= to; ++it) {
        if (it->level >= minimum && it->category == cat)
            result.append(*it);
    }
    return result;
}

bool journal::register_client(mixins::logging::reader* client)
{
    lock guard(this);
    const QString name = client->source_text();
    const bool known = clients.contains(client);
    if (!known)
        clients.insert(client, client);
    guard.release();
    if (known) {
        write_self(message_level::error, QString(), tr("Already registered client %1").arg(name));
        return false;
    }
    write_self(message_level::debug, QString(), tr("Registered client %1").arg(name));
    return true;
}

bool journal::unregister_client(mixins::logging::reader* client)
{
    lock guard(this);
    const QString name = client->source_text();
    const bool removed = clients.remove(client) > 0;
    guard.release();
    if (!removed) {
        write_self(message_level::error, QString(), tr("Client %1 is not registered").arg(name));
        return false;
    }
    write_self(message_level::debug, QString(), tr("Client %1 successfully removed").arg(name));
    return true;
}

void journal::write_self(message_level level, const QString& function, const QString& message)
{
    store(level, category, log_name(), function, QStringList{message}, flag::merge);
}

void journal::set_stdout_enabled(bool value)
{
    lock guard(this);
    stdout_enabled = value;
}

void journal::set_stdout_limit(qint64 limit)
{
    lock guard(this);
    stdout_limit = limit;
}

void journal::set_output(output_function function)
{
    lock guard(this);
    output = std::move(function);
}

void journal::start()
{
    timer.start();
    lock guard(this);
    std::lock_guard<std::mutex> files(settings_mutex);
    rotate();
}

void journal::apply_settings(const logs::log_file_options& settings)
{
    lock guard(this);
    std::lock_guard<std::mutex> files(settings_mutex);
    logging = settings;
    if (settings.enable != file_output) {
        file_output = settings.enable;
        if (!file_output && force_path.isEmpty())
            file.close();
    }
    if (settings.directory != directory) {
        directory = settings.directory;
        file.close();
        // The start-up rotation ran before the settings were applied, in the folder
        // in use then: a folder taken over is rotated now, with the new rotation keys.
        rotate();
    }
}

void journal::set_force_path(const QString& path)
{
    lock guard(this);
    if (path == force_path)
        return;
    force_path = path;

    bool is_on = false;
    bool opened = true;
    {
        std::lock_guard<std::mutex> files(settings_mutex);
        is_on = enabled;
        if (is_on) {
            file.close();
            // Without file output the configured folder gets no file until it is switched on.
            if (file_output || !force_path.isEmpty())
                opened = open_log_file();
        }
    }

    const QString function = QStringLiteral("set_force_path");
    if (!is_on) {
        // Recorded although collection is off, but kept out of the (unopened) file.
        store_locked(message_level::info, category, log_name(), function,
                     QStringList{tr("Forced log path to \"%1\", but logging is disabled").arg(path)}, flag::merge,
                     true, false);
    } else if (opened) {
        store_locked(message_level::info, category, log_name(), function,
                     QStringList{tr("Forcefully set log path to \"%1\"").arg(path)}, flag::merge, false);
    } else {
        store_locked(message_level::warning, category, log_name(), function,
                     QStringList{tr("Unable to set forced log path to \"%1\": location access error").arg(path)},
                     flag::merge, false);
    }
    if (!guard.is_reentered())
        run_pending_locked();
}

QString journal::log_directory(const QString& path, bool create)
{
    const QString folder =
        path.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) : path;
    if (create && !folder.isEmpty() && !QDir(folder).exists())
        QDir().mkpath(folder);
    return folder;
}

QStringList journal::list_log_files()
{
    lock guard(this);
    const QDir folder(log_directory(directory, false));
    QStringList names;
    if (folder.path().isEmpty() || !folder.exists())
        return names;
    // Only our own names with a real date: a copy named "backup_velunar_..." or a
    // name with an impossible date is somebody else's and stays untouched.
    for (const QString& name : folder.entryList(QDir::Files, QDir::Unsorted)) {
        const QRegularExpressionMatch match = log_file_pattern().match(name);
        if (match.hasMatch() && QDate::fromString(match.captured(1), log_date_format).isValid())
            names << name;
    }
    return names;
}

QDate journal::today() const
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).date();
}

bool journal::open_log_file()
{
    const QString folder = log_directory(force_path.isEmpty() ? directory : force_path, true);
    const QDate date = today();
    const QString path = QDir(folder).filePath(log_file_name(date));
    file.close();
    // Binary append: lines end in a line feed alone. The file holds account names
    // and server addresses: created owner-only, and a file of an earlier run is
    // restricted too. Only a regular file of this user is taken: a link planted at
    // the name is not followed, and a pipe or device does not block the open.
    if (!folder.isEmpty()) {
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        struct stat info {};
        if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())) {
            ::close(fd);
        } else if (fd >= 0) {
            ::fchmod(fd, 0600);
            file.setFileName(path);
            if (file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
                file_date = date;
                return true;
            }
            ::close(fd);
        }
    }
    file_output = false;
    if (output)
        output(QStringLiteral("Unable to open log file \"%1\", file output now disabled\n").arg(path));
    return false;
}

void journal::write_to_file(const logs::record& r, bool updated)
{
    std::lock_guard<std::mutex> files(settings_mutex);
    if (!file.isOpen() && !open_log_file())
        return;
    if (today() != file_date) {
        file.close();
        rotate();
        if (!open_log_file())
            return;
    }
    const QString text =
        updated ? record_to_log_text(r, false) + QStringLiteral(" *updated*\n") : record_to_log_text(r, true);
    file.write(text.toUtf8());
    file.flush();
}

void journal::rotate()
{
    const QDir folder(log_directory(directory, false));
    const QDate date = today();
    const logs::log_file_options& rotation = logging;
    for (const QString& name : list_log_files()) {
        const QDate file_day = QDate::fromString(log_file_pattern().match(name).captured(1), log_date_format);
        const QString path = folder.filePath(name);
        // A link at a log file's name is somebody else's: never packed or removed.
        if (QFileInfo(path).isSymLink())
            continue;
        if (rotation.delete_old && file_day <= date.addDays(-rotation.delete_after)) {
            QFile::remove(path);
        } else if (rotation.compress && file_day <= date.addDays(-1) && !name.endsWith(QLatin1String(".gz"))) {
            // The log file goes only once its packed copy is complete and saved.
            if (utils::pack_file(path, path + QStringLiteral(".gz")))
                QFile::remove(path);
        }
    }
}

int journal::uptime() const
{
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::seconds>(utils::clock::system()->steady() - started).count());
}

void journal::recompute_memory()
{
    QList<qint64> ids;
    {
        std::lock_guard<std::mutex> guard(changed_mutex);
        ids.swap(changed_ids);
    }
    for (const qint64 id : ids) {
        lock guard(this);
        auto it = held.find(id);
        if (it == held.end())
            continue;
        memory_used -= it->memory;
        it->calculate_memory();
        memory_used += it->memory;
    }
}

QList<journal::record_param> journal::params() const
{
    return standard_params();
}

void journal::clear()
{
    lock guard(this);
    do_clear();
    const QList<mixins::logging::reader*> readers = clients.values();
    guard.release();
    // Outside the lock; a reader that one of them unregistered meanwhile is skipped.
    for (mixins::logging::reader* client : readers) {
        lock check(this);
        const bool registered = clients.contains(client);
        check.release();
        if (registered)
            client->cleared();
    }
}

void journal::set_enabled(bool value)
{
    lock guard(this);
    bool changed = false;
    {
        std::lock_guard<std::mutex> settings(settings_mutex);
        changed = enabled != value;
        enabled = value;
    }
    if (!changed)
        return;
    const QString text = tr("Logging %1").arg(value ? QStringLiteral("enabled") : QStringLiteral("disabled"));
    store_locked(message_level::info, category, log_name(), QStringLiteral("set_enabled"), QStringList{text},
                 flag::merge, true);
    if (!guard.is_reentered())
        run_pending_locked();
}

qint64 journal::count()
{
    lock guard(this);
    return held.size();
}

QList<journal::record_param> journal::counters()
{
    lock guard(this);
    return {
        {QStringLiteral("count"), QStringLiteral("Количество записей"), {},
         utils::plural_form(static_cast<uint>(held.size()), QStringLiteral("запись"), QStringLiteral("записи"),
                            QStringLiteral("записей"))},
        {QStringLiteral("last_record_id"), QStringLiteral("ID последней записи"), {},
         QStringLiteral("%L1").arg(next_id - 1)},
        {QStringLiteral("memory"), QStringLiteral("Занимаемая память"), {}, memory_text()},
    };
}

void journal::do_clear()
{
    {
        std::lock_guard<std::mutex> guard(changed_mutex);
        changed_ids.clear();
    }
    held.clear();
    memory_used = 0;
}

void journal::cleanup()
{
    qint64 limit = 0;
    {
        std::lock_guard<std::mutex> settings(settings_mutex);
        limit = max_count;
    }
    while (limit > 0 && limit < held.size()) {
        auto first = held.begin();
        {
            std::lock_guard<std::mutex> guard(changed_mutex);
            changed_ids.removeAll(first.key());
        }
        memory_used -= first->memory;
        held.erase(first);
    }
}

QString uptime_text(uint seconds)
{
    const uint days = seconds / 86400;
    const uint rest = seconds % 86400;
    const QString time = QStringLiteral("%1:%2:%3")
                             .arg(rest / 3600, 2, 10, QLatin1Char('0'))
                             .arg((rest % 3600) / 60, 2, 10, QLatin1Char('0'))
                             .arg(rest % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1, %2")
        .arg(utils::plural_form(days, QStringLiteral("день"), QStringLiteral("дня"), QStringLiteral("дней")), time);
}

void old_log(const QString& message)
{
    journal::instance()->add(message_level::debug, category::old_log, QString(), QString(), message, flag::merge);
}

QString with_time_prefix(const QString& text)
{
    return utils::clock::system()->now().toString(QStringLiteral("HH:mm:ss.zzz")) + QLatin1Char(' ') + text
           + QLatin1Char(' ');
}

} // namespace logs
