#include "common/camera/data.h"

#include "serialization/serializable.h"

namespace common::camera {

data::data(bool l, bool analytics, bool r, angle rot)
    : light(l)
    , show_analytics(analytics)
    , ratio(r)
    , rotation(rot)
{
}

void data::read(const QJsonObject& object)
{
    settings::read_field(object, QStringLiteral("light"), light);
    settings::read_field(object, QStringLiteral("show_analytics"), show_analytics);
    settings::read_field(object, QStringLiteral("ratio"), ratio);
    int value = 0;
    settings::read_field(object, QStringLiteral("rotation"), value);
    rotation = angle_from_int(value);
}

QJsonObject data::write() const
{
    QJsonObject object;
    write_into(object);
    return object;
}

void data::write_into(QJsonObject& object) const
{
    object.insert(QStringLiteral("light"), light);
    object.insert(QStringLiteral("show_analytics"), show_analytics);
    object.insert(QStringLiteral("ratio"), ratio);
    object.insert(QStringLiteral("rotation"), static_cast<int>(rotation));
}

std::shared_ptr<data> data::make_shared_copy() const
{
    return std::make_shared<data>(light, show_analytics, ratio, rotation);
}

bool data::operator==(const data& other) const
{
    return light == other.light && show_analytics == other.show_analytics && ratio == other.ratio
           && rotation == other.rotation;
}

} // namespace common::camera
