#include "common/alarm_monitor.h"

#include "core/utils/desktop.h"
#include "serialization/json_forms.h"

namespace common {

namespace {

const QString camera_key = QStringLiteral("camera");
const QString enabled_key = QStringLiteral("enabled");
const QString priority_key = QStringLiteral("priority");
const QString subject_key = QStringLiteral("subject");
const QString file_key = QStringLiteral("file");
const QString display_time_key = QStringLiteral("display_time");
const QString filter_key = QStringLiteral("filter");
const QString grid_side_key = QStringLiteral("grid_side");
const QString id_key = QStringLiteral("id");
const QString name_key = QStringLiteral("name");
const QString valid_time_key = QStringLiteral("valid_time");

const alarm_monitor::event_filter* first_match(const alarm_monitor::filter_list& filters, int subject,
                                               const camera::ident& camera)
{
    for (const alarm_monitor::event_filter& f : filters) {
        if (f.subject == subject && f.camera == camera)
            return &f;
    }
    return nullptr;
}

} // namespace

// event_filter

void alarm_monitor::event_filter::read(const QJsonObject& object)
{
    if (object.contains(camera_key)) {
        camera = camera::ident();
        camera.read(object.value(camera_key).toObject());
    }
    settings::read_field(object, enabled_key, enabled);
    settings::read_field(object, priority_key, priority);
    settings::read_field(object, subject_key, subject);
}

QJsonObject alarm_monitor::event_filter::write() const
{
    return {{camera_key, camera.write(true)}, {enabled_key, enabled}, {priority_key, priority}, {subject_key, subject}};
}

QString alarm_monitor::event_filter::key() const
{
    return QStringLiteral("event_filter");
}

QStringList alarm_monitor::event_filter::diff(const serializable& other, const QString& path) const
{
    const auto& o = static_cast<const event_filter&>(other);
    QStringList entries;
    settings::diff_field(entries, camera_key, camera, o.camera);
    settings::diff_field(entries, enabled_key, enabled, o.enabled);
    settings::diff_field(entries, priority_key, priority, o.priority);
    settings::diff_field(entries, subject_key, subject, o.subject);
    return prefixed(entries, path);
}

bool alarm_monitor::event_filter::operator==(const event_filter& other) const
{
    return camera == other.camera && enabled == other.enabled && priority == other.priority
        && subject == other.subject;
}

// sound_

void alarm_monitor::sound_::read(const QJsonObject& object)
{
    settings::read_field(object, enabled_key, enabled);
    settings::read_field(object, file_key, file);
}

QJsonObject alarm_monitor::sound_::write() const
{
    return {{enabled_key, enabled}, {file_key, file}};
}

QString alarm_monitor::sound_::key() const
{
    return QStringLiteral("sound");
}

QStringList alarm_monitor::sound_::diff(const serializable& other, const QString& path) const
{
    const auto& o = static_cast<const sound_&>(other);
    QStringList entries;
    settings::diff_field(entries, enabled_key, enabled, o.enabled);
    settings::diff_field(entries, file_key, file, o.file);
    return prefixed(entries, path);
}

bool alarm_monitor::sound_::operator==(const sound_& other) const
{
    return enabled == other.enabled && file == other.file;
}

// alarm_monitor

void alarm_monitor::read(const QJsonObject& object)
{
    settings::read_field(object, display_time_key, display_time);
    if (object.contains(filter_key)) {
        filter.clear();
        settings::append_records(object.value(filter_key).toArray(), filter);
    }
    settings::read_field(object, grid_side_key, grid_side);
    settings::read_field(object, id_key, id);
    settings::read_field(object, name_key, name);
    sound.read_section(object);
    settings::read_field(object, valid_time_key, valid_time);
}

QJsonObject alarm_monitor::write() const
{
    return {{display_time_key, display_time},
            {filter_key, settings::write_list(filter)},
            {grid_side_key, grid_side},
            {id_key, id},
            {name_key, name},
            {sound.key(), sound.write()},
            {valid_time_key, valid_time}};
}

QString alarm_monitor::key() const
{
    return QStringLiteral("alarm_monitor");
}

QStringList alarm_monitor::diff(const serializable& other, const QString& path) const
{
    const auto& o = static_cast<const alarm_monitor&>(other);
    QStringList entries;
    settings::diff_field(entries, display_time_key, display_time, o.display_time);
    settings::diff_field(entries, grid_side_key, grid_side, o.grid_side);
    settings::diff_field(entries, id_key, id, o.id);
    settings::diff_field(entries, name_key, name, o.name);
    settings::diff_field(entries, valid_time_key, valid_time, o.valid_time);
    entries << sound.diff(o.sound, QString());
    return prefixed(entries, path);
}

bool alarm_monitor::operator==(const alarm_monitor& other) const
{
    return display_time == other.display_time && filter == other.filter && grid_side == other.grid_side
        && id == other.id && name == other.name && sound == other.sound && valid_time == other.valid_time;
}

bool alarm_monitor::filter_enabled(const filter_list& filters, int subject, const camera::ident& camera)
{
    if (filters.isEmpty())
        return true;
    const event_filter* match = first_match(filters, subject, camera);
    return match && match->enabled;
}

int alarm_monitor::filter_priority(const filter_list& filters, int subject, const camera::ident& camera)
{
    const event_filter* match = first_match(filters, subject, camera);
    return match ? match->priority : 0;
}

void alarm_monitor::play_sound() const
{
    if (!sound.enabled)
        return;
    if (sound.file.isEmpty())
        utils::play_alarm_sound();
    else
        utils::play_alarm_sound(sound.file);
}

} // namespace common
