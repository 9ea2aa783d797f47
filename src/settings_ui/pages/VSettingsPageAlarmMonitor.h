// The alarm screens page of the settings window; its controls come with the page's own work.
#pragma once

#include "settings_ui/VSettingsPage.h"

namespace settings::pages {

class VSettingsPageAlarmMonitor : public settings::VSettingsPage
{
    Q_OBJECT

public:
    explicit VSettingsPageAlarmMonitor(QWidget* parent = nullptr);

    void load(const settings::user_settings& settings) override;
    void save(settings::user_settings& settings) override;
    // The alarm screen whose id a run's data names (reason 0, data not null).
    void page_opened(int reason, const QVariant& data) override;
    // Enabled only while the user settings hold an alarm screen; the hint says
    // where screens are made.
    bool page_enabled() const override;
    QString page_hint() const override;
    // Listed only while the event stream is allowed.
    bool page_available() const override;

    // The id of the alarm screen chosen by the last run's data; -1 before any.
    int selected_monitor() const { return selected; }

private:
    int selected = -1;
};

} // namespace settings::pages
