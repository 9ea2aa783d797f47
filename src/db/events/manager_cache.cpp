// db::events::manager: the cache of streamed events, bounded by count, age and picture bytes.
#include "db/events/manager.h"

#include <algorithm>

namespace db::events {

event_ptr manager::cached_event(const ident& id)
{
    std::lock_guard<std::mutex> lock(data_mutex);
    return cache.value(id).event;
}

QList<manager::record> manager::params() const
{
    return standard_params();
}

void manager::set_enabled(bool value)
{
    std::lock_guard<std::mutex> lock(settings_mutex);
    if (enabled == value)
        return;
    enabled = value;
    if (!value) {
        cache.clear();
        cache_order.clear();
        cache_bytes = 0;
        memory_used = 0;
    }
}

void manager::set_max_count(qint64 value)
{
    std::lock_guard<std::mutex> lock(settings_mutex);
    if (value == max_count)
        return;
    if (value < 0 || value > max_cache_count) {
        warning(QStringLiteral("set_max_count"), QStringLiteral("Invalid max count: %1").arg(value));
        return;
    }
    max_count = value;
    trim_lifetime();
    trim_count();
}

void manager::set_max_lifecycle(int minutes)
{
    std::lock_guard<std::mutex> lock(settings_mutex);
    const duration value = std::chrono::minutes(minutes);
    if (value == max_lifecycle)
        return;
    if (minutes < 0 || minutes > max_cache_minutes) {
        warning(QStringLiteral("set_max_lifecycle"), QStringLiteral("Invalid minute count: %1").arg(minutes));
        return;
    }
    max_lifecycle = value;
    trim_lifetime();
    trim_count();
}

qint64 manager::count()
{
    std::lock_guard<std::mutex> lock(data_mutex);
    return cache.size();
}

QList<manager::record> manager::counters()
{
    std::lock_guard<std::mutex> lock(data_mutex);
    return standard_counters(cache.size());
}

qint64 manager::cached_picture_bytes()
{
    std::lock_guard<std::mutex> lock(data_mutex);
    return cache_bytes;
}

void manager::do_clear()
{
    cache.clear();
    cache_order.clear();
    cache_bytes = 0;
    memory_used = 0;
}

void manager::cleanup()
{
    trim_lifetime();
    trim_count();
}

void manager::trim_lifetime()
{
    if (cache.isEmpty() || max_lifecycle.count() == 0)
        return;
    // One pass over the order: the entries that stay keep their order. The clock
    // is read once: reading it may cost a system call, and this runs per event.
    const time_point moment = now();
    QVector<ident> kept;
    kept.reserve(cache_order.size());
    for (const ident& id : qAsConst(cache_order)) {
        const auto it = cache.find(id);
        if (it == cache.end())
            continue;
        if (it->stamp + max_lifecycle < moment) {
            cache_bytes -= it->bytes;
            cache.erase(it);
        } else {
            kept.append(id);
        }
    }
    cache_order.swap(kept);
}

void manager::trim_lifetime_when_due()
{
    const time_point moment = now();
    if (moment >= last_lifetime_trim && moment - last_lifetime_trim < lifetime_trim_interval)
        return;
    last_lifetime_trim = moment;
    trim_lifetime();
}

void manager::trim_count()
{
    if (cache.isEmpty())
        return;
    // The stream never ends: a count no one set (-1) or a stored 0 still keeps at most
    // max_cache_count events, whatever the lifetime (0 keeps them for good).
    const qint64 bound = max_count > 0 ? std::min(max_count, max_cache_count) : max_cache_count;
    drop_oldest(cache_order.size() - static_cast<int>(bound));
}

void manager::trim_bytes()
{
    int n = 0;
    qint64 left = cache_bytes;
    while (left > max_cache_bytes && n < cache_order.size())
        left -= cache.value(cache_order.at(n++)).bytes;
    drop_oldest(n);
}

void manager::drop_oldest(int n)
{
    if (n <= 0)
        return;
    for (int i = 0; i < n; ++i) {
        const auto it = cache.find(cache_order.at(i));
        if (it == cache.end())
            continue;
        cache_bytes -= it->bytes;
        cache.erase(it);
    }
    cache_order.remove(0, n);
}

} // namespace db::events
