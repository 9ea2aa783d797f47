#include "settings_ui/pages/VSettingsPageEvents.h"

#include "db/events/manager.h"

namespace settings::pages {

VSettingsPageEvents::VSettingsPageEvents(QWidget* parent)
    : settings::VSettingsPage(settings::ui::page_ident::events, parent)
{
    setObjectName(QStringLiteral("VSettingsPageEvents"));
    setup_styling(QStringLiteral("События"), QString::fromLatin1(metaObject()->className()));
}

void VSettingsPageEvents::load(const settings::user_settings&) {}

void VSettingsPageEvents::save(settings::user_settings&) {}

bool VSettingsPageEvents::page_available() const
{
    return db::events::manager::instance()->is_sse_allowed();
}

} // namespace settings::pages
