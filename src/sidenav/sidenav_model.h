// Side-navigation tree of the main window: the item model behind the tree view, its
// node types, tags and detached records (common/sidenav_tags.h), its badges, the
// drag-and-drop protocol of view keys and the snapshot of a views setup.
#pragma once

#include "common/camera/ident.h"
#include "common/sidenav_tags.h"
#include "settings/notify.h"
#include "settings/reader.h"

#include <QtCore/QHash>
#include <QtCore/QAbstractItemModel>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QPair>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QIcon>

#include <functional>
#include <memory>

class QMimeData;

namespace settings {
class manager;
}

// The tree: a fixed set of roots (screens, common views, private views, cameras,
// maps and plans, events; the PACS root on demand) and what the main window loads
// into them as record lists. Every node is in the tag index; camera nodes are also
// in the camera index, one list of nodes per camera. A QModelIndex carries its node
// as the internal pointer; every row has three columns.
//
// The loaders check a whole call before they change anything and throw
// std::invalid_argument with an English text; so do the removals and set_node_value.
// GUI thread only.
class sidenav_model : public QAbstractItemModel, public settings::reader, public sidenav_tags
{
    Q_OBJECT

public:
    // Roles served for every column, after Qt's own.
    enum roles : int {
        tag_role = Qt::UserRole, // tag_compound
        data_role,               // the node's data
        details_role,            // engineering text with extended debug on, else ""
        current_role,            // bool: the node is the current element
        notifications_role,      // record_notifications_info
        entry_key_role,          // storage::entry_key
    };

    // The drag payload: storage::entry_key::list_to_string of the keys, Latin-1.
    static constexpr const char* storage_keys_mime = "application/x-velunar-storage-keys";
    // Side of every node icon and badge icon.
    static constexpr int icon_side = 24;
    // Tint of node icons, and of their selected form.
    static constexpr const char* icon_color = "#a5a5a6";
    static constexpr const char* selected_icon_color = "white";

    // A badge of an element, held only through std::shared_ptr.
    class record_notification
    {
    public:
        enum kind_type : qint32 { counter = 0, icon_badge = 1 };

        virtual ~record_notification() = default;
        // Invalid until set: the fill of a counter, the tint of an icon badge.
        QColor color() const { return m_color; }
        virtual void set_color(const QColor& color);
        int kind() const { return m_kind; }

    protected:
        explicit record_notification(kind_type kind)
            : m_kind(kind)
        {
        }

        QColor m_color;

    private:
        qint32 m_kind;
    };

    // A number painted on the element.
    class record_counter : public record_notification
    {
    public:
        record_counter()
            : record_notification(counter)
        {
        }

        qint32 count = 0;
        QColor text_color; // invalid: the painter's default
    };

    // A small icon painted on the element, tinted to the badge colour.
    class record_icon : public record_notification
    {
    public:
        record_icon()
            : record_notification(icon_badge)
        {
        }

        // Stores the colour and tints the present icon with it.
        void set_color(const QColor& color) override;
        // Stores the icon tinted to the present colour at 24 x 24.
        void set_icon(const QIcon& icon);
        QIcon icon() const { return m_icon; }

    private:
        QIcon m_icon;
    };

    using notification_ptr = std::shared_ptr<record_notification>;
    // The badges of one element, in the order they were added.
    using record_notifications_info = QList<notification_ptr>;

    // An element of the tree; the model owns every node, a node owns its children.
    struct node {
        node() = default;
        ~node();
        node(const node&) = delete;
        node& operator=(const node&) = delete;

        tag_compound tag;
        QIcon icon;
        // The name as the tree shows and searches it: at most utils::max_name_chars
        // (a server's name of thousands of characters would hold the GUI thread in
        // every layout and search); a longer one is kept whole in `whole_name` (empty
        // otherwise) for the tooltip and for the records the tree is saved from.
        QString name;
        QString whole_name;
        node* parent = nullptr; // null for a root
        QList<node*> children;  // owned
        qint32 depth = 0;       // 0 for a root
        QVariant data;
        bool pinned = false; // fixed children that stay first in their parent
        record_notifications_info notifications;

        void set_name(const QString& text);
        QString full_name() const { return whole_name.isEmpty() ? name : whole_name; }

        // Tag, whole name, icon and data; with with_children the records of the whole
        // subtree.
        record to_record(bool with_children) const;
        // Position among the parent's children; -1 for a root (see row_of).
        int row_in_parent() const;
        // A deep copy whose children point to their copied parents; the copy has
        // the given parent. Badges are shared, not duplicated.
        node* deep_copy(node* copy_parent) const;
    };

