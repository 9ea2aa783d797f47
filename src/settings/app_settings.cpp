#include "settings/app_settings.h"

#include "app/utils/constants.h"

namespace settings {

namespace {

// Where the update check asks by default; its query is replaced by the request.
QString default_update_url()
{
    return QStringLiteral("https://update.velunar.ru/desktop/check");
}

} // namespace

// about_

void app_settings::branding_::about_::read(const QJsonObject& o)
{
    read_field(o, QStringLiteral("additional_info"), additional_info);
    read_field(o, QStringLiteral("app_version"), app_version);
    read_field(o, QStringLiteral("report"), report);
    read_field(o, QStringLiteral("user_manual"), user_manual);
}

QJsonObject app_settings::branding_::about_::write() const
{
    return {{QStringLiteral("additional_info"), additional_info},
            {QStringLiteral("app_version"), app_version},
            {QStringLiteral("report"), report},
            {QStringLiteral("user_manual"), user_manual}};
}

bool app_settings::branding_::about_::operator==(const about_& o) const
{
    return additional_info == o.additional_info && app_version == o.app_version && report == o.report
           && user_manual == o.user_manual;
}

// branding_

void app_settings::branding_::read(const QJsonObject& o)
{
    read_named_section(o, QStringLiteral("about"), about);
    read_field(o, QStringLiteral("custom_rules_file"), custom_rules_file);
}

QJsonObject app_settings::branding_::write() const
{
    return {{QStringLiteral("about"), about.write()}, {QStringLiteral("custom_rules_file"), custom_rules_file}};
}

bool app_settings::branding_::operator==(const branding_& o) const
{
    return about == o.about && custom_rules_file == o.custom_rules_file;
}

// features_

void app_settings::features_::read(const QJsonObject& o)
{
    read_field(o, QStringLiteral("maps"), maps);
    read_field(o, QStringLiteral("videowall"), videowall);
}

QJsonObject app_settings::features_::write() const
{
    return {{QStringLiteral("maps"), maps}, {QStringLiteral("videowall"), videowall}};
}

bool app_settings::features_::operator==(const features_& o) const
{
    return maps == o.maps && videowall == o.videowall;
}

// tcp_keep_alive_

void app_settings::settings_::sse_::tcp_keep_alive_::read(const QJsonObject& o)
{
    read_field(o, QStringLiteral("check_interval_s"), check_interval_s);
    read_field(o, QStringLiteral("enabled"), enabled);
    read_field(o, QStringLiteral("max_failed"), max_failed);
    read_field(o, QStringLiteral("start_after_s"), start_after_s);
}

QJsonObject app_settings::settings_::sse_::tcp_keep_alive_::write() const
{
    return {{QStringLiteral("check_interval_s"), write_int64(check_interval_s)},
            {QStringLiteral("enabled"), enabled},
            {QStringLiteral("max_failed"), write_int64(max_failed)},
            {QStringLiteral("start_after_s"), write_int64(start_after_s)}};
}

bool app_settings::settings_::sse_::tcp_keep_alive_::operator==(const tcp_keep_alive_& o) const
{
    return enabled == o.enabled && start_after_s == o.start_after_s && check_interval_s == o.check_interval_s
           && max_failed == o.max_failed;
}

// sse_

void app_settings::settings_::sse_::read(const QJsonObject& o)
{
    read_named_section(o, QStringLiteral("tcp_keep_alive"), tcp_keep_alive);
    read_field(o, QStringLiteral("ignore_ssl_errors"), ignore_ssl_errors);
}

QJsonObject app_settings::settings_::sse_::write() const
{
    return {{QStringLiteral("ignore_ssl_errors"), ignore_ssl_errors},
            {QStringLiteral("tcp_keep_alive"), tcp_keep_alive.write()}};
}

bool app_settings::settings_::sse_::operator==(const sse_& o) const
{
    return ignore_ssl_errors == o.ignore_ssl_errors && tcp_keep_alive == o.tcp_keep_alive;
}

// settings_

app_settings::settings_::settings_()
    : password_key(QString::fromLatin1(utils::password_key))
{
}

void app_settings::settings_::read(const QJsonObject& o)
{
    read_field(o, QStringLiteral("rtsp_streams"), rtsp_streams);
    read_named_section(o, QStringLiteral("sse"), sse);
    read_field(o, QStringLiteral("ignore_ssl_errors"), ignore_ssl_errors);
    // An empty key would scramble every saved password to nothing.
    QString key = password_key;
    read_field(o, QStringLiteral("password_key"), key);
    if (!key.isEmpty())
        password_key = key;
}

QJsonObject app_settings::settings_::write() const
{
    return {{QStringLiteral("ignore_ssl_errors"), ignore_ssl_errors},
            {QStringLiteral("password_key"), password_key},
            {QStringLiteral("rtsp_streams"), rtsp_streams},
            {QStringLiteral("sse"), sse.write()}};
}

bool app_settings::settings_::operator==(const settings_& o) const
{
    return rtsp_streams == o.rtsp_streams && sse == o.sse && ignore_ssl_errors == o.ignore_ssl_errors
           && password_key == o.password_key;
}

// updates_

app_settings::updates_::updates_()
    : url(default_update_url())
{
}

void app_settings::updates_::read(const QJsonObject& o)
{
    read_field(o, QStringLiteral("enabled"), enabled);
    read_field(o, QStringLiteral("recheck_interval_hours"), recheck_interval_hours);
    read_field(o, QStringLiteral("timeout_ms"), timeout_ms);
    read_field(o, QStringLiteral("url"), url);
}

QJsonObject app_settings::updates_::write() const
{
    return {{QStringLiteral("enabled"), enabled},
            {QStringLiteral("recheck_interval_hours"), write_int64(recheck_interval_hours)},
            {QStringLiteral("timeout_ms"), write_int64(timeout_ms)},
            {QStringLiteral("url"), url}};
}

bool app_settings::updates_::operator==(const updates_& o) const
{
    return enabled == o.enabled && recheck_interval_hours == o.recheck_interval_hours && timeout_ms == o.timeout_ms
           && url == o.url;
}

// app_settings

void app_settings::read(const QJsonObject& o)
{
    read_field(o, QStringLiteral("app_logo"), app_logo);
    read_field(o, QStringLiteral("app_name"), app_name);
    read_field(o, QStringLiteral("app_server"), app_server);
    read_field(o, QStringLiteral("camera_inactivity_reconnect_timeout"), camera_inactivity_reconnect_timeout);
    read_field(o, QStringLiteral("frame_index_freq"), frame_index_freq);
    // The decoder divides its frame count by it: below 1 means every frame.
    if (frame_index_freq < 1)
        frame_index_freq = 1;
    read_field(o, QStringLiteral("local_registrator"), local_registrator);
    read_field(o, QStringLiteral("login_close_hidden"), login_close_hidden);
    read_field(o, QStringLiteral("login_password_reset_hidden"), login_password_reset_hidden);
    read_field(o, QStringLiteral("login_server_hidden"), login_server_hidden);
    read_field(o, QStringLiteral("monitoring_hidden"), monitoring_hidden);
    read_field(o, QStringLiteral("open_input_timeout"), open_input_timeout);
    read_field(o, QStringLiteral("use_system_title_bar"), use_system_title_bar);
    read_named_section(o, QStringLiteral("branding"), branding);
    read_named_section(o, QStringLiteral("features"), features);
    read_named_section(o, QStringLiteral("settings"), settings);
    read_named_section(o, QStringLiteral("updates"), updates);
}

QJsonObject app_settings::write() const
{
    return {{QStringLiteral("app_logo"), app_logo},
            {QStringLiteral("app_name"), app_name},
            {QStringLiteral("app_server"), app_server},
            {QStringLiteral("branding"), branding.write()},
            {QStringLiteral("camera_inactivity_reconnect_timeout"), camera_inactivity_reconnect_timeout},
            {QStringLiteral("features"), features.write()},
            {QStringLiteral("frame_index_freq"), frame_index_freq},
            {QStringLiteral("local_registrator"), local_registrator},
            {QStringLiteral("login_close_hidden"), login_close_hidden},
            {QStringLiteral("login_password_reset_hidden"), login_password_reset_hidden},
            {QStringLiteral("login_server_hidden"), login_server_hidden},
            {QStringLiteral("monitoring_hidden"), monitoring_hidden},
            {QStringLiteral("open_input_timeout"), open_input_timeout},
            {QStringLiteral("settings"), settings.write()},
            {QStringLiteral("updates"), updates.write()},
            {QStringLiteral("use_system_title_bar"), use_system_title_bar},
            {QStringLiteral("version"), file_version}};
}

bool app_settings::operator==(const app_settings& o) const
{
    return app_logo == o.app_logo && app_name == o.app_name && app_server == o.app_server
           && camera_inactivity_reconnect_timeout == o.camera_inactivity_reconnect_timeout
           && frame_index_freq == o.frame_index_freq && login_close_hidden == o.login_close_hidden
           && local_registrator == o.local_registrator && login_server_hidden == o.login_server_hidden
           && login_password_reset_hidden == o.login_password_reset_hidden && monitoring_hidden == o.monitoring_hidden
           && open_input_timeout == o.open_input_timeout && use_system_title_bar == o.use_system_title_bar
           && branding == o.branding && features == o.features && settings == o.settings && updates == o.updates;
}

} // namespace settings
