#include "settings/notifier.h"

#include "settings/debug_settings.h"
#include "settings/user_settings.h"

namespace settings {

notifier::notifier(callback_function function)
    : callback(std::move(function))
{
}

void notifier::add(notify kind)
{
    if (!queue.contains(kind))
        queue.append(kind);
}

void notifier::diff_user(const user_settings& next, const user_settings& current)
{
    const auto device_differs = [](const sip_::device& a, const sip_::device& b) {
        return a.id != b.id || a.name != b.name;
    };
    const user_settings::common_& n = next.common;
    const user_settings::common_& c = current.common;

    if (next.alarm_monitors != current.alarm_monitors)
        add(notify::alarm_monitors);
    if (next.sip.enable != current.sip.enable)
        add(notify::sip_enable);
    if (device_differs(next.sip.in_device, current.sip.in_device)
        || device_differs(next.sip.out_device, current.sip.out_device))
        add(notify::sip_devices);
    if (next.events.notifications.display_time != current.events.notifications.display_time)
        add(notify::notification_display_time);
    if (n.na_camera_check_interval != c.na_camera_check_interval)
        add(notify::na_camera_check_interval);
    if (n.always_show_camera_name != c.always_show_camera_name)
        add(notify::always_show_camera_name);
    if (n.always_show_player_buttons != c.always_show_player_buttons)
        add(notify::always_show_player_buttons);
    if (n.hw_devices != c.hw_devices)
        add(notify::hw_devices);
    if (n.player_buffer_size != c.player_buffer_size)
        add(notify::player_buffer_size);
    if (n.stream_data_timeout != c.stream_data_timeout)
        add(notify::stream_data_timeout);
    if (n.stream_info != c.stream_info)
        add(notify::stream_info);
    if (n.use_system_title_bar != c.use_system_title_bar)
        add(notify::use_system_title_bar);
}

void notifier::fire()
{
    if (!callback || queue.isEmpty())
        return;
    const QList<notify> kinds = queue;
    queue.clear();
    callback(kinds);
}

void notifier::diff_debug(const debug_settings& next, const debug_settings& current)
{
    if (next.extended_debug != current.extended_debug)
        add(notify::extended_debug);
}

} // namespace settings
