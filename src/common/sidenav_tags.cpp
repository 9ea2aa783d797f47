#include "common/sidenav_tags.h"

#include <QtCore/QRandomGenerator>

#include <initializer_list>
#include <mutex>
#include <random>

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

// The one generator of random tag ids and its replacement, under one lock.
struct random_ids {
    std::mutex lock;
    std::mt19937_64 engine{QRandomGenerator::system()->generate64()};
    sidenav_tags::tag_compound::random_source source;
};

random_ids& ids()
{
    static random_ids instance;
    return instance;
}

bool type_in(sidenav_tags::node_tag type, std::initializer_list<int> numbers)
{
    const int number = static_cast<int>(type);
    for (int n : numbers) {
        if (n == number)
            return true;
    }
    return false;
}

} // namespace

bool sidenav_tags::tag_compound::is_view() const
{
    return type_in(type, {4, 7});
}

bool sidenav_tags::tag_compound::is_private_view() const
{
    return type_in(type, {5, 6, 7});
}

bool sidenav_tags::tag_compound::is_view_or_map() const
{
    return type_in(type, {4, 7, 21});
}

bool sidenav_tags::tag_compound::is_view_tree_node() const
{
    return type_in(type, {2, 3, 4, 5, 6, 7});
}

bool sidenav_tags::tag_compound::is_map_or_plan_node() const
{
    return type_in(type, {19, 20, 21, 22});
}

bool sidenav_tags::tag_compound::is_group() const
{
    return type_in(type, {2, 3, 5, 6, 8, 9, 10, 12, 16, 19, 20, 25});
}

sidenav_tags::tag_compound sidenav_tags::tag_compound::make_random(node_tag node_type)
{
    random_ids& r = ids();
    quint64 draw = 0;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        draw = r.source ? r.source() : r.engine();
    }
    return tag_compound(node_type, static_cast<quint32>(draw));
}

void sidenav_tags::tag_compound::seed_random(quint64 seed)
{
    random_ids& r = ids();
    std::lock_guard<std::mutex> guard(r.lock);
    r.engine.seed(seed);
}

void sidenav_tags::tag_compound::set_random_source(random_source source)
{
    random_ids& r = ids();
    std::lock_guard<std::mutex> guard(r.lock);
    r.source = std::move(source);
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
