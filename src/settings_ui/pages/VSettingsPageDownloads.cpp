#include "settings_ui/pages/VSettingsPageDownloads.h"

namespace settings::pages {

VSettingsPageDownloads::VSettingsPageDownloads(QWidget* parent)
    : settings::VSettingsPage(settings::ui::page_ident::downloads, parent)
{
    setObjectName(QStringLiteral("VSettingsPageDownloads"));
    set_log_name(QStringLiteral("Settings/Downloads"));
    setup_styling(QStringLiteral("Загрузки"), QString::fromLatin1(metaObject()->className()));
}

void VSettingsPageDownloads::load(const settings::user_settings&) {}

void VSettingsPageDownloads::save(settings::user_settings&) {}

} // namespace settings::pages
