// The monitors (display profiles) page of the settings window; its controls come with the page's own work.
#pragma once

#include "settings_ui/VSettingsPage.h"

namespace settings::pages {

class VSettingsPageMonitors : public settings::VSettingsPage
{
    Q_OBJECT

public:
    explicit VSettingsPageMonitors(QWidget* parent = nullptr);

    void load(const settings::user_settings& settings) override;
    void save(settings::user_settings& settings) override;
    // Listed only while the video-wall feature is on.
    bool page_available() const override;
};

} // namespace settings::pages
