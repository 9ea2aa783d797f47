// The cache, common, displays, download and events sections of the user settings.
#include "settings/record/json_forms.h"
#include "settings/user_settings.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

namespace settings {

namespace {

const QString count_key = QStringLiteral("count");
const QString enabled_key = QStringLiteral("enabled");
const QString lifetime_key = QStringLiteral("lifetime");

const QString always_show_camera_name_key = QStringLiteral("always_show_camera_name");
const QString always_show_player_buttons_key = QStringLiteral("always_show_player_buttons");
const QString autologin_key = QStringLiteral("autologin");
const QString fullscreen_key = QStringLiteral("fullscreen");
const QString hw_accel_key = QStringLiteral("hw_accel");
const QString hw_devices_key = QStringLiteral("hw_devices");
const QString hw_render_key = QStringLiteral("hw_render");
const QString na_camera_check_interval_key = QStringLiteral("na_camera_check_interval");
const QString player_key = QStringLiteral("player");
const QString player_buffer_size_key = QStringLiteral("player_buffer_size");
const QString ratio_key = QStringLiteral("ratio");
const QString show_names_in_fullscreen_key = QStringLiteral("show_names_in_fullscreen");
const QString skip_updates_for_build_key = QStringLiteral("skip_updates_for_build");
const QString stop_view_cameras_on_focus_key = QStringLiteral("stop_view_cameras_on_focus");
const QString stream_data_timeout_key = QStringLiteral("stream_data_timeout");
const QString stream_info_key = QStringLiteral("stream_info");
const QString stream_reconnect_interval_key = QStringLiteral("stream_reconnect_interval");
const QString va_type_key = QStringLiteral("va_type");
const QString watermark_key = QStringLiteral("watermark");
const QString use_system_title_bar_key = QStringLiteral("use_system_title_bar");
const QString ask_on_exit_key = QStringLiteral("ask_on_exit");
const QString save_on_exit_key = QStringLiteral("save_on_exit");

const QString profiles_key = QStringLiteral("profiles");

const QString disable_dialog_key = QStringLiteral("disable_dialog");
const QString mp4_only_key = QStringLiteral("mp4_only");
const QString path_key = QStringLiteral("path");
const QString list_key = QStringLiteral("list");
const QString use_suffix_key = QStringLiteral("use_suffix");
const QString use_tmp_key = QStringLiteral("use_tmp");

const QString display_time_key = QStringLiteral("display_time");
const QString filter_key = QStringLiteral("filter");
const QString sound_key = QStringLiteral("sound");

} // namespace

// cache_::events_

void user_settings::cache_::events_::read(const QJsonObject& object)
{
    read_field(object, count_key, count);
    read_field(object, enabled_key, enabled);
    read_field(object, lifetime_key, lifetime);
}

QJsonObject user_settings::cache_::events_::write() const
{
    return {{count_key, write_int64(count)}, {enabled_key, enabled}, {lifetime_key, write_int64(lifetime)}};
}

QString user_settings::cache_::events_::key() const
{
    return QStringLiteral("events");
}

QStringList user_settings::cache_::events_::diff(const serializable& other, const QString& path) const
{
    const auto& o = static_cast<const events_&>(other);
    QStringList entries;
    diff_field(entries, count_key, count, o.count);
    diff_field(entries, enabled_key, enabled, o.enabled);
    diff_field(entries, lifetime_key, lifetime, o.lifetime);
    return prefixed(entries, path);
}

// cache_::image_

void user_settings::cache_::image_::read(const QJsonObject& object)
{
    read_field(object, enabled_key, enabled);
    read_field(object, lifetime_key, lifetime);
}

QJsonObject user_settings::cache_::image_::write() const
{
    return {{enabled_key, enabled}, {lifetime_key, write_int64(lifetime)}};
}

QString user_settings::cache_::image_::key() const
{
    return QStringLiteral("image");
}

QStringList user_settings::cache_::image_::diff(const serializable& other, const QString& path) const
{
    const auto& o = static_cast<const image_&>(other);
    QStringList entries;
    diff_field(entries, enabled_key, enabled, o.enabled);
    diff_field(entries, lifetime_key, lifetime, o.lifetime);
    return prefixed(entries, path);
}

// cache_

void user_settings::cache_::read(const QJsonObject& object)
{
    events.read_section(object);
    image.read_section(object);
}

QJsonObject user_settings::cache_::write() const
{
    return {{events.key(), events.write()}, {image.key(), image.write()}};
}

QString user_settings::cache_::key() const
{
    return QStringLiteral("cache");
}

QStringList user_settings::cache_::diff(const serializable& other, const QString& path) const
{
    const auto& o = static_cast<const cache_&>(other);
    return prefixed(events.diff(o.events, QString()) + image.diff(o.image, QString()), path);
}

// common_::floating_views_

void user_settings::common_::floating_views_::read(const QJsonObject& object)
{
    read_field(object, ask_on_exit_key, ask_on_exit);
    read_field(object, save_on_exit_key, save_on_exit);
}

QJsonObject user_settings::common_::floating_views_::write() const
{
    return {{ask_on_exit_key, ask_on_exit}, {save_on_exit_key, save_on_exit}};
}

QString user_settings::common_::floating_views_::key() const
{
    return QStringLiteral("floating_views");
}

QStringList user_settings::common_::floating_views_::diff(const serializable& other, const QString& path) const
{
    const auto& o = static_cast<const floating_views_&>(other);
    QStringList entries;
    diff_field(entries, ask_on_exit_key, ask_on_exit, o.ask_on_exit);
    diff_field(entries, save_on_exit_key, save_on_exit, o.save_on_exit);
    return prefixed(entries, path);
}

// common_

void user_settings::common_::read(const QJsonObject& object)
{
    read_field(object, always_show_camera_name_key, always_show_camera_name);
    read_field(object, always_show_player_buttons_key, always_show_player_buttons);
    read_field(object, autologin_key, autologin);
    read_field(object, fullscreen_key, fullscreen);
    read_field(object, hw_accel_key, hw_accel);
    hw_devices.clear();
    append_records(object.value(hw_devices_key).toArray(), hw_devices);
    hw_render = hw_accel;
    read_field(object, hw_render_key, hw_render);
    read_field(object, na_camera_check_interval_key, na_camera_check_interval);
    read_field(object, player_key, player);
    read_field(object, player_buffer_size_key, player_buffer_size);
    read_field(object, ratio_key, ratio);
    read_field(object, show_names_in_fullscreen_key, show_names_in_fullscreen);
    read_field(object, skip_updates_for_build_key, skip_updates_for_build);
    read_field(object, stop_view_cameras_on_focus_key, stop_view_cameras_on_focus);
    stream_data_timeout = stream_data_timeout_fallback;
    read_field(object, stream_data_timeout_key, stream_data_timeout);
    read_field(object, stream_info_key, stream_info);
    read_field(object, stream_reconnect_interval_key, stream_reconnect_interval);
    read_field(object, va_type_key, va_type);
    read_field(object, watermark_key, watermark);
    read_field_or_zero(object, use_system_title_bar_key, use_system_title_bar);
    floating_views.read_section(object);
}

QJsonObject user_settings::common_::write() const
{
    return {
        {always_show_camera_name_key, always_show_camera_name},
        {always_show_player_buttons_key, always_show_player_buttons},
        {autologin_key, autologin},
        {floating_views.key(), floating_views.write()},
        {fullscreen_key, fullscreen},
        {hw_accel_key, hw_accel},
        {hw_devices_key, write_list(hw_devices)},
        {hw_render_key, hw_render},
        {na_camera_check_interval_key, na_camera_check_interval},
        {player_key, player},
        {player_buffer_size_key, player_buffer_size},
        {ratio_key, ratio},
        {show_names_in_fullscreen_key, show_names_in_fullscreen},
        {skip_updates_for_build_key, skip_updates_for_build},
        {stop_view_cameras_on_focus_key, stop_view_cameras_on_focus},
        {stream_data_timeout_key, stream_data_timeout},
        {stream_info_key, stream_info},
        {stream_reconnect_interval_key, stream_reconnect_interval},
        {use_system_title_bar_key, use_system_title_bar},
        {va_type_key, va_type},
        {watermark_key, watermark},
    };
}

QString user_settings::common_::key() const
{
    return QStringLiteral("common");
}

QStringList user_settings::common_::diff(const serializable& other, const QString& path) const
{
    const auto& o = static_cast<const common_&>(other);
    QStringList entries;
    diff_field(entries, always_show_camera_name_key, always_show_camera_name, o.always_show_camera_name);
    diff_field(entries, always_show_player_buttons_key, always_show_player_buttons, o.always_show_player_buttons);
    diff_field(entries, autologin_key, autologin, o.autologin);
    diff_field(entries, fullscreen_key, fullscreen, o.fullscreen);
    diff_field(entries, hw_accel_key, hw_accel, o.hw_accel);
    diff_field(entries, na_camera_check_interval_key, na_camera_check_interval, o.na_camera_check_interval);
    diff_field(entries, player_key, player, o.player);
    diff_field(entries, player_buffer_size_key, player_buffer_size, o.player_buffer_size);
    diff_field(entries, ratio_key, ratio, o.ratio);
    diff_field(entries, show_names_in_fullscreen_key, show_names_in_fullscreen, o.show_names_in_fullscreen);
    diff_field(entries, skip_updates_for_build_key, skip_updates_for_build, o.skip_updates_for_build);
    diff_field(entries, stop_view_cameras_on_focus_key, stop_view_cameras_on_focus, o.stop_view_cameras_on_focus);
    diff_field(entries, stream_data_timeout_key, stream_data_timeout, o.stream_data_timeout);
    diff_field(entries, stream_info_key, stream_info, o.stream_info);
    diff_field(entries, stream_reconnect_interval_key, stream_reconnect_interval, o.stream_reconnect_interval);
    diff_field(entries, va_type_key, va_type, o.va_type);
    diff_field(entries, watermark_key, watermark, o.watermark);
    entries += floating_views.diff(o.floating_views, QString());
    return prefixed(entries, path);
}

// displays_

void user_settings::displays_::read(const QJsonObject& object)
{
    refill_when_array(object, profiles_key, profiles);
}

QJsonObject user_settings::displays_::write() const
{
    return {{profiles_key, write_list(profiles)}};
}

QString user_settings::displays_::key() const
{
    return QStringLiteral("displays");
}

QStringList user_settings::displays_::diff(const serializable& other, const QString& path) const
{
    const auto& o = static_cast<const displays_&>(other);
    QStringList entries;
    diff_field(entries, profiles_key, profiles, o.profiles);
    return prefixed(entries, path);
}

// download_

user_settings::download_::download_()
    : path(standard_folder())
{
}

void user_settings::download_::read(const QJsonObject& object)
{
    read_field(object, disable_dialog_key, disable_dialog);
    read_field(object, mp4_only_key, mp4_only);
    read_field(object, path_key, path);
    read_field(object, use_suffix_key, use_suffix);
    read_field(object, use_tmp_key, use_tmp);
    if (path.isEmpty())
        path = standard_folder();
    list.clear();
    const QJsonValue value = object.value(list_key);
    if (value.isArray())
        append_records(value.toArray(), list);
}

QJsonObject user_settings::download_::write() const
{
    return {{disable_dialog_key, disable_dialog}, {list_key, write_list(list)}, {mp4_only_key, mp4_only},
            {path_key, path},                     {use_suffix_key, use_suffix}, {use_tmp_key, use_tmp}};
}

QString user_settings::download_::key() const
{
    return QStringLiteral("download");
}

QStringList user_settings::download_::diff(const serializable& other, const QString& path_) const
{
    const auto& o = static_cast<const download_&>(other);
    QStringList entries;
    diff_field(entries, disable_dialog_key, disable_dialog, o.disable_dialog);
    diff_field(entries, mp4_only_key, mp4_only, o.mp4_only);
    diff_field(entries, path_key, path, o.path);
    diff_field(entries, use_suffix_key, use_suffix, o.use_suffix);
    diff_field(entries, use_tmp_key, use_tmp, o.use_tmp);
    return prefixed(entries, path_);
}

QString user_settings::download_::file_path(const QString& file) const
{
    return QDir::toNativeSeparators(QDir(path).filePath(QFileInfo(file).fileName()));
}

QString user_settings::download_::standard_folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

// events_::notifications_

void user_settings::events_::notifications_::read(const QJsonObject& object)
{
    if (object.contains(filter_key)) {
        filter.clear();
        append_records(object.value(filter_key).toArray(), filter);
    }
    read_field(object, display_time_key, display_time);
    read_field(object, sound_key, sound);
}

QJsonObject user_settings::events_::notifications_::write() const
{
    return {{display_time_key, display_time}, {filter_key, write_list(filter)}, {sound_key, sound}};
}

QString user_settings::events_::notifications_::key() const
{
    return QStringLiteral("notifications");
}

QStringList user_settings::events_::notifications_::diff(const serializable& other, const QString& path) const
{
    const auto& o = static_cast<const notifications_&>(other);
    QStringList entries;
    diff_field(entries, display_time_key, display_time, o.display_time);
    diff_field(entries, sound_key, sound, o.sound);
    return prefixed(entries, path);
}

const structures::event_notification*
user_settings::events_::notifications_::rule_for(const common::camera::ident& camera, int subject_id) const
{
    for (const structures::event_notification& rule : filter) {
        if (rule.camera == camera && rule.subject == subject_id)
            return &rule;
    }
    return nullptr;
}

bool user_settings::events_::notifications_::journal_enabled(const common::camera::ident& camera,
                                                         int subject_id) const
{
    const auto* rule = rule_for(camera, subject_id);
    return rule ? rule->enabled && rule->journal : true;
}

bool user_settings::events_::notifications_::popup_enabled(const common::camera::ident& camera,
                                                         int subject_id) const
{
    const auto* rule = rule_for(camera, subject_id);
    return rule ? rule->enabled && rule->popup : false;
}

bool user_settings::events_::notifications_::sound_enabled(const common::camera::ident& camera,
                                                         int subject_id) const
{
    const auto* rule = rule_for(camera, subject_id);
    return rule ? rule->enabled && rule->sound : false;
}

// events_

void user_settings::events_::read(const QJsonObject& object)
{
    notifications.read_section(object);
}

QJsonObject user_settings::events_::write() const
{
    return {{notifications.key(), notifications.write()}};
}

QString user_settings::events_::key() const
{
    return QStringLiteral("events");
}

QStringList user_settings::events_::diff(const serializable& other, const QString& path) const
{
    const auto& o = static_cast<const events_&>(other);
    return prefixed(notifications.diff(o.notifications, QString()), path);
}

} // namespace settings