    using tag_index = QMap<tag_compound, node*>;
    using camera_index = QMap<common::camera::ident, QList<node*>>;
    // (parent tag, child tag): whether a loader may put the child there.
    using parent_rule = std::function<bool(const tag_compound& parent, const tag_compound& child)>;
    // (name, data) of a node: false for the node sought.
    using node_predicate = std::function<bool(const QString& name, const QVariant& data)>;
    using named_data = QList<QPair<QString, QVariant>>;

    // Reads monitoring_hidden and extended_debug from the settings (null: the
    // program's manager) and subscribes to their changes. No signals are emitted.
    explicit sidenav_model(QObject* parent = nullptr, settings::manager* settings = nullptr);
    ~sidenav_model() override;

    // "sidenav_model::tag_compound" and "sidenav_model::record_notifications_info".
    static void register_meta_types();

    // Loading. Each call checks its records first and throws std::invalid_argument
    // ("Unsupported tag type %1", "Duplicate tag %1 found", "Unsupported parent
    // type: %1", "Unavailable parent tag %1 for %2") before any change.
    void add_alarm_monitors(const record_list& records);
    void add_camera_server(quint32 id, const QString& name);
    void add_cameras(const record_list& records, const tag_compound& parent);
    void add_common_views(const record_list& records, const tag_compound& parent);
    void add_private_views(const record_list& records, const tag_compound& parent);
    // append false puts the batch, in its own order, right after the pinned children.
    void add_maps_and_plans(const record_list& records, bool append, const tag_compound& parent);
    void add_reports(const record_list& records, const tag_compound& parent);
    void add_pacs_reports(const record_list& records, const tag_compound& parent);
    void add_guard_monitor(const record& element);
    // The PACS root 26:0 "СКУД", last among the roots; once.
    void ensure_pacs_root();
    // The common path of the loaders; an empty rule accepts every pair.
    void add_records(const record_list& records, const tag_compound& parent, bool append, const parent_rule& rule);

    // Badges. Tags outside the tree and positions outside the list are ignored.
    void add_notification(const tag_compound& tag, notification_ptr badge);
    int notification_count(const tag_compound& tag) const;
    void remove_notification(const tag_compound& tag, int position);
    // The callback changes the badge; true signals the change.
    void update_notification(const tag_compound& tag, int position,
                             const std::function<bool(notification_ptr& badge)>& callback);

    // Values.
    void set_tooltips_enabled(bool enabled);
    void set_current(const tag_compound& tag);
    tag_compound current() const { return m_current; }
    // set_node_value with the display role, allowed alone.
    void rename(const tag_compound& tag, const QString& name);
    // Roles 0 (name) and 1 (icon, tinted); throws std::invalid_argument ("Tag
    // unavailable", "Parameter is unchangeable", "Not a string", "Not an icon",
    // "Only display and decoration roles supported").
    void set_node_value(const tag_compound& tag, int role, const QVariant& value, const QList<int>& allowed_roles);
    // Gives the nodes of cameras that became available or unavailable their icon;
    // the same list twice does nothing the second time.
    void mark_unavailable_cameras(const common::camera::ident_list& unavailable);

    // Look-ups through the tag index.
    bool contains(const tag_compound& tag) const;
    // Invalid for a tag outside the tree or a column above 2.
    QModelIndex index_of(const tag_compound& tag, int column = 0) const;
    QModelIndex common_views_index() const;
    QModelIndex private_views_index() const;
    // The node of an index of this model; null for an invalid index.
    static node* node_of(const QModelIndex& index);
    // For each root in order, the nodes of the type depth first: the tag of the
    // first one the predicate returns false for; the null tag when none does.
    tag_compound find_tag(node_tag type, const node_predicate& predicate) const;
    named_data named_data_of_type(node_tag type) const;
    // The node itself when of that type, then its descendants, parents first.
    static QList<node*> collect_nodes(node* from, node_tag type);
    // The engineering text of a node ("Метка 4:7", "ID 5", ...); "" for most types.
    static QString debug_text(const node* n);

