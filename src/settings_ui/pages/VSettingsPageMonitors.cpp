#include "settings_ui/pages/VSettingsPageMonitors.h"

#include "settings/manager.h"

namespace settings::pages {

VSettingsPageMonitors::VSettingsPageMonitors(QWidget* parent)
    : settings::VSettingsPage(settings::ui::page_ident::monitors, parent)
{
    setObjectName(QStringLiteral("VSettingsPageMonitors"));
    setup_styling(QStringLiteral("Мониторы"), QString::fromLatin1(metaObject()->className()));
}

void VSettingsPageMonitors::load(const settings::user_settings&) {}

void VSettingsPageMonitors::save(settings::user_settings&) {}

bool VSettingsPageMonitors::page_available() const
{
    return settings::manager::instance()->videowall_enabled();
}

} // namespace settings::pages
