#include "settings_ui/pages/VSettingsPageAbout.h"

namespace settings::pages {

VSettingsPageAbout::VSettingsPageAbout(QWidget* parent)
    : settings::VSettingsPage(settings::ui::page_ident::about, parent)
{
    setObjectName(QStringLiteral("VSettingsPageAbout"));
    set_log_name(QStringLiteral("Settings/About"));
    setup_styling(QStringLiteral("О программе"), QString());
}

void VSettingsPageAbout::load(const settings::user_settings&) {}

void VSettingsPageAbout::save(settings::user_settings&) {}

} // namespace settings::pages
