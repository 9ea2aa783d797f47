#include "core/logs/journal.h"

#include "core/logs/journal_files.h"
#include "core/logs/journal_lock.h"
#include "core/mixins/logging/reader.h"
#include "core/utils/local_time.h"
#include "core/utils/text_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace logs {

namespace {

// Records raised by deferred records raised by deferred records ... a reader
// that logs about every record would never stop; past this depth they are dropped.
constexpr int max_deferred_depth = 8;
thread_local int t_depth = 0;

// What one walk over a record's lines tells: the hash of their text, and whether
// any holds a line feed or a character outside ASCII.
struct text_scan {
    quint64 hash = 0;
    quint64 line_feeds = 0; // not zero: a line feed was seen
    quint64 bits = 0;       // every character or-ed together
};

// Lanes of four UTF-16 units in a 64-bit word.
constexpr quint64 lane_ones = 0x0001000100010001ULL;
constexpr quint64 lane_highs = 0x8000800080008000ULL;
constexpr quint64 lane_line_feeds = 0x000A000A000A000AULL;
// The bits that ASCII characters may have set.
constexpr quint64 lane_ascii = 0x007F007F007F007FULL;

// Not zero when one of the four units in `word` is a line feed.
inline quint64 has_line_feed(quint64 word)
{
    const quint64 x = word ^ lane_line_feeds;
    return (x - lane_ones) & ~x & lane_highs;
}

// Mixes the UTF-16 text into `scan`, eight characters at a time, looking for line
// feeds and wide characters on the way.
void scan_text(const QString& text, text_scan& scan)
{
    constexpr quint64 first_factor = 0x9e3779b97f4a7c15ULL;
    constexpr quint64 second_factor = 0xc2b2ae3d27d4eb4fULL;
    const char* bytes = reinterpret_cast<const char*>(text.constData());
    const std::size_t size = static_cast<std::size_t>(text.size()) * sizeof(QChar);
    quint64 first = scan.hash ^ size;
    quint64 second = scan.hash + first_factor;
    quint64 feeds = 0;
    quint64 bits = 0;
    std::size_t i = 0;
#ifdef __SSE2__
    if (size >= 16) {
        // Eight characters a step: line feeds and bits or-ed lane by lane, and the
        // hash as a sum of products of the text's 32-bit words (with a key added),
        // rotated a bit each step so that the order of the steps counts.
        const __m128i line_feed = _mm_set1_epi16(0x000A);
        const __m128i key = _mm_set_epi32(0x2545F491, 0x9E3779B9, 0x85EBCA6B, static_cast<int>(0xC2B2AE35));
        __m128i hash_lanes = _mm_set_epi64x(static_cast<long long>(second), static_cast<long long>(first));
        __m128i feed_lanes = _mm_setzero_si128();
        __m128i bit_lanes = _mm_setzero_si128();
        for (; i + 16 <= size; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            feed_lanes = _mm_or_si128(feed_lanes, _mm_cmpeq_epi16(v, line_feed));
            bit_lanes = _mm_or_si128(bit_lanes, v);
            const __m128i x = _mm_add_epi32(v, key);
            const __m128i product = _mm_mul_epu32(x, _mm_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1)));
            hash_lanes = _mm_or_si128(_mm_slli_epi64(hash_lanes, 1), _mm_srli_epi64(hash_lanes, 63));
            hash_lanes = _mm_add_epi64(hash_lanes, product);
        }
        quint64 lanes[2];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), feed_lanes);
        feeds |= lanes[0] | lanes[1];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), bit_lanes);
        bits |= lanes[0] | lanes[1];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), hash_lanes);
        first = (first ^ lanes[0]) * first_factor;
        second = (second ^ lanes[1]) * second_factor;
    }
#endif
    for (; i + 16 <= size; i += 16) {
        quint64 a;
        quint64 b;
        std::memcpy(&a, bytes + i, 8);
        std::memcpy(&b, bytes + i + 8, 8);
        feeds |= has_line_feed(a) | has_line_feed(b);
        bits |= a | b;
        first = (first ^ a) * first_factor;
        second = (second ^ b) * second_factor;
        first ^= first >> 29;
        second ^= second >> 31;
    }
    // The last up to seven characters, two bytes each.
    quint64 tail = 0;
    if (size - i >= 8) {
        std::memcpy(&tail, bytes + i, 8);
        feeds |= has_line_feed(tail);
        bits |= tail;
        first = (first ^ tail) * first_factor;
        i += 8;
        tail = 0;
    }
    for (; i < size; i += 2) {
        quint16 unit;
        std::memcpy(&unit, bytes + i, 2);
        feeds |= unit == 0x000A;
        bits |= unit;
        tail = (tail << 16) | unit;
    }
    second = (second ^ tail) * second_factor;
    const quint64 mixed = (first ^ (second >> 17) ^ (second << 23)) * first_factor;
    scan.hash = mixed ^ (mixed >> 32);
    scan.line_feeds |= feeds;
    scan.bits |= bits;
}

