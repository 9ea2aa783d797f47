// The logging section of the user settings. Kept apart: the journal holds a copy
// of it and links with nothing else of the settings.
#include "serialization/fields.h"
#include "settings/user_settings.h"

namespace settings {

namespace {

using logging_ = user_settings::logging_;

constexpr field_list rotation_fields{
    field("compress", &logging_::rotation_::compress),
    field("delete", &logging_::rotation_::delete_),
    field("delete_after", &logging_::rotation_::delete_after),
};

constexpr field_list logging_fields{
    field("directory", &logging_::directory),
    field("enable", &logging_::enable),
    field("max_records", &logging_::max_records),
    field("screen_record_camera_id", &logging_::screen_record_camera_id),
    field("screen_record_enable", &logging_::screen_record_enable),
    field("screen_record_fps", &logging_::screen_record_fps),
    section(&logging_::rotation),
};

} // namespace

// logging_::rotation_

void user_settings::logging_::rotation_::read(const QJsonObject& object)
{
    rotation_fields.read(object, *this);
}

QJsonObject user_settings::logging_::rotation_::write() const
{
    return rotation_fields.write(*this);
}

QString user_settings::logging_::rotation_::key() const
{
    return QStringLiteral("rotation");
}

QStringList user_settings::logging_::rotation_::diff(const serializable& other, const QString& path) const
{
    return prefixed(rotation_fields.diff(*this, static_cast<const rotation_&>(other)), path);
}

// logging_

void user_settings::logging_::read(const QJsonObject& object)
{
    logging_fields.read(object, *this);
}

QJsonObject user_settings::logging_::write() const
{
    return logging_fields.write(*this);
}

QString user_settings::logging_::key() const
{
    return QStringLiteral("logging");
}

QStringList user_settings::logging_::diff(const serializable& other, const QString& path) const
{
    return prefixed(logging_fields.diff(*this, static_cast<const logging_&>(other)), path);
}

} // namespace settings
