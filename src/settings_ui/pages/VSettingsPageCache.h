// The cache page of the settings window: the camera-image cache and the event cache,
// each switched on or off and limited, with their live statistics.
#pragma once

#include "settings_ui/VSettingsPage.h"

class QSpacerItem;
class QVBoxLayout;
class VCacheControl;

namespace settings::pages {

class VSettingsPageCache : public settings::VSettingsPage
{
    Q_OBJECT

public:
    static constexpr int image_lifetime_min = 1;
    static constexpr int image_lifetime_max = 10;
    static constexpr int events_count_min = 1;
    static constexpr int events_count_max = 1000;
    static constexpr int events_lifetime_min = 1;
    static constexpr int events_lifetime_max = 120;

    explicit VSettingsPageCache(QWidget* parent = nullptr);

    void load(const settings::user_settings& settings) override;
    void save(settings::user_settings& settings) override;
    // Pushes the saved limits into the event manager and the preview cache.
    void apply(const settings::user_settings& settings) override;

private:
    void build_form();

    QVBoxLayout* main = nullptr;
    VCacheControl* camera_image = nullptr;
    VCacheControl* events = nullptr;
};

} // namespace settings::pages
