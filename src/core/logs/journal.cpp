#include "core/logs/journal.h"

#include "core/logs/journal_files.h"
#include "core/logs/journal_lock.h"
#include "core/mixins/logging/reader.h"
#include "core/utils/local_time.h"
#include "core/utils/text_format.h"

#include <QtCore/QHash>

#include <algorithm>
#include <thread>
#include <cstdio>

namespace logs {

namespace {

// Records raised by deferred records raised by deferred records ... a reader
// that logs about every record would never stop; past this depth they are dropped.
constexpr int max_deferred_depth = 8;
thread_local int t_depth = 0;

// How an adding thread waits for its queued record: it checks this many times,
// pausing the core in between, whether another thread stored it or the lock is
// free; then it blocks on the lock (sleeping, so that a busy machine's cores go to
// the thread that holds it).
constexpr int spin_checks = 64;
// Then tries while yielding the core, before it waits on the mutex.
constexpr int yield_checks = 4096;

void pause_core()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// A hash of what record's == compares: records that fold into each other hash alike.
uint fold_hash(const logs::record& r)
{
    uint hash = qHash(r.function, static_cast<uint>(r.level));
    hash = qHashRange(r.lines.cbegin(), r.lines.cend(), hash);
    hash = qHash(r.source, hash ^ static_cast<uint>(r.category));
    return hash;
}

void write_stdout(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

// An operation deferred until the lock-holding call on this thread is done: a
// made record to store, or (update) the new lines of record `id`.
struct journal::pending {
    bool update = false;
    qint64 id = 0;
    logs::record r;
    int depth = 0;
};

// A record queued by an adding thread, on that thread's stack until `done`.
struct journal::request {
    logs::record r;
    // With readers registered: a copy of `r` made before the lock, which the last
    // reader called takes over (see mixins::logging::reader::take_added).
    logs::record handoff;
    bool has_handoff = false;
    // fold_hash(r), taken before the lock.
    uint hash = 0;
    qint64 id = 0;
    request* next = nullptr;
    std::atomic<bool> done{false};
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
}

journal::~journal() = default;

qint64 journal::add(message_level level, int cat, const QString& source, const QString& function,
                    const QString& message, int flags)
{
    return store(make_record(level, cat, source, function, QStringList{message}, flags));
}

qint64 journal::add_lines(message_level level, int cat, const QString& source, const QString& function,
                          const QStringList& lines, int flags)
{
    return store(make_record(level, cat, source, function, lines, flags));
}

qint64 journal::add_nofunc(message_level level, int cat, const QString& source, const QString& message, int flags)
{
    return store(make_record(level, cat, source, QString(), QStringList{message}, flags));
}

qint64 journal::add_lines_nofunc(message_level level, int cat, const QString& source, const QStringList& lines,
                                 int flags)
{
    return store(make_record(level, cat, source, QString(), lines, flags));
}

void journal::stamp(logs::record& r) const
{
    // A new record already holds the system clock's time.
    utils::clock* source = time_source();
    if (source != utils::clock::system())
        r.first_time = r.last_time = utils::local_stamp(source->now_ms());
}

logs::record journal::make_record(message_level level, int cat, const QString& source, const QString& function,
                                  QStringList lines, int flags) const
{
    logs::record r;
    stamp(r);
    r.flags = flags;
    r.function = function;
    r.level = level;
    r.category = cat;
    r.source = source;
    r.lines = has_line_breaks(lines) ? split_lines(lines) : std::move(lines);
    r.calculate_memory();
    return r;
}

qint64 journal::store(logs::record r)
{
    if (journal_lock_holder == this) {
        // Raised while this thread holds the lock: stored once the current record is done.
        if (t_depth < max_deferred_depth)
            deferred.append(pending{false, 0, std::move(r), t_depth + 1});
        return 0;
    }

    // The record is queued, and whichever thread holds the lock next stores every
    // queued record in one go: the lock changes hands once per batch, not per record.
    request own;
    if (has_readers.load(std::memory_order_relaxed)) {
        // The references a reader's copy takes are counted here, on the thread that
        // made the record, instead of in the locked section.
        own.handoff = r;
        own.has_handoff = true;
    }
    own.hash = fold_hash(r);
    own.r = std::move(r);
    request* head = queued.load(std::memory_order_relaxed);
    do {
        own.next = head;
    } while (!queued.compare_exchange_weak(head, &own, std::memory_order_release, std::memory_order_relaxed));

    for (int check = 0; !own.done.load(std::memory_order_acquire); ++check) {
        if (check < spin_checks) {
            if (!data_mutex.try_lock()) {
                pause_core();
                continue;
            }
        } else if (check < spin_checks + yield_checks) {
            // The holder is storing a batch that most likely holds this record:
            // waiting on the mutex would put every waiter to sleep and wake it
            // again for nothing.
            if (!data_mutex.try_lock()) {
                std::this_thread::yield();
                continue;
            }
        } else {
            data_mutex.lock();
        }
        // This thread holds the lock: the queue holds its own record, or another
        // thread has stored it meanwhile.
        lock guard(this, std::adopt_lock);
        store_queued_locked();
    }
    return own.id;
}

void journal::store_queued_locked()
{
    while (request* batch = queued.exchange(nullptr, std::memory_order_acquire)) {
        // Newest first as pushed: reversed into the order of arrival.
        request* ordered = nullptr;
        while (batch) {
            request* next = batch->next;
            batch->next = ordered;
            ordered = batch;
            batch = next;
        }
        while (ordered) {
            // Once done is set the request may be gone with its thread's stack.
            request* next = ordered->next;
            ordered->id = store_locked(std::move(ordered->r), false, true, ordered);
            run_pending_locked();
            ordered->done.store(true, std::memory_order_release);
            ordered = next;
        }
    }
}

qint64 journal::store_locked(logs::record r, bool bypass_enabled, bool to_file, request* from)
{
    if (!bypass_enabled && !enabled)
        return 0;

    r.id = next_id;
    if (test_flag(r.flags, flag::merge) && !held.empty()) {
        logs::record& last = held.back();
        if (!last_hash_known) {
            last_hash = fold_hash(last);
            last_hash_known = true;
        }
        // The hashes, taken on the adding threads, spare the comparison of texts
        // made on other threads in the common case of a record unlike the last.
        const uint hash = from ? from->hash : fold_hash(r);
        if (hash == last_hash && last == r) {
            ++last.repeats;
            if (stdout_enabled)
                echo_locked(r, false);
            notify_readers_locked([&last](mixins::logging::reader* client) { client->record_updated(last); });
            return 0;
        }
    }

    const qint64 id = next_id++;
    if (held.empty())
        first_id = id;
    memory_used += r.memory;
    held.push_back(std::move(r));
    held_count.store(static_cast<qint64>(held.size()), std::memory_order_relaxed);
    last_hash = from ? from->hash : 0;
    last_hash_known = from != nullptr;
    const logs::record& stored = held.back();
    if (stdout_enabled)
        echo_locked(stored, false);
    if (to_file && (file_output || !force_path.isEmpty()))
        write_to_file(stored, false);
    notify_added_locked(stored, from && from->has_handoff ? &from->handoff : nullptr);
    cleanup();
    return id;
}

logs::record* journal::find_locked(qint64 id)
{
    if (held.empty() || id < first_id || id - first_id >= static_cast<qint64>(held.size()))
        return nullptr;
    return &held[static_cast<std::size_t>(id - first_id)];
}

template <typename Call>
void journal::notify_readers_locked(Call call)
{
    if (!readers)
        return;
    // A reader may register or unregister readers from its callback (the lock is
    // re-entered and the list is replaced under the loop): the loop runs over the
    // list it started with, a reader removed meanwhile is skipped, one added
    // meanwhile gets the records that follow.
    const std::shared_ptr<const reader_list> list = readers;
    for (mixins::logging::reader* client : *list) {
        if (list == readers || clients.contains(client))
            call(client);
    }
}

void journal::notify_added_locked(const logs::record& stored, logs::record* handoff)
{
    // The last reader of the list the loop runs over (a reader appears once) takes
    // the handoff, when there is one; the others get the stored record.
    const mixins::logging::reader* last = readers && !readers->empty() ? readers->back() : nullptr;
    notify_readers_locked([&stored, handoff, last](mixins::logging::reader* client) {
        if (handoff && client == last) {
            handoff->id = stored.id;
            client->take_added(std::move(*handoff));
        } else {
            client->record_added(stored);
        }
    });
}

void journal::clients_changed_locked()
{
    has_readers.store(!clients.isEmpty(), std::memory_order_relaxed);
    if (clients.isEmpty()) {
        readers.reset();
        return;
    }
    const QList<mixins::logging::reader*> values = clients.values();
    readers = std::make_shared<const reader_list>(values.begin(), values.end());
}

bool journal::update_record(qint64 id, const QString& message)
{
    return update_record_lines(id, QStringList{message});
}

bool journal::update_record_lines(qint64 id, const QStringList& given)
{
    // Split, estimated and stamped before the lock, like a new record.
    logs::record changed;
    stamp(changed);
    changed.lines = has_line_breaks(given) ? split_lines(given) : given;
    changed.calculate_memory();

    lock guard(this);
    if (guard.is_reentered()) {
        if (!find_locked(id))
            return false;
        if (t_depth < max_deferred_depth) {
            changed.id = id;
            deferred.append(pending{true, id, std::move(changed), t_depth + 1});
        }
        return true;
    }
    const bool ok = update_locked(id, std::move(changed.lines), changed.memory, changed.last_time);
    run_pending_locked();
    return ok;
}

bool journal::update_locked(qint64 id, QStringList lines, qint64 memory, const QDateTime& time)
{
    logs::record* r = find_locked(id);
    if (!r)
        return false;
    r->lines = std::move(lines);
    r->last_time = time;
    if (r == &held.back())
        last_hash_known = false;
    memory_used += memory - r->memory;
    r->memory = memory;
    if (stdout_enabled)
        echo_locked(*r, true);
    if (file_output || !force_path.isEmpty())
        write_to_file(*r, true);
    notify_readers_locked([r](mixins::logging::reader* client) { client->record_updated(*r); });
    return true;
}

void journal::run_pending_locked()
{
    while (!deferred.isEmpty()) {
        pending p = deferred.takeFirst();
        const int saved = t_depth;
        t_depth = p.depth;
        if (p.update)
            update_locked(p.id, std::move(p.r.lines), p.r.memory, p.r.last_time);
        else
            store_locked(std::move(p.r), false);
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

bool journal::register_client(mixins::logging::reader* client)
{
    lock guard(this);
    const QString name = client->source_text();
    const bool known = clients.contains(client);
    if (!known) {
        clients.insert(client, client);
        clients_changed_locked();
    }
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
    if (removed)
        clients_changed_locked();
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
    store(make_record(level, category, log_name(), function, QStringList{message}, flag::merge));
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

void journal::do_clear()
{
    for (logs::record& r : held)
        dropped.push_back(std::move(r));
    held.clear();
    held_count.store(0, std::memory_order_relaxed);
    first_id = next_id;
    memory_used = 0;
}

void journal::cleanup()
{
    const qint64 limit = trim_limit.load(std::memory_order_relaxed);
    while (limit > 0 && static_cast<quint64>(limit) < held.size()) {
        memory_used -= held.front().memory;
        dropped.push_back(std::move(held.front()));
        held.pop_front();
        ++first_id;
    }
    held_count.store(static_cast<qint64>(held.size()), std::memory_order_relaxed);
}

} // namespace logs
