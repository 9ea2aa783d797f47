#include "settings/hw_device.h"

namespace settings {

hw_device::hw_device(QString device_name, int device_index, bool enabled)
    : name(std::move(device_name))
    , index(device_index)
    , enable(enabled)
{
}

void hw_device::read(const QJsonObject& object)
{
    read_field_or_zero(object, QStringLiteral("name"), name);
    read_field_or_zero(object, QStringLiteral("index"), index);
    read_field_or_zero(object, QStringLiteral("enable"), enable);
}

QJsonObject hw_device::write() const
{
    return {{QStringLiteral("enable"), enable}, {QStringLiteral("index"), index}, {QStringLiteral("name"), name}};
}

bool hw_device::operator==(const hw_device& other) const
{
    return name == other.name && index == other.index && enable == other.enable;
}

} // namespace settings
