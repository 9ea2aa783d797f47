#include "settings_ui/pages/VSettingsPageCommon.h"

namespace settings::pages {

VSettingsPageCommon::VSettingsPageCommon(QWidget* parent)
    : settings::VSettingsPage(settings::ui::page_ident::common, parent)
{
    setObjectName(QStringLiteral("VSettingsPageCommon"));
    set_log_name(QStringLiteral("Settings/Common"));
    setup_styling(QStringLiteral("Общее"), QString::fromLatin1(metaObject()->className()));
}

void VSettingsPageCommon::load(const settings::user_settings&) {}

void VSettingsPageCommon::save(settings::user_settings&) {}

} // namespace settings::pages
