#include "settings_ui/pages/VSettingsPageUsers.h"

namespace settings::pages {

VSettingsPageUsers::VSettingsPageUsers(QWidget* parent)
    : settings::VSettingsPage(settings::ui::page_ident::users, parent)
{
    setObjectName(QStringLiteral("VSettingsPageUsers"));
    set_log_name(QStringLiteral("Settings/Users"));
    setup_styling(QStringLiteral("Пользователи"), QString::fromLatin1(metaObject()->className()));
}

void VSettingsPageUsers::load(const settings::user_settings&) {}

void VSettingsPageUsers::save(settings::user_settings&) {}

} // namespace settings::pages
