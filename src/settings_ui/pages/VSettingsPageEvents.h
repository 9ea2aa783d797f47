// The events page of the settings window; its controls come with the page's own work.
#pragma once

#include "settings_ui/VSettingsPage.h"

namespace settings::pages {

class VSettingsPageEvents : public settings::VSettingsPage
{
    Q_OBJECT

public:
    explicit VSettingsPageEvents(QWidget* parent = nullptr);

    void load(const settings::user_settings& settings) override;
    void save(settings::user_settings& settings) override;
    // Listed only while the event stream is allowed.
    bool page_available() const override;
};

} // namespace settings::pages
