#include "core/mixins/cache_storage.h"

#include "core/utils/constants.h"
#include "core/utils/text_format.h"


namespace mixins {

cache_storage::cache_storage()
    : m_clock(utils::clock::system())
{
    // Direct connection: the handler runs on the thread that owns the timer.
    QObject::connect(&cleanup_timer, &QTimer::timeout, [this] {
        std::lock_guard<std::mutex> lock(data_mutex);
        cleanup();
    });
}

cache_storage::~cache_storage() = default;

void cache_storage::clear()
{
    std::lock_guard<std::mutex> lock(data_mutex);
    do_clear();
}

void cache_storage::set_enabled(bool value)
{
    std::lock_guard<std::mutex> lock(settings_mutex);
    if (enabled != value)
        enabled = value;
}

void cache_storage::set_max_count(qint64 count)
{
    std::lock_guard<std::mutex> lock(settings_mutex);
    if (max_count != count)
        max_count = count;
}

void cache_storage::set_max_lifecycle(int minutes)
{
    std::lock_guard<std::mutex> lock(settings_mutex);
    const duration value = std::chrono::minutes(minutes);
    if (max_lifecycle != value)
        max_lifecycle = value;
}

qint64 cache_storage::memory()
{
    std::lock_guard<std::mutex> lock(data_mutex);
    return memory_used.load();
}

bool cache_storage::is_enabled()
{
    std::lock_guard<std::mutex> lock(settings_mutex);
    return enabled;
}

qint64 cache_storage::get_max_count()
{
    std::lock_guard<std::mutex> lock(settings_mutex);
    return max_count;
}

cache_storage::duration cache_storage::get_max_lifecycle()
{
    std::lock_guard<std::mutex> lock(settings_mutex);
    return max_lifecycle;
}

QString cache_storage::max_count_text() const
{
    if (max_count == -1)
        return QStringLiteral("максимальное");
    return QStringLiteral("%L1").arg(max_count);
}

QString cache_storage::lifecycle_text() const
{
    if (!lifecycle_supported())
        return QStringLiteral("н/д");
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(max_lifecycle).count();
    if (minutes == 0)
        return QStringLiteral("отключено");
    return utils::plural_form(static_cast<uint>(minutes), QStringLiteral("минута"), QStringLiteral("минуты"),
                              QStringLiteral("минут"));
}

QString cache_storage::memory_text() const
{
    if (!memory_tracking())
        return QStringLiteral("н/д");
    const qint64 bytes = memory_used.load();
    return utils::size_text(bytes < 0 ? 0 : static_cast<quint64>(bytes), utils::size_units(), true);
}

void cache_storage::set_clock(utils::clock* clock)
{
    m_clock.store(utils::clock::or_system(clock));
}

cache_storage::time_point cache_storage::now() const
{
    return time_point(std::chrono::duration_cast<duration>(m_clock.load()->system_now().time_since_epoch()));
}

bool cache_storage::expired(const time_point& stamp, const duration& lifetime) const
{
    return stamp + lifetime < now();
}

void cache_storage::touch(time_point& stamp) const
{
    stamp = now();
}

QList<cache_storage::record> cache_storage::standard_params() const
{
    std::lock_guard<std::mutex> lock(settings_mutex);
    return {
        {QStringLiteral("max_count"), QStringLiteral("Максимально записей"), {}, max_count_text()},
        {QStringLiteral("max_lifecycle"), QStringLiteral("Время жизни записи"), {}, lifecycle_text()},
        {QStringLiteral("memory_tracking"), QStringLiteral("Подсчёт занимаемой памяти"), {},
         enabled_text(memory_tracking())},
    };
}

QList<cache_storage::record> cache_storage::standard_counters(qint64 entries) const
{
    return {
        {QStringLiteral("count"), QStringLiteral("Количество записей"), {},
         utils::plural_form(static_cast<uint>(entries), QStringLiteral("запись"), QStringLiteral("записи"),
                            QStringLiteral("записей"))},
        {QStringLiteral("memory"), QStringLiteral("Занимаемая память"), {}, memory_text()},
    };
}

} // namespace mixins
