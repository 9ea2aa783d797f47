// The about page of the settings window; its controls come with the page's own work.
#pragma once

#include "settings_ui/VSettingsPage.h"

namespace settings::pages {

class VSettingsPageAbout : public settings::VSettingsPage
{
    Q_OBJECT

public:
    explicit VSettingsPageAbout(QWidget* parent = nullptr);

    void load(const settings::user_settings& settings) override;
    void save(settings::user_settings& settings) override;
};

} // namespace settings::pages
