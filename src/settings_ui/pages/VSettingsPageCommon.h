// The common settings page: start-up, exit and window-frame options, the interval of
// the unavailable-camera check, the talk-back microphone and the watermark image.
#pragma once

#include "settings_ui/VSettingsPage.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class VAudioInput;

namespace settings::pages {

class VSettingsPageCommon : public settings::VSettingsPage
{
    Q_OBJECT

public:
    explicit VSettingsPageCommon(QWidget* parent = nullptr);

    void load(const settings::user_settings& settings) override;
    void save(settings::user_settings& settings) override;

public slots:
    // The watermark image through a file dialog; a cancelled dialog keeps the text.
    void on_watermark_btn_clicked();

private:
    void setup_ui();

    QCheckBox* autologin = nullptr;
    QCheckBox* start_in_fullscreen = nullptr;
    QCheckBox* ask_saving_views_on_exit = nullptr;
    QCheckBox* use_system_title_bar = nullptr;
    QSpinBox* na_camera_check_interval = nullptr;
    VAudioInput* mic_device = nullptr;
    QLabel* watermark_l = nullptr;
    QLineEdit* watermark = nullptr;
    QPushButton* watermark_btn = nullptr;
};

} // namespace settings::pages