// One walk over the lines of `r`, its hash seeded with what record's == compares
// besides them, such that records that fold into each other hash alike: of the
// function and source their lengths (the lines tell records apart; the comparison
// that follows a match checks the rest).
text_scan scan_record(const logs::record& r)
{
    text_scan scan;
    scan.hash = (quint64(static_cast<quint32>(r.level)) << 32) | static_cast<quint32>(r.category);
    scan.hash ^= (quint64(static_cast<quint32>(r.function.size())) << 40)
                 ^ (quint64(static_cast<quint32>(r.source.size())) << 20) ^ quint64(static_cast<quint32>(r.lines.size()));
    for (const QString& line : r.lines)
        scan_text(line, scan);
    return scan;
}

uint fold_hash_of(const text_scan& scan)
{
    return static_cast<uint>(scan.hash ^ (scan.hash >> 32));
}

uint fold_hash(const logs::record& r)
{
    return fold_hash_of(scan_record(r));
}

// A one-line list that a replaced record left, emptied, for this thread's next
// one-line message: its block is used again instead of freed and allocated anew.
thread_local QStringList t_spare_list;

// Drops the texts of `r` (its stamps stay, for its destructor). A list of one
// line that no one else holds keeps its block, emptied (see keep_spare_list).
void release_texts(logs::record& r)
{
    QString().swap(r.function);
    QString().swap(r.source);
    if (r.lines.size() == 1 && r.lines.isDetached())
        r.lines.removeLast();
    else
        QStringList().swap(r.lines);
}

// Keeps the list that release_texts emptied in `r`, if any, for one_line.
void keep_spare_list(logs::record& r)
{
    if (r.lines.isEmpty() && r.lines.isDetached())
        t_spare_list.swap(r.lines);
}

