// The server administration page of the settings window; its controls come with the page's own work.
#pragma once

#include "settings_ui/VSettingsPage.h"

namespace settings::pages {

class VSettingsPageManagement : public settings::VSettingsPage
{
    Q_OBJECT

public:
    explicit VSettingsPageManagement(QWidget* parent = nullptr);

    void load(const settings::user_settings& settings) override;
    void save(settings::user_settings& settings) override;
    // Listed only while the main server's user information says "IsOffline".
    bool page_available() const override;
};

} // namespace settings::pages
