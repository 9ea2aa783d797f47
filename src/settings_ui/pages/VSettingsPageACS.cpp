#include "settings_ui/pages/VSettingsPageACS.h"

#include "api/client.h"
#include "settings_ui/pages/main_server.h"

namespace settings::pages {

VSettingsPageACS::VSettingsPageACS(QWidget* parent)
    : settings::VSettingsPage(settings::ui::page_ident::acs, parent)
{
    setObjectName(QStringLiteral("VSettingsPageACS"));
    setup_styling(QStringLiteral("СКУД"), QString());
}

void VSettingsPageACS::load(const settings::user_settings&) {}

void VSettingsPageACS::save(settings::user_settings&) {}

bool VSettingsPageACS::page_available() const
{
    const api::client* client = main_server_client();
    return client && client->hasSipServer();
}

} // namespace settings::pages
