// The access-control (SIP) page of the settings window; its controls come with the page's own work.
#pragma once

#include "settings_ui/VSettingsPage.h"

namespace settings::pages {

class VSettingsPageACS : public settings::VSettingsPage
{
    Q_OBJECT

public:
    explicit VSettingsPageACS(QWidget* parent = nullptr);

    void load(const settings::user_settings& settings) override;
    void save(settings::user_settings& settings) override;
    // Listed only while the main server names a SIP server.
    bool page_available() const override;
};

} // namespace settings::pages