    // Records.
    // Below a server (9) or camera group (10): with structure its children with
    // their subtrees, else every camera below it without children. Empty for other
    // types; throws std::invalid_argument "Tag unavailable" for one outside the tree.
    record_list cameras_of(const tag_compound& tag, bool structure) const;
    static void append_child_records(record_list& out, const node* n);
    static record_list child_records(const node* n);
    // 0: common then private views, 1: common, 2: private; else none.
    record_list view_records(int scope) const;
    // The map groups and maps of the maps-and-plans root with their subtrees.
    record_list map_element_records() const;
    // Group picker: unless skip_main "В основную группу" with n's tag, then n's groups.
    static void append_group_tree(record& out, bool skip_main, const node* n);
    record_list view_group_records(int scope) const;
    record_list map_group_records() const;

    // Structure.
    // Moves (or copies) a view or map into the group at the row (-1: the end); the
    // resulting tag, the null tag when either tag is not in the tree.
    tag_compound move_or_copy_view(const tag_compound& view, const tag_compound& group, bool copy, int row);
    tag_compound move_view_to_group(const tag_compound& view, const tag_compound& group);
    tag_compound copy_to_group(const tag_compound& element, const tag_compound& group);
    // Removes the element's subtree, children last to first, and then the element
    // itself unless children_only; a root only loses its children. Throws
    // std::invalid_argument "Tag unavailable".
    void remove_node(const tag_compound& tag, bool children_only);
    // These throw std::invalid_argument "Tag is not a valid type: %1" for other types.
    void remove_alarm_monitor(const tag_compound& tag);
    void remove_alarm_monitors();
    void remove_camera_server(quint32 id);
    void clear_cameras();
    void remove_common_view_node(const tag_compound& tag);
    void remove_private_view_node(const tag_compound& tag);
    void remove_map_node(const tag_compound& tag);
    // The direct map groups and maps and/or the plans of the maps-and-plans root.
    void remove_maps_and_plans(bool maps, bool plans);

    // The snapshot of a views setup: begin_edit takes it (once), end_edit drops it
    // keeping the edited tree, restore_snapshot puts it back as a model reset.
    void begin_edit();
    void end_edit();
    bool has_changes() const;
    void restore_snapshot();
    bool editing() const { return m_snapshot.active; }

    // The tree's icons: the icon tinted grey (when tint) for the normal mode and
    // white for the selected one, both at 24 x 24.
    static QIcon make_icon(const QIcon& icon, bool tint);
    // make_icon(icon, true), kept by the icon's cache key for the rows that share it.
    QIcon tinted_icon(const QIcon& icon);
    static constexpr int max_tinted_icons = 64;
    // Child tag sets, data, icons (serialised) or names differ.
    static bool node_differs(const node* a, const node* b);
    static bool same_tree(const tag_index& a, const tag_index& b);

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;

public slots:
    void settings_updated(settings::notify kind) override;

private:
    struct snapshot {
        bool active = false;
        QList<node*> roots; // owned
        tag_index tags;
    };

    node* find(const tag_compound& tag) const;
    node* make_root(node_tag type, const QString& name, const QString& icon_path);
    node* make_pinned(node* parent, node_tag type, const QString& name, const QString& icon_path);
    // Row of a node among its parent's children, or among the roots.
    int row_of(const node* n) const;
    QModelIndex index_for(node* n, int column) const;
    void validate(const record_list& records, const tag_compound& parent, int depth, const parent_rule& rule) const;
    void insert_records(const record_list& records, const tag_compound& parent, bool append);
    // A node of the record and of its children below it, in the tag and camera look-ups;
    // not yet in `parent`'s children.
    node* make_subtree(const record& r, node* parent);
    // One data_role change over each run of the rows `n` holds, and theirs below.
    void announce_children(node* n);
    void forget(node* n);
    void rebind_roots();
    bool is_admin() const;
    void changed(node* n, int first_column, int last_column, const QVector<int>& roles);

    node* m_screens = nullptr;
    node* m_common_views = nullptr;
    node* m_private_views = nullptr;
    node* m_cameras = nullptr;
    node* m_maps_and_plans = nullptr;
    node* m_events = nullptr;
    node* m_pacs = nullptr;
    QList<node*> m_roots; // owned
    tag_index m_tags;
    camera_index m_camera_nodes;
    QHash<qint64, QIcon> m_tinted_icons;
    tag_compound m_current;
    settings::manager* m_settings;
    bool m_extended_debug = false;
    bool m_tooltips_enabled = true;
    snapshot m_snapshot;
    common::camera::ident_list m_unavailable;
};

Q_DECLARE_METATYPE(sidenav_model::record_notifications_info)
