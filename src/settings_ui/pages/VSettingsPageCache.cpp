#include "settings_ui/pages/VSettingsPageCache.h"

#include "db/events/manager.h"
#include "db/preview_cache.h"
#include "settings/user_settings.h"
#include "settings_ui/VCacheControl.h"

#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QVBoxLayout>

#include <limits>

namespace settings::pages {

namespace {

// A stored number as a spin box takes it (the box then clamps it to its range).
int as_int(qint64 value)
{
    return int(qBound<qint64>(std::numeric_limits<int>::min(), value, std::numeric_limits<int>::max()));
}

} // namespace

VSettingsPageCache::VSettingsPageCache(QWidget* parent)
    : settings::VSettingsPage(settings::ui::page_ident::cache, parent)
{
    setObjectName(QStringLiteral("VSettingsPageCache"));
    build_form();

    camera_image->set_title(QStringLiteral("Кэширование изображений камер"));
    camera_image->set_max_lifecycle_visible(true);
    camera_image->set_max_lifecycle_range(image_lifetime_min, image_lifetime_max);
    camera_image->set_storage(db::cache::preview::instance());

    events->set_title(QStringLiteral("Кэширование событий"));
    events->set_max_count_visible(true);
    events->set_max_lifecycle_visible(true);
    events->set_max_count_range(events_count_min, events_count_max);
    events->set_max_lifecycle_range(events_lifetime_min, events_lifetime_max);
    events->set_storage(db::events::manager::instance());

    setup_styling(QStringLiteral("Кэш"), QString());
}

void VSettingsPageCache::build_form()
{
    resize(800, 600);
    main = new QVBoxLayout(this);
    main->setObjectName(QStringLiteral("main"));
    main->setSpacing(8);
    main->setContentsMargins(0, 0, 0, 0);

    camera_image = new VCacheControl(this);
    camera_image->setObjectName(QStringLiteral("camera_image"));
    camera_image->setAccessibleName(QStringLiteral("Кэш изображений камер"));
    main->addWidget(camera_image);

    events = new VCacheControl(this);
    events->setObjectName(QStringLiteral("events"));
    events->setAccessibleName(QStringLiteral("Кэш событий"));
    main->addWidget(events);

    main->addItem(new QSpacerItem(20, 561, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

void VSettingsPageCache::load(const settings::user_settings& settings)
{
    const auto& cache = settings.cache;
    events->set_cache_enabled(cache.events.enabled);
    events->set_max_count(as_int(cache.events.count));
    events->set_max_lifecycle(as_int(cache.events.lifetime));
    camera_image->set_cache_enabled(cache.image.enabled);
    camera_image->set_max_lifecycle(as_int(cache.image.lifetime));
}

void VSettingsPageCache::save(settings::user_settings& settings)
{
    auto& cache = settings.cache;
    cache.events.count = events->max_count();
    cache.events.enabled = events->is_cache_enabled();
    cache.events.lifetime = events->max_lifecycle();
    cache.image.enabled = camera_image->is_cache_enabled();
    cache.image.lifetime = camera_image->max_lifecycle();
}

void VSettingsPageCache::apply(const settings::user_settings& settings)
{
    const auto& cache = settings.cache;
    if (db::events::manager* manager = db::events::manager::instance()) {
        manager->set_enabled(cache.events.enabled);
        manager->set_max_count(cache.events.count);
        manager->set_max_lifecycle(as_int(cache.events.lifetime));
    }
    if (db::cache::preview* preview = db::cache::preview::instance()) {
        preview->set_enabled(cache.image.enabled);
        preview->set_max_lifecycle(as_int(cache.image.lifetime));
    }
}

} // namespace settings::pages
