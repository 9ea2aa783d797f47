// The video page: the player, stream buffering, aspect ratio, the stream data
// time-out, hardware decoding (offered only for the players that can use it) and the
// display options of the camera cells.
#pragma once

#include "settings_ui/VSettingsPage.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QSpinBox;
class QVBoxLayout;

namespace settings::pages {

class VSettingsPageVideo : public settings::VSettingsPage
{
    Q_OBJECT

public:
    explicit VSettingsPageVideo(QWidget* parent = nullptr);

    void load(const settings::user_settings& settings) override;
    void save(settings::user_settings& settings) override;

public slots:
    // The H.264 player (0) decodes in software only: its hardware option hides.
    void on_player_type_currentIndexChanged(int value);

private:
    void setup_ui();
    QList<QCheckBox*> device_boxes() const;

    QComboBox* player_type = nullptr;
    QSpinBox* player_buffer_size = nullptr;
    QComboBox* ratio_type = nullptr;
    QSpinBox* stream_data_timeout = nullptr;
    QCheckBox* use_hardware_acceleration = nullptr;
    QGroupBox* gpu_group = nullptr;
    QVBoxLayout* main_gpu_group_layout = nullptr;
    QCheckBox* use_hardware_render = nullptr;
    QCheckBox* show_stream_info = nullptr;
    QCheckBox* stop_view_cameras_on_focus = nullptr;
    QCheckBox* always_show_camera_name = nullptr;
    QCheckBox* always_show_player_buttons = nullptr;
};

} // namespace settings::pages
