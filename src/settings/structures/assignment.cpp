#include "settings/structures/assignment.h"

#include "serialization/json_forms.h"

namespace settings::structures {

namespace {

const QString target_monitor_key = QStringLiteral("target_monitor");
const QString content_key = QStringLiteral("content");
const QString placement_key = QStringLiteral("placement");
const QString geometry_key = QStringLiteral("geometry");
const QString by_key = QStringLiteral("by");
const QString value_key = QStringLiteral("value");
const QString label_key = QStringLiteral("label");

} // namespace

assignment::assignment()
    : placement(QStringLiteral("maximized"))
{
}

void assignment::read(const QJsonObject& object)
{
    const QJsonObject target = object.value(target_monitor_key).toObject();
    read_field(target, by_key, target_monitor.by);
    read_field(target, value_key, target_monitor.value);
    read_field(target, label_key, target_monitor.label);
    content.read(object.value(content_key).toObject());
    read_field(object, placement_key, placement);
    geometry = rect_from_json(object.value(geometry_key).toObject());
}

QJsonObject assignment::write() const
{
    QJsonObject object{
        {content_key, content.write()},
        {placement_key, placement},
        {target_monitor_key,
         QJsonObject{{by_key, target_monitor.by}, {label_key, target_monitor.label}, {value_key, target_monitor.value}}},
    };
    if (geometry.isValid())
        object.insert(geometry_key, rect_to_json(geometry));
    return object;
}

bool assignment::operator==(const assignment& other) const
{
    return target_monitor == other.target_monitor && target_monitor.label == other.target_monitor.label
        && content == other.content && placement == other.placement && geometry == other.geometry;
}

} // namespace settings::structures
