// Common base of the bounded in-memory stores (journal, event cache, previews).
#pragma once

#include "core/mixins/settings/app_param.h"
#include "core/utils/clock.h"

#include <QtCore/QTimer>

#include <atomic>
#include <chrono>
#include <mutex>

namespace mixins {

class cache_storage : public settings::app_param
{
public:
    using clock = std::chrono::system_clock;
    using time_point = clock::time_point;
    using duration = clock::duration;

    cache_storage();
    ~cache_storage() override;

    cache_storage(const cache_storage&) = delete;
    cache_storage& operator=(const cache_storage&) = delete;

    // Locks data_mutex and drops every entry through do_clear.
    virtual void clear();
    virtual void set_enabled(bool enabled);
    virtual void set_max_count(qint64 count);
    virtual void set_max_lifecycle(int minutes);
    virtual qint64 count() = 0;
    // Locks data_mutex and returns the bytes held.
    virtual qint64 memory();
    virtual bool lifecycle_supported() const = 0;
    virtual bool memory_tracking() const = 0;
    virtual QList<record> counters() = 0;

    bool is_enabled();
    qint64 get_max_count();
    duration get_max_lifecycle();

    // "максимальное" or the count with digit grouping. Reads without a lock.
    QString max_count_text() const;
    // "н/д", "отключено" or the whole minutes with their plural word.
    QString lifecycle_text() const;
    // The memory held as a size, or "н/д" for a store that does not track it.
    QString memory_text() const;

    // The clock of expired and touch and of the store's own time stamps
    // (nullptr: the system clock). Set it before other threads use the store.
    void set_clock(utils::clock* clock);
    utils::clock* time_source() const { return m_clock.load(); }
    time_point now() const;

protected:
    // Drops every entry; called with data_mutex held.
    virtual void do_clear() = 0;
    // Drops expired or surplus entries; called with data_mutex held.
    virtual void cleanup() = 0;

    // True when stamp + lifetime lies strictly before now.
    bool expired(const time_point& stamp, const duration& lifetime) const;
    void touch(time_point& stamp) const;

    // The three tunable parameters every store lists (max_count, max_lifecycle,
    // memory_tracking), read under settings_mutex.
    QList<record> standard_params() const;
    // The count and memory counters every store lists.
    QList<record> standard_counters(qint64 entries) const;

    // Guards the entries and memory_used. Always taken before settings_mutex.
    // Standard mutexes rather than QMutex: the thread sanitizer sees through them.
    mutable std::mutex data_mutex;
    // Guards enabled, max_count and max_lifecycle.
    mutable std::mutex settings_mutex;
    bool enabled = true;
    qint64 max_count = -1;
    duration max_lifecycle = std::chrono::minutes(5);
    // Bytes held; written under data_mutex, readable without it.
    std::atomic<qint64> memory_used{0};
    QTimer cleanup_timer;

private:
    std::atomic<utils::clock*> m_clock;
};

} // namespace mixins
