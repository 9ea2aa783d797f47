#include "settings_ui/pages/VSettingsPageManagement.h"

#include "api/client.h"
#include "api/user_info.h"
#include "settings_ui/pages/main_server.h"

namespace settings::pages {

VSettingsPageManagement::VSettingsPageManagement(QWidget* parent)
    : settings::VSettingsPage(settings::ui::page_ident::management, parent)
{
    setObjectName(QStringLiteral("VSettingsPageManagement"));
    set_log_name(QStringLiteral("Settings/Management"));
    setup_styling(QStringLiteral("Управление"), QString::fromLatin1(metaObject()->className()));
}

void VSettingsPageManagement::load(const settings::user_settings&) {}

void VSettingsPageManagement::save(settings::user_settings&) {}

bool VSettingsPageManagement::page_available() const
{
    const api::client* client = main_server_client();
    return client && client->getUserInfo().offline;
}

} // namespace settings::pages
