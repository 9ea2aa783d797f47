#include "settings_ui/pages/VSettingsPageVideo.h"

namespace settings::pages {

VSettingsPageVideo::VSettingsPageVideo(QWidget* parent)
    : settings::VSettingsPage(settings::ui::page_ident::video, parent)
{
    setObjectName(QStringLiteral("VSettingsPageVideo"));
    set_log_name(QStringLiteral("Settings/Video"));
    setup_styling(QStringLiteral("Видео"), QString());
}

void VSettingsPageVideo::load(const settings::user_settings&) {}

void VSettingsPageVideo::save(settings::user_settings&) {}

} // namespace settings::pages
