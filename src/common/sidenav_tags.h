// Side-navigation node types and tags: the values the settings records store and
// the rest of the program passes around. The tree's item model (sidenav/) builds on them.
#pragma once

#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtGui/QIcon>

#include <functional>

class sidenav_tags
{
public:
    // Node types of the tree; the numbers and names are stored in the settings.
    enum class node_tag : qint32 {
        none = 0,
        alarm_monitor = 1,
        common_views = 2,
        common_views_dir = 3,
        common_views_element = 4,
        private_views = 5,
        private_views_dir = 6,
        private_views_element = 7,
        cameras = 8,
        cameras_server = 9,
        cameras_dir = 10,
        cameras_element = 11,
        events = 12,
        journal = 13,
        tm_report = 14,
        tm_report_dir = 15,
        floor_plans = 16,
        floor_plan = 17,
        guard_monitor = 18,
        maps_and_plans = 19,
        maps_and_plans_dir = 20,
        maps_and_plans_map = 21,
        maps_and_plans_plan = 22,
        monitoring = 23,
        quick_player_widget = 24,
        screens = 25,
        pacs = 26,
    };

    // Identity of a node: its type and its id. The zero tag is (none, 0).
    struct tag_compound {
        node_tag type = node_tag::none;
        quint32 id = 0;

        tag_compound() = default;
        tag_compound(node_tag node_type, quint32 node_id)
            : type(node_type)
            , id(node_id)
        {
        }

        bool operator==(const tag_compound& other) const { return type == other.type && id == other.id; }
        bool operator!=(const tag_compound& other) const { return !(*this == other); }
        // By type, then by id, both compared unsigned: the key order of the tree's index.
        bool operator<(const tag_compound& other) const
        {
            const auto a = static_cast<quint32>(type);
            const auto b = static_cast<quint32>(other.type);
            return a != b ? a < b : id < other.id;
        }

        // Predicates on the node type alone.
        bool is_valid() const { return type != node_tag::none; }
        // 4, 7
        bool is_view() const;
        // 5, 6, 7
        bool is_private_view() const;
        // 4, 7, 21
        bool is_view_or_map() const;
        // 2 to 7
        bool is_view_tree_node() const;
        // 19 to 22
        bool is_map_or_plan_node() const;
        // Nodes that hold others: 2, 3, 5, 6, 8, 9, 10, 12, 16, 19, 20, 25.
        bool is_group() const;

        // A tag of that type with a random 32-bit id (new folders, imported views,
        // copies), the low half of one draw of the process-wide 64-bit generator.
        static tag_compound make_random(node_tag node_type);
        // The process-wide generator is seeded from the system at first use; tests
        // seed it for a known sequence, or replace it by their own source (an empty
        // function puts the generator back). Any thread.
        using random_source = std::function<quint64()>;
        static void seed_random(quint64 seed);
        static void set_random_source(random_source source);

        // "%1:%2": the type number and the id, in decimal.
        QString to_string() const;
    };

    struct record;
    using record_list = QList<record>;

    // Detached form of a node and its subtree, used to load and read the tree.
    struct record {
        tag_compound tag;
        QString name;
        QIcon icon;
        QVariant data; // a common::view for view and map elements, else empty
        record_list children;
    };

    // The type's name ("common_views_element"); empty for a number outside 1..26.
    static QString node_tag_to_string(node_tag type);
    // The type of a name; none for a name that is not one of the 26.
    static node_tag node_tag_from_string(const QString& name);
};

Q_DECLARE_METATYPE(sidenav_tags::tag_compound)
