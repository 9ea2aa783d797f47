#include "settings_ui/pages/VSettingsPageCache.h"

namespace settings::pages {

VSettingsPageCache::VSettingsPageCache(QWidget* parent)
    : settings::VSettingsPage(settings::ui::page_ident::cache, parent)
{
    setObjectName(QStringLiteral("VSettingsPageCache"));
    setup_styling(QStringLiteral("Кэш"), QString());
}

void VSettingsPageCache::load(const settings::user_settings&) {}

void VSettingsPageCache::save(settings::user_settings&) {}

} // namespace settings::pages
