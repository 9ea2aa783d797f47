#include "settings/app_settings.h"

#include "core/utils/constants.h"
#include "serialization/fields.h"

namespace settings {

namespace {

using branding_ = app_settings::branding_;
using settings_ = app_settings::settings_;
using sse_ = settings_::sse_;
using updates_ = app_settings::updates_;

// Where the update check asks by default; its query is replaced by the request.
QString default_update_url()
{
    return QStringLiteral("https://update.velunar.ru/desktop/check");
}

constexpr field_list about_fields{
    field("additional_info", &branding_::about_::additional_info),
    field("app_version", &branding_::about_::app_version),
    field("report", &branding_::about_::report),
    field("user_manual", &branding_::about_::user_manual),
    field("manual_host", &branding_::about_::manual_host),
};

constexpr field_list branding_fields{
    field("about", &branding_::about),
    field("custom_rules_file", &branding_::custom_rules_file),
};

constexpr field_list features_fields{
    field("maps", &app_settings::features_::maps),
    field("videowall", &app_settings::features_::videowall),
};

constexpr field_list tcp_keep_alive_fields{
    field("check_interval_s", &sse_::tcp_keep_alive_::check_interval_s),
    field("enabled", &sse_::tcp_keep_alive_::enabled),
    field("max_failed", &sse_::tcp_keep_alive_::max_failed),
    field("start_after_s", &sse_::tcp_keep_alive_::start_after_s),
};

constexpr field_list sse_fields{
    field("ignore_ssl_errors", &sse_::ignore_ssl_errors),
    field("tcp_keep_alive", &sse_::tcp_keep_alive),
};

constexpr field_list settings_fields{
    field("ignore_ssl_errors", &settings_::ignore_ssl_errors),
    field("intercom_service_url", &settings_::intercom_service_url),
    field("password_key", &settings_::password_key), // never emptied: see read()
    field("rtsp_streams", &settings_::rtsp_streams),
    field("screen_record_plain_credentials", &settings_::screen_record_plain_credentials),
    field("sse", &settings_::sse),
};

constexpr field_list updates_fields{
    field("enabled", &updates_::enabled),
    field("recheck_interval_hours", &updates_::recheck_interval_hours),
    field("timeout_ms", &updates_::timeout_ms),
    field("url", &updates_::url),
};

constexpr field_list app_fields{
    field("app_logo", &app_settings::app_logo),
    field("app_name", &app_settings::app_name),
    field("app_server", &app_settings::app_server),
    field("branding", &app_settings::branding),
    field("camera_inactivity_reconnect_timeout", &app_settings::camera_inactivity_reconnect_timeout),
    field("features", &app_settings::features),
    field("frame_index_freq", &app_settings::frame_index_freq), // at least 1
    field("local_registrator", &app_settings::local_registrator),
    field("login_close_hidden", &app_settings::login_close_hidden),
    field("login_password_reset_hidden", &app_settings::login_password_reset_hidden),
    field("login_server_hidden", &app_settings::login_server_hidden),
    field("monitoring_hidden", &app_settings::monitoring_hidden),
    field("open_input_timeout", &app_settings::open_input_timeout),
    field("settings", &app_settings::settings),
    field("updates", &app_settings::updates),
    field("use_system_title_bar", &app_settings::use_system_title_bar),
};

} // namespace

// about_

void app_settings::branding_::about_::read(const QJsonObject& o)
{
    about_fields.read(o, *this);
}

QJsonObject app_settings::branding_::about_::write() const
{
    return about_fields.write(*this);
}

bool app_settings::branding_::about_::operator==(const about_& o) const
{
    return about_fields.equal(*this, o);
}

// branding_

void app_settings::branding_::read(const QJsonObject& o)
{
    branding_fields.read(o, *this);
}

QJsonObject app_settings::branding_::write() const
{
    return branding_fields.write(*this);
}

bool app_settings::branding_::operator==(const branding_& o) const
{
    return branding_fields.equal(*this, o);
}

// features_

void app_settings::features_::read(const QJsonObject& o)
{
    features_fields.read(o, *this);
}

QJsonObject app_settings::features_::write() const
{
    return features_fields.write(*this);
}

bool app_settings::features_::operator==(const features_& o) const
{
    return features_fields.equal(*this, o);
}

// tcp_keep_alive_

void app_settings::settings_::sse_::tcp_keep_alive_::read(const QJsonObject& o)
{
    tcp_keep_alive_fields.read(o, *this);
}

QJsonObject app_settings::settings_::sse_::tcp_keep_alive_::write() const
{
    return tcp_keep_alive_fields.write(*this);
}

bool app_settings::settings_::sse_::tcp_keep_alive_::operator==(const tcp_keep_alive_& o) const
{
    return tcp_keep_alive_fields.equal(*this, o);
}

// sse_

void app_settings::settings_::sse_::read(const QJsonObject& o)
{
    sse_fields.read(o, *this);
}

QJsonObject app_settings::settings_::sse_::write() const
{
    return sse_fields.write(*this);
}

bool app_settings::settings_::sse_::operator==(const sse_& o) const
{
    return sse_fields.equal(*this, o);
}

// settings_

app_settings::settings_::settings_()
    : password_key(QString::fromLatin1(utils::password_key))
{
}

void app_settings::settings_::read(const QJsonObject& o)
{
    // An empty key would scramble every saved password to nothing: the key stays.
    const QString kept_key = password_key;
    settings_fields.read(o, *this);
    if (password_key.isEmpty())
        password_key = kept_key;
}

QJsonObject app_settings::settings_::write() const
{
    return settings_fields.write(*this);
}

bool app_settings::settings_::operator==(const settings_& o) const
{
    return settings_fields.equal(*this, o);
}

// updates_

app_settings::updates_::updates_()
    : url(default_update_url())
{
}

void app_settings::updates_::read(const QJsonObject& o)
{
    updates_fields.read(o, *this);
}

QJsonObject app_settings::updates_::write() const
{
    return updates_fields.write(*this);
}

bool app_settings::updates_::operator==(const updates_& o) const
{
    return updates_fields.equal(*this, o);
}

// app_settings

void app_settings::read(const QJsonObject& o)
{
    app_fields.read(o, *this);
    // The decoder divides its frame count by it: below 1 means every frame.
    if (frame_index_freq < 1)
        frame_index_freq = 1;
}

QJsonObject app_settings::write() const
{
    QJsonObject object = app_fields.write(*this);
    // The format version of the file; this record does not read it.
    object.insert(QStringLiteral("version"), file_version);
    return object;
}

bool app_settings::operator==(const app_settings& o) const
{
    return app_fields.equal(*this, o);
}

} // namespace settings
