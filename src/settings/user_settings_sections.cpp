// The cache, common, displays, download and events sections of the user settings.
#include "serialization/fields.h"
#include "settings/user_settings.h"

#include "core/logs/journal.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QSet>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

#include <algorithm>

namespace settings {

namespace {

using cache_ = user_settings::cache_;
using common_ = user_settings::common_;
using download_ = user_settings::download_;
using notifications_ = user_settings::events_::notifications_;

constexpr char hw_render_key[] = "hw_render";
constexpr char filter_key[] = "filter";

constexpr field_list cache_events_fields{
    field("count", &cache_::events_::count),
    field("enabled", &cache_::events_::enabled),
    field("lifetime", &cache_::events_::lifetime),
};

constexpr field_list cache_image_fields{
    field("enabled", &cache_::image_::enabled),
    field("lifetime", &cache_::image_::lifetime),
};

constexpr field_list cache_fields{section(&cache_::events), section(&cache_::image)};

constexpr field_list floating_views_fields{
    field("ask_on_exit", &common_::floating_views_::ask_on_exit),
    field("save_on_exit", &common_::floating_views_::save_on_exit),
};

constexpr field_list common_fields{
    field("always_show_camera_name", &common_::always_show_camera_name),
    field("always_show_player_buttons", &common_::always_show_player_buttons),
    field("autologin", &common_::autologin),
    field("fullscreen", &common_::fullscreen),
    field("hw_accel", &common_::hw_accel),
    field("hw_devices", &common_::hw_devices, or_zero, not_diffed),
    field(hw_render_key, &common_::hw_render, not_diffed), // else "hw_accel": see read()
    field("na_camera_check_interval", &common_::na_camera_check_interval),
    field("player", &common_::player),
    field("player_buffer_size", &common_::player_buffer_size),
    field("ratio", &common_::ratio),
    field("show_names_in_fullscreen", &common_::show_names_in_fullscreen),
    field("skip_updates_for_build", &common_::skip_updates_for_build),
    field("stop_view_cameras_on_focus", &common_::stop_view_cameras_on_focus),
    field("stream_data_timeout", &common_::stream_data_timeout), // missing: the fallback
    field("stream_info", &common_::stream_info),
    field("stream_reconnect_interval", &common_::stream_reconnect_interval),
    field("use_system_title_bar", &common_::use_system_title_bar, or_zero, not_diffed),
    field("va_type", &common_::va_type),
    field("watermark", &common_::watermark),
    section(&common_::floating_views),
};

constexpr field_list displays_fields{field("profiles", &user_settings::displays_::profiles)};

constexpr field_list download_fields{
    field("disable_dialog", &download_::disable_dialog),
    field("list", &download_::list, or_zero, not_diffed),
    field("mp4_only", &download_::mp4_only),
    field("path", &download_::path), // empty: the standard folder
    field("use_suffix", &download_::use_suffix),
    field("use_tmp", &download_::use_tmp),
};

constexpr field_list notifications_fields{
    field("display_time", &notifications_::display_time),
    field(filter_key, &notifications_::filter, not_diffed), // present: replaced, see read()
    field("sound", &notifications_::sound),
};

constexpr field_list events_fields{section(&user_settings::events_::notifications)};

} // namespace

// cache_::events_

void user_settings::cache_::events_::read(const QJsonObject& object)
{
    cache_events_fields.read(object, *this);
}

QJsonObject user_settings::cache_::events_::write() const
{
    return cache_events_fields.write(*this);
}

QString user_settings::cache_::events_::key() const
{
    return QStringLiteral("events");
}

QStringList user_settings::cache_::events_::diff(const serializable& other, const QString& path) const
{
    return prefixed(cache_events_fields.diff(*this, static_cast<const events_&>(other)), path);
}

// cache_::image_

void user_settings::cache_::image_::read(const QJsonObject& object)
{
    cache_image_fields.read(object, *this);
}

QJsonObject user_settings::cache_::image_::write() const
{
    return cache_image_fields.write(*this);
}

QString user_settings::cache_::image_::key() const
{
    return QStringLiteral("image");
}

QStringList user_settings::cache_::image_::diff(const serializable& other, const QString& path) const
{
    return prefixed(cache_image_fields.diff(*this, static_cast<const image_&>(other)), path);
}

// cache_

void user_settings::cache_::read(const QJsonObject& object)
{
    cache_fields.read(object, *this);
}

QJsonObject user_settings::cache_::write() const
{
    return cache_fields.write(*this);
}

QString user_settings::cache_::key() const
{
    return QStringLiteral("cache");
}

QStringList user_settings::cache_::diff(const serializable& other, const QString& path) const
{
    return prefixed(cache_fields.diff(*this, static_cast<const cache_&>(other)), path);
}

// common_::floating_views_

void user_settings::common_::floating_views_::read(const QJsonObject& object)
{
    floating_views_fields.read(object, *this);
}

QJsonObject user_settings::common_::floating_views_::write() const
{
    return floating_views_fields.write(*this);
}

QString user_settings::common_::floating_views_::key() const
{
    return QStringLiteral("floating_views");
}

QStringList user_settings::common_::floating_views_::diff(const serializable& other, const QString& path) const
{
    return prefixed(floating_views_fields.diff(*this, static_cast<const floating_views_&>(other)), path);
}

// common_

void user_settings::common_::read(const QJsonObject& object)
{
    stream_data_timeout = stream_data_timeout_fallback;
    common_fields.read(object, *this);
    // Read as a boolean or else taken from "hw_accel" as just read.
    if (!object.value(QLatin1String(hw_render_key)).isBool())
        hw_render = hw_accel;
}

QJsonObject user_settings::common_::write() const
{
    return common_fields.write(*this);
}

QString user_settings::common_::key() const
{
    return QStringLiteral("common");
}

QStringList user_settings::common_::diff(const serializable& other, const QString& path) const
{
    return prefixed(common_fields.diff(*this, static_cast<const common_&>(other)), path);
}

// displays_

void user_settings::displays_::read(const QJsonObject& object)
{
    damaged_positions.clear();
    const QJsonValue value = object.value(QStringLiteral("profiles"));
    if (!value.isArray())
        return;
    const QJsonArray array = value.toArray();
    QList<int> not_objects;
    QList<int> renumbered;
    QList<structures::profile> read;
    QSet<qint64> ids;
    for (int i = 0; i < array.size(); ++i) {
        if (!array.at(i).isObject()) {
            not_objects << i + 1;
            continue;
        }
        structures::profile profile;
        profile.read(array.at(i).toObject());
        if (profile.id != 0)
            ids.insert(profile.id);
        read << profile;
        if (profile.id == 0)
            renumbered << i + 1;
    }
    // Id 0 stands for "no profile" everywhere: such a profile gets an id of its own,
    // after every id in use and at least the current time, as a new profile would.
    qint64 next_id = QDateTime::currentMSecsSinceEpoch();
    for (qint64 id : ids)
        next_id = std::max(next_id, id + 1);
    for (structures::profile& profile : read) {
        if (profile.id == 0)
            profile.id = next_id++;
    }
    profiles = read;
    damaged_positions = not_objects + renumbered;
    std::sort(damaged_positions.begin(), damaged_positions.end());
    const auto positions = [](const QList<int>& list) {
        QStringList texts;
        for (int position : list)
            texts << QString::number(position);
        return texts.join(QStringLiteral(", "));
    };
    if (!not_objects.isEmpty())
        logs::journal::instance()->add(
            logs::message_level::warning, logs::category::core, QStringLiteral("Settings"), QStringLiteral("read"),
            QStringLiteral("Display profiles: elements at positions %1 of \"profiles\" are not objects and are left out")
                .arg(positions(not_objects)),
            logs::flag::merge);
    if (!renumbered.isEmpty())
        logs::journal::instance()->add(
            logs::message_level::warning, logs::category::core, QStringLiteral("Settings"), QStringLiteral("read"),
            QStringLiteral("Display profiles: profiles at positions %1 of \"profiles\" have no id and get new ones")
                .arg(positions(renumbered)),
            logs::flag::merge);
}

QJsonObject user_settings::displays_::write() const
{
    // No profile of id 0 (none is read, none is made) reaches the file.
    QJsonArray array;
    for (const structures::profile& profile : profiles) {
        if (profile.id != 0)
            array.append(profile.write());
    }
    return QJsonObject{{QStringLiteral("profiles"), array}};
}

QString user_settings::displays_::key() const
{
    return QStringLiteral("displays");
}

QStringList user_settings::displays_::diff(const serializable& other, const QString& path) const
{
    return prefixed(displays_fields.diff(*this, static_cast<const displays_&>(other)), path);
}

// download_

user_settings::download_::download_()
    : path(standard_folder())
{
}

void user_settings::download_::read(const QJsonObject& object)
{
    download_fields.read(object, *this);
    if (path.isEmpty())
        path = standard_folder();
}

QJsonObject user_settings::download_::write() const
{
    return download_fields.write(*this);
}

QString user_settings::download_::key() const
{
    return QStringLiteral("download");
}

QStringList user_settings::download_::diff(const serializable& other, const QString& path_) const
{
    return prefixed(download_fields.diff(*this, static_cast<const download_&>(other)), path_);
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
    // A present "filter" that is no array empties the rules.
    if (object.contains(QLatin1String(filter_key)))
        filter.clear();
    notifications_fields.read(object, *this);
}

QJsonObject user_settings::events_::notifications_::write() const
{
    return notifications_fields.write(*this);
}

QString user_settings::events_::notifications_::key() const
{
    return QStringLiteral("notifications");
}

QStringList user_settings::events_::notifications_::diff(const serializable& other, const QString& path) const
{
    return prefixed(notifications_fields.diff(*this, static_cast<const notifications_&>(other)), path);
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
    events_fields.read(object, *this);
}

QJsonObject user_settings::events_::write() const
{
    return events_fields.write(*this);
}

QString user_settings::events_::key() const
{
    return QStringLiteral("events");
}

QStringList user_settings::events_::diff(const serializable& other, const QString& path) const
{
    return prefixed(events_fields.diff(*this, static_cast<const events_&>(other)), path);
}

} // namespace settings
