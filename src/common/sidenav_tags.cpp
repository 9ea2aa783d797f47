#include "common/sidenav_tags.h"

#include <QtCore/QRandomGenerator>

namespace {

// Names by node type number, index 0 unused.
const char* const tag_names[] = {
    "",
    "alarm_monitor",
    "common_views",
    "common_views_dir",
    "common_views_element",
    "private_views",
    "private_views_dir",
    "private_views_element",
    "cameras",
    "cameras_server",
    "cameras_dir",
    "cameras_element",
    "events",
    "journal",
    "tm_report",
    "tm_report_dir",
    "floor_plans",
    "floor_plan",
    "guard_monitor",
    "maps_and_plans",
    "maps_and_plans_dir",
    "maps_and_plans_map",
    "maps_and_plans_plan",
    "monitoring",
    "quick_player_widget",
    "screens",
    "pacs",
};

constexpr int tag_count = int(sizeof(tag_names) / sizeof(tag_names[0]));

} // namespace

sidenav_tags::tag_compound sidenav_tags::tag_compound::make_random(node_tag node_type)
{
    return tag_compound(node_type, QRandomGenerator::global()->generate());
}

QString sidenav_tags::tag_compound::to_string() const
{
    return QStringLiteral("%1:%2").arg(static_cast<qint32>(type)).arg(id);
}

QString sidenav_tags::node_tag_to_string(node_tag type)
{
    const int number = static_cast<int>(type);
    if (number < 1 || number >= tag_count)
        return {};
    return QString::fromLatin1(tag_names[number]);
}

sidenav_tags::node_tag sidenav_tags::node_tag_from_string(const QString& name)
{
    if (name.isEmpty())
        return node_tag::none;
    for (int number = 1; number < tag_count; ++number) {
        if (name == QLatin1String(tag_names[number]))
            return static_cast<node_tag>(number);
    }
    return node_tag::none;
}
