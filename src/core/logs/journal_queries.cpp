// The journal's read side: held records by id, range and level, and its counters.
#include "core/logs/journal.h"

#include "core/logs/journal_lock.h"
#include "core/utils/text_format.h"

#include <algorithm>

namespace logs {

logs::record journal::get_record(qint64 id)
{
    lock guard(this);
    if (const logs::record* r = find_locked(id))
        return *r;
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
    const std::size_t taken = std::min<std::size_t>(held.size(), static_cast<quint64>(n));
    result.reserve(static_cast<int>(taken));
    for (std::size_t i = held.size() - taken; i < held.size(); ++i)
        result.append(held[i]);
    return result;
}

template <typename Accept>
QList<logs::record> journal::select_locked(qint64 from, qint64 to, Accept accept) const
{
    // Ids compare as unsigned numbers: `to` -1 is no upper bound.
    QList<logs::record> result;
    if (held.empty())
        return result;
    const quint64 first = static_cast<quint64>(first_id);
    const quint64 last = first + held.size() - 1;
    const quint64 low = std::max(static_cast<quint64>(from), first);
    const quint64 high = std::min(static_cast<quint64>(to), last);
    for (quint64 id = low; id <= high; ++id) {
        const logs::record& r = held[static_cast<std::size_t>(id - first)];
        if (accept(r))
            result.append(r);
    }
    return result;
}

QList<logs::record> journal::records(qint64 from, qint64 to, message_level minimum)
{
    lock guard(this);
    return select_locked(from, to, [minimum](const logs::record& r) { return r.level >= minimum; });
}

QList<logs::record> journal::records_by_category(int cat, qint64 from, qint64 to, message_level minimum)
{
    lock guard(this);
    return select_locked(from, to,
                         [minimum, cat](const logs::record& r) { return r.level >= minimum && r.category == cat; });
}

qint64 journal::count()
{
    return held_count.load(std::memory_order_relaxed);
}

qint64 journal::memory()
{
    return held_memory.load(std::memory_order_relaxed);
}

QList<journal::record_param> journal::counters()
{
    lock guard(this);
    // The stores count the bytes in held_memory; the text reads the storage's counter.
    memory_used.store(held_memory.load(std::memory_order_relaxed));
    return {
        {QStringLiteral("count"), QStringLiteral("Количество записей"), {},
         utils::plural_form(static_cast<uint>(held.size()), QStringLiteral("запись"), QStringLiteral("записи"),
                            QStringLiteral("записей"))},
        {QStringLiteral("last_record_id"), QStringLiteral("ID последней записи"), {},
         QStringLiteral("%L1").arg(next_id() - 1)},
        {QStringLiteral("memory"), QStringLiteral("Занимаемая память"), {}, memory_text()},
    };
}

} // namespace logs