// A one-element list: one reference taken on the text, where a braced list takes
// two, in the spare block when there is one, else in a block of the exact size,
// where an append grows one.
QStringList one_line(const QString& message)
{
    QStringList lines;
    lines.swap(t_spare_list);
    if (!lines.isDetached())
        lines.reserve(1);
    lines.append(message);
    return lines;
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

// What the adding thread prepared for the store before the lock.
struct journal::made {
    // fold_hash of the record.
    uint hash = 0;
    // With readers registered: a copy of the record, which the last reader called
    // takes over (see mixins::logging::reader::take_added); null otherwise.
    logs::record* handoff = nullptr;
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
    uint hash = 0;
    logs::record r = make_record(level, cat, source, function, one_line(message), flags, &hash);
    const qint64 id = store(std::move(r), hash);
    keep_spare_list(r);
    return id;
}

qint64 journal::add_lines(message_level level, int cat, const QString& source, const QString& function,
                          const QStringList& lines, int flags)
{
    uint hash = 0;
    logs::record r = make_record(level, cat, source, function, lines, flags, &hash);
    const qint64 id = store(std::move(r), hash);
    keep_spare_list(r);
    return id;
}

qint64 journal::add_nofunc(message_level level, int cat, const QString& source, const QString& message, int flags)
{
    uint hash = 0;
    logs::record r = make_record(level, cat, source, QString(), one_line(message), flags, &hash);
    const qint64 id = store(std::move(r), hash);
    keep_spare_list(r);
    return id;
}

qint64 journal::add_lines_nofunc(message_level level, int cat, const QString& source, const QStringList& lines,
                                 int flags)
{
    uint hash = 0;
    logs::record r = make_record(level, cat, source, QString(), lines, flags, &hash);
    const qint64 id = store(std::move(r), hash);
    keep_spare_list(r);
    return id;
}

void journal::stamp(logs::record& r) const
{
    // A new record already holds the system clock's time.
    utils::clock* source = time_source();
    if (source != utils::clock::system())
        r.first_time = r.last_time = utils::local_stamp(source->now_ms());
}

logs::record journal::make_record(message_level level, int cat, const QString& source, const QString& function,
                                  QStringList lines, int flags, uint* hash) const
{
    logs::record r;
    stamp(r);
    r.flags = flags;
    r.function = function;
    r.level = level;
    r.category = cat;
    r.source = source;
    r.lines = std::move(lines);
    // One walk over the text gives the fold hash, the line feeds and, for ASCII
    // text (one byte a character), the memory estimate.
    text_scan scan = scan_record(r);
    if (scan.line_feeds != 0) {
        r.lines = split_lines(r.lines);
        scan = scan_record(r);
    }
    if ((scan.bits & ~lane_ascii) == 0) {
        qint64 bytes = record_base_memory;
        for (const QString& line : qAsConst(r.lines))
            bytes += line.size();
        r.memory = bytes;
    } else {
        r.calculate_memory();
    }
    if (hash)
        *hash = fold_hash_of(scan);
    return r;
}

qint64 journal::store(logs::record&& r)
{
    return store(std::move(r), fold_hash(r));
}

qint64 journal::store(logs::record&& r, uint hash)
{
    if (journal_lock_holder == this) {
        // Raised while this thread holds the lock: stored once the current record is done.
        if (t_depth < max_deferred_depth)
            deferred.append(pending{false, 0, std::move(r), t_depth + 1});
        return 0;
    }

    // Everything that needs no lock is done here, on the adding thread: the hash of
    // the fold test and the readers' copy (its references are counted here instead
    // of in the locked section).
    made prepared;
    prepared.hash = hash;
    if (has_readers.load(std::memory_order_relaxed)) {
        logs::record handoff = r;
        prepared.handoff = &handoff;
        return store_made(std::move(r), prepared);
    }
    return store_made(std::move(r), prepared);
}

qint64 journal::store_made(logs::record&& r, const made& prepared)
{
    lock guard(this);
    const qint64 id = store_locked(std::move(r), false, true, &prepared);
    run_pending_locked();
    // The texts of the record a store replaced at the bound (now in `r`) are
    // destroyed here, under the lock: measured with eight adding threads, that
    // queues them less than destroying them on each of them after the lock (their
    // shared references, which the adding threads keep counting up, are then
    // counted down by one thread at a time). Its stamps go with `r` after the
    // lock. What a clear or a lowered bound drops at once goes when the lock is
    // released.
    if (id != 0)
        release_texts(r);
    return id;
}

qint64 journal::store_locked(logs::record&& r, bool bypass_enabled, bool to_file, const made* from)
{
    if (!bypass_enabled && !collecting)
        return 0;

    r.id = next_id();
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

    const qint64 id = r.id;
    qint64 memory = held_memory.load(std::memory_order_relaxed) + r.memory;
    const qint64 limit = trim_limit.load(std::memory_order_relaxed);
    if (limit > 0 && static_cast<quint64>(limit) <= held.size()) {
        // At the bound: the new record takes the place of the oldest (what cleanup
        // would do after it), which `r` receives.
        memory -= held.front().memory;
        held.replace_front(r);
        ++first_id;
    } else {
        held.push_back(std::move(r));
    }
    held_memory.store(memory, std::memory_order_relaxed);
    count_held();
    last_hash = from ? from->hash : 0;
    last_hash_known = from != nullptr;
    const logs::record& stored = held.back();
    if (stdout_enabled)
        echo_locked(stored, false);
    if (to_file && (file_output || !force_path.isEmpty()))
        write_to_file(stored, false);
    if (readers)
        notify_added_locked(stored, from ? from->handoff : nullptr);
    // Only a bound lowered (before this store or by a reader just now) leaves more
    // records than it allows.
    const qint64 bound = trim_limit.load(std::memory_order_relaxed);
    if (bound > 0 && static_cast<quint64>(bound) < held.size())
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
    return update_record_lines(id, one_line(message));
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
    held_memory.store(held_memory.load(std::memory_order_relaxed) + memory - r->memory, std::memory_order_relaxed);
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
    store(make_record(level, category, log_name(), function, one_line(message), flag::merge));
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
    // Numbering goes on where it stopped.
    first_id = next_id();
    held.clear_into(dropped);
    held_count.store(0, std::memory_order_relaxed);
    held_memory.store(0, std::memory_order_relaxed);
    memory_used = 0;
}

void journal::cleanup()
{
    const qint64 limit = trim_limit.load(std::memory_order_relaxed);
    if (limit <= 0 || static_cast<quint64>(limit) >= held.size()) {
        count_held();
        return;
    }
    // The counter is written under data_mutex only: one store, not a locked
    // change per record.
    qint64 memory = held_memory.load(std::memory_order_relaxed);
    while (static_cast<quint64>(limit) < held.size()) {
        memory -= held.front().memory;
        dropped.push_back(held.take_front());
        ++first_id;
    }
    held_memory.store(memory, std::memory_order_relaxed);
    count_held();
}

void journal::count_held()
{
    const qint64 size = static_cast<qint64>(held.size());
    if (held_count.load(std::memory_order_relaxed) != size)
        held_count.store(size, std::memory_order_relaxed);
}

} // namespace logs
