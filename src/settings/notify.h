// Kinds of settings change, carried by settings::manager::changed.
#pragma once

#include <QtCore/QMetaType>

namespace settings {

enum class notify : qint32 {
    alarm_monitors = 0,
    sip_enable = 1,
    notification_display_time = 2,
    extended_debug = 3,
    hw_devices = 4,
    na_camera_check_interval = 5,
    player_buffer_size = 6,
    always_show_camera_name = 7,
    always_show_player_buttons = 8,
    stream_info = 9,
    sip_devices = 10,
    stream_data_timeout = 11,
    use_system_title_bar = 12,
};

// Registers settings::notify for queued connections under its full name.
void register_notify_meta_type();

} // namespace settings

Q_DECLARE_METATYPE(settings::notify)
