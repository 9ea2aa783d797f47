// The logging section of the user settings. Kept apart: the journal holds a copy
// of it and links with nothing else of the settings.
#include "settings/user_settings.h"

namespace settings {

namespace {

const QString compress_key = QStringLiteral("compress");
const QString delete_key = QStringLiteral("delete");
const QString delete_after_key = QStringLiteral("delete_after");

const QString directory_key = QStringLiteral("directory");
const QString enable_key = QStringLiteral("enable");
const QString max_records_key = QStringLiteral("max_records");
const QString screen_record_camera_id_key = QStringLiteral("screen_record_camera_id");
const QString screen_record_enable_key = QStringLiteral("screen_record_enable");
const QString screen_record_fps_key = QStringLiteral("screen_record_fps");

} // namespace

// logging_::rotation_

void user_settings::logging_::rotation_::read(const QJsonObject& object)
{
    read_field(object, compress_key, compress);
    read_field(object, delete_key, delete_);
    read_field(object, delete_after_key, delete_after);
}

QJsonObject user_settings::logging_::rotation_::write() const
{
    return {{compress_key, compress}, {delete_key, delete_}, {delete_after_key, delete_after}};
}

QString user_settings::logging_::rotation_::key() const
{
    return QStringLiteral("rotation");
}

QStringList user_settings::logging_::rotation_::diff(const serializable& other, const QString& path) const
{
    const auto& o = static_cast<const rotation_&>(other);
    QStringList entries;
    diff_field(entries, compress_key, compress, o.compress);
    diff_field(entries, delete_key, delete_, o.delete_);
    diff_field(entries, delete_after_key, delete_after, o.delete_after);
    return prefixed(entries, path);
}

// logging_

void user_settings::logging_::read(const QJsonObject& object)
{
    rotation.read_section(object);
    read_field(object, directory_key, directory);
    read_field(object, enable_key, enable);
    read_field(object, screen_record_enable_key, screen_record_enable);
    read_field(object, screen_record_camera_id_key, screen_record_camera_id);
    read_field(object, screen_record_fps_key, screen_record_fps);
    read_field(object, max_records_key, max_records);
}

QJsonObject user_settings::logging_::write() const
{
    return {
        {directory_key, directory},
        {enable_key, enable},
        {max_records_key, max_records},
        {rotation.key(), rotation.write()},
        {screen_record_camera_id_key, screen_record_camera_id},
        {screen_record_enable_key, screen_record_enable},
        {screen_record_fps_key, screen_record_fps},
    };
}

QString user_settings::logging_::key() const
{
    return QStringLiteral("logging");
}

QStringList user_settings::logging_::diff(const serializable& other, const QString& path) const
{
    const auto& o = static_cast<const logging_&>(other);
    QStringList entries;
    diff_field(entries, directory_key, directory, o.directory);
    diff_field(entries, enable_key, enable, o.enable);
    diff_field(entries, max_records_key, max_records, o.max_records);
    diff_field(entries, screen_record_camera_id_key, screen_record_camera_id, o.screen_record_camera_id);
    diff_field(entries, screen_record_enable_key, screen_record_enable, o.screen_record_enable);
    diff_field(entries, screen_record_fps_key, screen_record_fps, o.screen_record_fps);
    entries += rotation.diff(o.rotation, QString());
    return prefixed(entries, path);
}

} // namespace settings
