#include "settings/structures/monitor.h"

#include "serialization/json_forms.h"
#include "settings/structures/constants.h"
#include "settings/structures/monitor_target.h"

#include <algorithm>
#include <cmath>

namespace settings::structures {

namespace {

const QString screen_index_key = QStringLiteral("screen_index");
const QString system_name_key = QStringLiteral("system_name");
const QString friendly_name_key = QStringLiteral("friendly_name");
const QString hardware_id_key = QStringLiteral("hardware_id");
const QString resolution_key = QStringLiteral("resolution");
const QString width_key = QStringLiteral("width");
const QString height_key = QStringLiteral("height");
const QString scale_key = QStringLiteral("scale");
const QString monitor_geometry_key = QStringLiteral("geometry");
const QString is_primary_key = QStringLiteral("is_primary");

bool nearly_equal(double a, double b)
{
    return std::fabs(a - b) * 1e12 <= std::min(std::fabs(a), std::fabs(b));
}

} // namespace

void monitor::read(const QJsonObject& object)
{
    read_field(object, screen_index_key, screen_index);
    read_field(object, system_name_key, system_name);
    read_field(object, friendly_name_key, friendly_name);
    read_field(object, hardware_id_key, hardware_id);
    const QJsonValue size = object.value(resolution_key);
    if (size.isObject()) {
        int width = resolution.width();
        int height = resolution.height();
        read_field(size.toObject(), width_key, width);
        read_field(size.toObject(), height_key, height);
        resolution = QSize(width, height);
    }
    read_field(object, scale_key, scale);
    geometry = rect_from_json(object.value(monitor_geometry_key).toObject());
    read_field(object, is_primary_key, is_primary);
}

QJsonObject monitor::write() const
{
    return {{friendly_name_key, friendly_name},
            {monitor_geometry_key, rect_to_json(geometry)},
            {hardware_id_key, hardware_id},
            {is_primary_key, is_primary},
            {resolution_key, QJsonObject{{height_key, resolution.height()}, {width_key, resolution.width()}}},
            {scale_key, scale},
            {screen_index_key, screen_index},
            {system_name_key, system_name}};
}

bool monitor::operator==(const monitor& other) const
{
    return screen_index == other.screen_index && system_name == other.system_name
        && friendly_name == other.friendly_name && hardware_id == other.hardware_id
        && resolution == other.resolution && nearly_equal(scale, other.scale) && geometry == other.geometry
        && is_primary == other.is_primary;
}

QString monitor::display_name() const
{
    if (!friendly_name.isEmpty())
        return friendly_name;
    return QStringLiteral("Монитор %1").arg(screen_index + 1);
}

monitor_target monitor::target() const
{
    if (!hardware_id.isEmpty())
        return monitor_target(target_kind::hardware_id, hardware_id, display_name());
    return monitor_target(target_kind::system_name, system_name, display_name());
}

} // namespace settings::structures
