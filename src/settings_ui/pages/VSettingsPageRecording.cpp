#include "settings_ui/pages/VSettingsPageRecording.h"

namespace settings::pages {

VSettingsPageRecording::VSettingsPageRecording(QWidget* parent)
    : settings::VSettingsPage(settings::ui::page_ident::recording, parent)
{
    setObjectName(QStringLiteral("VSettingsPageRecording"));
    setup_styling(QStringLiteral("Запись"), QString::fromLatin1(metaObject()->className()));
}

void VSettingsPageRecording::load(const settings::user_settings&) {}

void VSettingsPageRecording::save(settings::user_settings&) {}

} // namespace settings::pages
