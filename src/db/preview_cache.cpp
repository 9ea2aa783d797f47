#include "db/preview_cache.h"

#include "core/utils/clock.h"

#include <QtCore/QDebug>

namespace db::cache {

preview* preview::instance()
{
    static preview* const cache = new preview();
    return cache;
}

preview::preview(utils::clock* time_source)
    : clock(utils::clock::or_system(time_source))
{
    set_clock(clock);
    schedule_cleanup();
}

preview::~preview()
{
    std::lock_guard<std::mutex> lock(data_mutex);
    store.clear();
}

void preview::schedule_cleanup()
{
    clock->single_shot(cleanup_interval_ms, this, [this] {
        {
            std::lock_guard<std::mutex> lock(data_mutex);
            cleanup();
        }
        schedule_cleanup();
    });
}

qint64 preview::picture_memory(const QPixmap& picture)
{
    return static_cast<qint64>(picture.depth()) * picture.height() * picture.width() / 8;
}

void preview::insert(const common::camera::ident& camera, const QPixmap& picture)
{
    if (!is_enabled())
        return;
    std::lock_guard<std::mutex> lock(data_mutex);
    const auto found = store.find(camera);
    const bool fresh = found == store.end();
    if (!fresh)
        memory_used -= picture_memory(found->picture);
    store.insert(camera, entry{now(), picture});
    memory_used += picture_memory(picture);
    if (fresh)
        cleanup();
}

QPixmap preview::get(const common::camera::ident& camera)
{
    if (!is_enabled())
        return QPixmap();
    std::lock_guard<std::mutex> lock(data_mutex);
    const auto found = store.constFind(camera);
    if (found == store.constEnd())
        return QPixmap();
    duration lifetime;
    {
        std::lock_guard<std::mutex> settings_lock(settings_mutex);
        lifetime = max_lifecycle;
    }
    return expired(found->stamp, lifetime) ? QPixmap() : found->picture;
}

void preview::set_enabled(bool on)
{
    std::lock_guard<std::mutex> lock(data_mutex);
    std::lock_guard<std::mutex> settings_lock(settings_mutex);
    if (enabled == on)
        return;
    enabled = on;
    if (!on)
        do_clear();
}

void preview::set_max_lifecycle(int minutes)
{
    std::lock_guard<std::mutex> lock(data_mutex);
    {
        std::lock_guard<std::mutex> settings_lock(settings_mutex);
        const duration lifetime = std::chrono::minutes(minutes);
        if (lifetime == max_lifecycle)
            return;
        if (minutes < 1 || minutes > 10) {
            qWarning() << "[cache::set_max_lifecycle] Invalid minute count: " << minutes;
            return;
        }
        max_lifecycle = lifetime;
    }
    cleanup();
}

qint64 preview::count()
{
    std::lock_guard<std::mutex> lock(data_mutex);
    return store.size();
}

QList<preview::record> preview::params() const
{
    return standard_params();
}

QList<preview::record> preview::counters()
{
    return standard_counters(count());
}

void preview::do_clear()
{
    store.clear();
    memory_used = 0;
}

void preview::cleanup()
{
    ++cleanups;
    duration lifetime;
    {
        std::lock_guard<std::mutex> settings_lock(settings_mutex);
        lifetime = max_lifecycle;
    }
    for (auto it = store.begin(); it != store.end();) {
        if (expired(it->stamp, lifetime)) {
            memory_used -= picture_memory(it->picture);
            it = store.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace db::cache
