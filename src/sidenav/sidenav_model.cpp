#include "sidenav/sidenav_model.h"

#include "api/client.h"
#include "api/user_info.h"
#include "core/utils/widgets.h"
#include "db/server.h"
#include "db/servers.h"
#include "settings/manager.h"
#include "storage/entry_key.h"
#include "storage/schema.h"

#include <QtCore/QBuffer>
#include <QtCore/QDataStream>
#include <QtCore/QDebug>
#include <QtCore/QMimeData>
#include <QtGui/QPixmap>

#include <algorithm>
#include <stdexcept>

static void init_sidenav_resources()
{
    Q_INIT_RESOURCE(sidenav);
}

namespace {

using node_tag = sidenav_model::node_tag;
using tag_compound = sidenav_model::tag_compound;

int type_number(const tag_compound& tag)
{
    return static_cast<int>(tag.type);
}

bool in(int type, std::initializer_list<int> types)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

[[noreturn]] void fail(const QString& message)
{
    throw std::invalid_argument(message.toUtf8().toStdString());
}

// A parent rule from the accepted parent and child types.
sidenav_model::parent_rule rule_of(std::initializer_list<int> parents, std::initializer_list<int> children)
{
    const QList<int> p(parents);
    const QList<int> c(children);
    return [p, c](const tag_compound& parent, const tag_compound& child) {
        return p.contains(type_number(parent)) && c.contains(type_number(child));
    };
}

QByteArray icon_bytes(const QIcon& icon)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << icon;
    return bytes;
}

QList<tag_compound> sorted_child_tags(const sidenav_model::node* n)
{
    QList<tag_compound> tags;
    for (const sidenav_model::node* c : n->children)
        tags.append(c->tag);
    std::sort(tags.begin(), tags.end());
    tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
    return tags;
}

QString ident_list_text(const common::camera::ident_list& cameras)
{
    QStringList parts;
    for (const common::camera::ident& c : cameras)
        parts.append(c.to_string());
    return QStringLiteral("(") + parts.join(QStringLiteral(", ")) + QStringLiteral(")");
}

void index_subtree(sidenav_model::tag_index& tags, sidenav_model::node* n)
{
    tags.insert(n->tag, n);
    for (sidenav_model::node* c : n->children)
        index_subtree(tags, c);
}

void fill_group_tree(sidenav_model::record& out, const sidenav_model::record_list& input, int level)
{
    bool first = true;
    for (const sidenav_model::record& c : input) {
        if (!c.tag.is_group())
            continue;
        if (level > 0 && first)
            out.children.append(
                sidenav_model::record{out.tag, QStringLiteral("В эту группу"), QIcon(), QVariant(), {}});
        first = false;
        sidenav_model::record copy{c.tag, c.name, c.icon, c.data, {}};
        fill_group_tree(copy, c.children, level + 1);
        out.children.append(copy);
    }
}

} // namespace

// --- badges ---

void sidenav_model::record_notification::set_color(const QColor& color)
{
    m_color = color;
}

void sidenav_model::record_icon::set_color(const QColor& color)
{
    m_color = color;
    if (!m_icon.isNull())
        m_icon = utils::tint_icon(m_icon, m_color, QSize(icon_side, icon_side));
}

void sidenav_model::record_icon::set_icon(const QIcon& icon)
{
    m_icon = utils::tint_icon(icon, m_color, QSize(icon_side, icon_side));
}

// --- nodes ---

sidenav_model::node::~node()
{
    qDeleteAll(children);
}

sidenav_model::record sidenav_model::node::to_record(bool with_children) const
{
    record out{tag, name, icon, data, {}};
    if (with_children) {
        for (const node* c : children)
            out.children.append(c->to_record(true));
    }
    return out;
}

int sidenav_model::node::row_in_parent() const
{
    return parent ? parent->children.indexOf(const_cast<node*>(this)) : -1;
}

sidenav_model::node* sidenav_model::node::deep_copy(node* copy_parent) const
{
    auto* copy = new node;
    copy->tag = tag;
    copy->icon = icon;
    copy->name = name;
    copy->parent = copy_parent;
    copy->depth = depth;
    copy->data = data;
    copy->pinned = pinned;
    copy->notifications = notifications;
    for (const node* c : children)
        copy->children.append(c->deep_copy(copy));
    return copy;
}

// --- construction ---

sidenav_model::sidenav_model(QObject* parent, settings::manager* settings)
    : QAbstractItemModel(parent)
    , m_settings(settings ? settings : settings::manager::instance())
{
    init_sidenav_resources();
    register_meta_types();
    m_settings->subscribe(this);
    const bool monitoring_hidden = m_settings->app_settings().monitoring_hidden;
    m_extended_debug = m_settings->debug_settings().extended_debug;

    m_screens = make_root(node_tag::screens, QStringLiteral("Экраны"), QStringLiteral(":svg/sidenav/screens.svg"));
    m_common_views = make_root(node_tag::common_views, QStringLiteral("Общие виды"),
                               QStringLiteral(":svg/sidenav/common_views.svg"));
    m_private_views = make_root(node_tag::private_views, QStringLiteral("Частные виды"),
                                QStringLiteral(":svg/sidenav/private_views.svg"));
    m_cameras = make_root(node_tag::cameras, QStringLiteral("Камеры"), QStringLiteral(":svg/sidenav/cameras.svg"));
    m_maps_and_plans = make_root(node_tag::maps_and_plans, QStringLiteral("Карты и Планы"),
                                 QStringLiteral(":svg/sidenav/floor_plan.svg"));
    m_events = make_root(node_tag::events, QStringLiteral("События"), QStringLiteral(":svg/sidenav/events.svg"));

    if (!monitoring_hidden) {
        make_pinned(m_screens, node_tag::monitoring, QStringLiteral("Мониторинг"),
                    QStringLiteral(":svg/sidenav/screens.svg"));
    }
    make_pinned(m_maps_and_plans, node_tag::quick_player_widget, QStringLiteral("Открытие камеры"),
                QStringLiteral(":svg/sidenav/camera_geo.svg"));
    make_pinned(m_events, node_tag::journal, QStringLiteral("Журнал"), QStringLiteral(":svg/sidenav/journal.svg"));
}

sidenav_model::~sidenav_model()
{
    qDeleteAll(m_roots);
    qDeleteAll(m_snapshot.roots);
}

void sidenav_model::register_meta_types()
{
    qRegisterMetaType<tag_compound>("sidenav_model::tag_compound");
    qRegisterMetaType<record_notifications_info>("sidenav_model::record_notifications_info");
}

sidenav_model::node* sidenav_model::make_root(node_tag type, const QString& name, const QString& icon_path)
{
    auto* n = new node;
    n->tag = tag_compound(type, 0);
    n->name = name;
    n->icon = make_icon(QIcon(icon_path), true);
    m_roots.append(n);
    m_tags.insert(n->tag, n);
    return n;
}

sidenav_model::node* sidenav_model::make_pinned(node* parent, node_tag type, const QString& name,
                                                const QString& icon_path)
{
    auto* n = new node;
    n->tag = tag_compound(type, 0);
    n->name = name;
    n->icon = make_icon(QIcon(icon_path), true);
    n->parent = parent;
    n->depth = parent->depth + 1;
    n->pinned = true;
    parent->children.append(n);
    m_tags.insert(n->tag, n);
    return n;
}

QIcon sidenav_model::make_icon(const QIcon& icon, bool tint)
{
    const QSize size(icon_side, icon_side);
    const QIcon base = tint ? utils::tint_icon(icon, QColor(QLatin1String(icon_color)), size) : icon;
    const QPixmap normal = base.pixmap(size);
    if (normal.isNull())
        return QIcon();
    const QPixmap selected = utils::tint_icon(base, QColor(QLatin1String(selected_icon_color)), size).pixmap(size);
    QIcon out;
    out.addPixmap(normal, QIcon::Normal, QIcon::Off);
    out.addPixmap(selected, QIcon::Selected, QIcon::Off);
    return out;
}

// --- loading ---

void sidenav_model::validate(const record_list& records, const tag_compound& parent, int depth,
                             const parent_rule& rule) const
{
    for (const record& r : records) {
        if (rule && !rule(parent, r.tag))
            fail(QStringLiteral("Unsupported parent type: %1").arg(static_cast<quint32>(parent.type)));
        if (m_tags.contains(r.tag))
            fail(QStringLiteral("Duplicate tag %1 found").arg(r.tag.to_string()));
        if (depth == 0 && !m_tags.contains(parent))
            fail(QStringLiteral("Unavailable parent tag %1 for %2").arg(parent.to_string(), r.tag.to_string()));
        validate(r.children, r.tag, depth + 1, rule);
    }
}

void sidenav_model::add_records(const record_list& records, const tag_compound& parent, bool append,
                                const parent_rule& rule)
{
    validate(records, parent, 0, rule);
    insert_records(records, parent, append);
}

void sidenav_model::insert_records(const record_list& records, const tag_compound& parent, bool append)
{
    int inserted = 0;
    for (const record& r : records) {
        node* p = find(parent);
        if (!p) {
            qWarning() << "Tag not found:" << parent.to_string();
            continue;
        }
        int row = p->children.size();
        if (!append) {
            int pinned = 0;
            while (pinned < p->children.size() && p->children.at(pinned)->pinned)
                ++pinned;
            row = std::min(pinned + inserted, int(p->children.size()));
        }
        beginInsertRows(index_for(p, 0), row, row);
        auto* n = new node;
        n->tag = r.tag;
        n->icon = make_icon(r.icon, true);
        n->name = r.name;
        n->data = r.data;
        n->parent = p;
        n->depth = p->depth + 1;
        p->children.insert(row, n);
        m_tags.insert(n->tag, n);
        if (n->tag.type == node_tag::cameras_element && n->data.canConvert<common::camera::ident>()) {
            QList<node*>& listed = m_camera_nodes[n->data.value<common::camera::ident>()];
            if (!listed.contains(n))
                listed.append(n);
        }
        endInsertRows();
        // Views and delegates read the data of a new row at once.
        const QModelIndex added = index_for(n, 0);
        emit dataChanged(added, added, {data_role});
        ++inserted;
        insert_records(r.children, r.tag, append);
    }
}

void sidenav_model::add_alarm_monitors(const record_list& records)
{
    for (const record& r : records) {
        if (r.tag.type != node_tag::alarm_monitor)
            fail(QStringLiteral("Unsupported tag type %1").arg(r.tag.to_string()));
        if (m_tags.contains(r.tag))
            fail(QStringLiteral("Duplicate tag %1 found").arg(r.tag.to_string()));
    }
    for (const record& r : records) {
        const int row = m_screens->children.size();
        beginInsertRows(index_for(m_screens, 0), row, row);
        auto* n = new node;
        n->tag = r.tag;
        n->name = r.name;
        n->icon = make_icon(r.icon.isNull() ? QIcon(QStringLiteral(":svg/sidenav/alarm_monitor.svg")) : r.icon, true);
        n->parent = m_screens;
        n->depth = m_screens->depth + 1;
        m_screens->children.append(n);
        m_tags.insert(n->tag, n);
        endInsertRows();
    }
}

void sidenav_model::add_camera_server(quint32 id, const QString& name)
{
    const record server{tag_compound(node_tag::cameras_server, id), name,
                        QIcon(QStringLiteral(":svg/sidenav/video_settings.svg")), QVariant(), {}};
    add_records({server}, tag_compound(node_tag::cameras, 0), true, parent_rule());
}

void sidenav_model::add_cameras(const record_list& records, const tag_compound& parent)
{
    add_records(records, parent, true, rule_of({9, 10}, {10, 11}));
}

void sidenav_model::add_common_views(const record_list& records, const tag_compound& parent)
{
    add_records(records, parent, true, rule_of({2, 3}, {3, 4}));
}

void sidenav_model::add_private_views(const record_list& records, const tag_compound& parent)
{
    add_records(records, parent, true, rule_of({5, 6}, {6, 7}));
}

void sidenav_model::add_maps_and_plans(const record_list& records, bool append, const tag_compound& parent)
{
    add_records(records, parent, append, rule_of({19, 20}, {20, 21, 22}));
}

void sidenav_model::add_reports(const record_list& records, const tag_compound& parent)
{
    add_records(records, parent, true, rule_of({12, 15}, {14, 15}));
}

void sidenav_model::add_pacs_reports(const record_list& records, const tag_compound& parent)
{
    add_records(records, parent, true, rule_of({26, 15}, {14, 15}));
}

void sidenav_model::add_guard_monitor(const record& element)
{
    if (element.tag.type != node_tag::guard_monitor)
        fail(QStringLiteral("Unsupported tag type %1").arg(element.tag.to_string()));
    if (m_tags.contains(element.tag))
        fail(QStringLiteral("Duplicate tag %1 found").arg(element.tag.to_string()));
    const int row = m_screens->children.size();
    beginInsertRows(index_for(m_screens, 0), row, row);
    auto* n = new node;
    n->tag = element.tag;
    n->name = element.name;
    n->data = element.data;
    n->icon = make_icon(element.icon.isNull() ? QIcon(QStringLiteral(":svg/sidenav/zone.svg")) : element.icon, true);
    n->parent = m_screens;
    n->depth = m_screens->depth + 1;
    m_screens->children.append(n);
    m_tags.insert(n->tag, n);
    endInsertRows();
}

void sidenav_model::ensure_pacs_root()
{
    if (m_pacs)
        return;
    const int row = m_roots.size();
    beginInsertRows(QModelIndex(), row, row);
    auto* n = new node;
    n->tag = tag_compound(node_tag::pacs, 0);
    n->name = QStringLiteral("СКУД");
    n->icon = make_icon(QIcon(QStringLiteral(":svg/sidenav/key.svg")), true);
    m_roots.append(n);
    m_tags.insert(n->tag, n);
    m_pacs = n;
    endInsertRows();
}

// --- badges ---

void sidenav_model::add_notification(const tag_compound& tag, notification_ptr badge)
{
    node* n = find(tag);
    if (!n)
        return;
    n->notifications.append(std::move(badge));
    changed(n, 0, 1, {notifications_role});
}

int sidenav_model::notification_count(const tag_compound& tag) const
{
    const node* n = find(tag);
    return n ? n->notifications.size() : 0;
}

void sidenav_model::remove_notification(const tag_compound& tag, int position)
{
    node* n = find(tag);
    if (!n || position < 0 || position >= n->notifications.size())
        return;
    n->notifications.removeAt(position);
    changed(n, 0, 1, {notifications_role});
}

void sidenav_model::update_notification(const tag_compound& tag, int position,
                                        const std::function<bool(notification_ptr& badge)>& callback)
{
    node* n = find(tag);
    if (!callback || !n || position < 0 || position >= n->notifications.size())
        return;
    if (callback(n->notifications[position]))
        changed(n, 0, 1, {notifications_role});
}

// --- values ---

void sidenav_model::set_tooltips_enabled(bool enabled)
{
    m_tooltips_enabled = enabled;
}

void sidenav_model::set_current(const tag_compound& tag)
{
    if (tag == m_current)
        return;
    if (node* old = find(m_current))
        changed(old, 0, 2, {Qt::DisplayRole, current_role});
    m_current = tag;
    if (node* now = find(m_current))
        changed(now, 0, 2, {Qt::DisplayRole, current_role});
}

void sidenav_model::rename(const tag_compound& tag, const QString& name)
{
    set_node_value(tag, Qt::DisplayRole, name, {Qt::DisplayRole});
}

void sidenav_model::set_node_value(const tag_compound& tag, int role, const QVariant& value,
                                   const QList<int>& allowed_roles)
{
    node* n = find(tag);
    if (!n)
        fail(QStringLiteral("Tag unavailable"));
    if (!allowed_roles.contains(role))
        fail(QStringLiteral("Parameter is unchangeable"));
    if (role == Qt::DisplayRole) {
        if (!value.canConvert<QString>())
            fail(QStringLiteral("Not a string"));
        n->name = value.toString();
        changed(n, 0, 0, {Qt::DisplayRole});
    } else if (role == Qt::DecorationRole) {
        if (!value.canConvert<QIcon>())
            fail(QStringLiteral("Not an icon"));
        const QIcon icon = value.value<QIcon>();
        n->icon = icon.isNull() ? icon : make_icon(icon, true);
        changed(n, 0, 0, {Qt::DecorationRole});
    } else {
        fail(QStringLiteral("Only display and decoration roles supported"));
    }
}

void sidenav_model::mark_unavailable_cameras(const common::camera::ident_list& unavailable)
{
    if (unavailable == m_unavailable)
        return;
    const common::camera::ident_list available_now = common::camera::difference(m_unavailable, unavailable);
    const common::camera::ident_list unavailable_now = common::camera::difference(unavailable, m_unavailable);
    qDebug().nospace().noquote() << "mark_unavailable_cameras" << ":\n  Now available: "
                                 << ident_list_text(available_now) << "\n  Now unavailable: "
                                 << ident_list_text(unavailable_now);
    const auto apply = [this](const common::camera::ident_list& cameras, const QString& icon_path) {
        if (cameras.isEmpty())
            return;
        const QIcon icon = make_icon(QIcon(icon_path), true);
        for (const common::camera::ident& camera : cameras) {
            const auto found = m_camera_nodes.constFind(camera);
            if (found == m_camera_nodes.constEnd())
                continue;
            for (node* n : found.value()) {
                n->icon = icon;
                changed(n, 0, 0, {Qt::DecorationRole});
            }
        }
    };
    apply(available_now, QStringLiteral(":svg/sidenav/cameras.svg"));
    apply(unavailable_now, QStringLiteral(":svg/unavailable_camera.svg"));
    m_unavailable = unavailable;
}

// --- look-ups ---

sidenav_model::node* sidenav_model::find(const tag_compound& tag) const
{
    return m_tags.value(tag, nullptr);
}

bool sidenav_model::contains(const tag_compound& tag) const
{
    return m_tags.contains(tag);
}

int sidenav_model::row_of(const node* n) const
{
    return n->parent ? n->parent->children.indexOf(const_cast<node*>(n)) : m_roots.indexOf(const_cast<node*>(n));
}

QModelIndex sidenav_model::index_for(node* n, int column) const
{
    if (!n)
        return QModelIndex();
    const int row = row_of(n);
    return row < 0 ? QModelIndex() : createIndex(row, column, n);
}

QModelIndex sidenav_model::index_of(const tag_compound& tag, int column) const
{
    if (column < 0 || column > 2)
        return QModelIndex();
    return index_for(find(tag), column);
}

QModelIndex sidenav_model::common_views_index() const
{
    return index_of(tag_compound(node_tag::common_views, 0), 0);
}

QModelIndex sidenav_model::private_views_index() const
{
    return index_of(tag_compound(node_tag::private_views, 0), 0);
}

sidenav_model::node* sidenav_model::node_of(const QModelIndex& index)
{
    return index.isValid() ? static_cast<node*>(index.internalPointer()) : nullptr;
}

QList<sidenav_model::node*> sidenav_model::collect_nodes(node* from, node_tag type)
{
    QList<node*> out;
    if (!from)
        return out;
    if (from->tag.type == type)
        out.append(from);
    for (node* c : from->children)
        out.append(collect_nodes(c, type));
    return out;
}

sidenav_model::tag_compound sidenav_model::find_tag(node_tag type, const node_predicate& predicate) const
{
    if (!predicate)
        return tag_compound();
    for (node* root : m_roots) {
        for (const node* n : collect_nodes(root, type)) {
            if (!predicate(n->name, n->data))
                return n->tag;
        }
    }
    return tag_compound();
}

sidenav_model::named_data sidenav_model::named_data_of_type(node_tag type) const
{
    named_data out;
    for (node* root : m_roots) {
        for (const node* n : collect_nodes(root, type))
            out.append(qMakePair(n->name, n->data));
    }
    return out;
}

QString sidenav_model::debug_text(const node* n)
{
    if (!n)
        return QString();
    const int type = type_number(n->tag);
    if (in(type, {3, 4, 6, 7, 20, 21}))
        return QStringLiteral("Метка %1").arg(n->tag.to_string());
    switch (type) {
    case 11:
        return QStringLiteral("ID %1").arg(n->data.value<common::camera::ident>().id);
    case 18: {
        const QString server = n->data.toString();
        return QStringLiteral("На %1").arg(server.isEmpty() ? QStringLiteral("основном") : server);
    }
    case 22: {
        const common::schema plan = n->data.value<common::schema>();
        return QStringLiteral("ID %1 на %2")
            .arg(plan.id)
            .arg(plan.server.isEmpty() ? QStringLiteral("основном") : plan.server);
    }
    default:
        return QString();
    }
}

// --- records ---

sidenav_model::record_list sidenav_model::cameras_of(const tag_compound& tag, bool structure) const
{
    if (tag.type != node_tag::cameras_dir && tag.type != node_tag::cameras_server)
        return {};
    node* n = find(tag);
    if (!n)
        fail(QStringLiteral("Tag unavailable"));
    if (structure)
        return child_records(n);
    record_list out;
    for (const node* camera : collect_nodes(n, node_tag::cameras_element))
        out.append(camera->to_record(false));
    return out;
}

void sidenav_model::append_child_records(record_list& out, const node* n)
{
    if (!n)
        return;
    for (const node* c : n->children)
        out.append(c->to_record(true));
}

sidenav_model::record_list sidenav_model::child_records(const node* n)
{
    record_list out;
    append_child_records(out, n);
    return out;
}

sidenav_model::record_list sidenav_model::view_records(int scope) const
{
    record_list out;
    if (scope == 0 || scope == 1)
        append_child_records(out, m_common_views);
    if (scope == 0 || scope == 2)
        append_child_records(out, m_private_views);
    return out;
}

sidenav_model::record_list sidenav_model::map_element_records() const
{
    record_list out;
    for (const record& r : child_records(m_maps_and_plans)) {
        if (r.tag.type == node_tag::maps_and_plans_dir || r.tag.type == node_tag::maps_and_plans_map)
            out.append(r);
    }
    return out;
}

void sidenav_model::append_group_tree(record& out, bool skip_main, const node* n)
{
    if (!n)
        return;
    if (!skip_main)
        out.children.append(record{n->tag, QStringLiteral("В основную группу"), QIcon(), QVariant(), {}});
    fill_group_tree(out, child_records(n), 0);
}

sidenav_model::record_list sidenav_model::view_group_records(int scope) const
{
    record_list out;
    if (scope == 0 || scope == 1) {
        record common{tag_compound(node_tag::common_views, 0), QStringLiteral("Общие виды"), QIcon(), QVariant(), {}};
        append_group_tree(common, false, m_common_views);
        out.append(common);
    }
    if (scope == 0 || scope == 2) {
        record priv{tag_compound(node_tag::private_views, 0), QStringLiteral("Частные виды"), QIcon(), QVariant(), {}};
        append_group_tree(priv, false, m_private_views);
        out.append(priv);
    }
    return out;
}

sidenav_model::record_list sidenav_model::map_group_records() const
{
    record top{tag_compound(node_tag::maps_and_plans, 0), QString(), QIcon(), QVariant(), {}};
    append_group_tree(top, false, m_maps_and_plans);
    return top.children;
}

// --- structure ---

sidenav_model::tag_compound sidenav_model::move_or_copy_view(const tag_compound& view, const tag_compound& group,
                                                             bool copy, int row)
{
    node* g = find(group);
    if (!g) {
        qWarning() << "Group tag not found:" << group.to_string();
        return tag_compound();
    }
    node* v = find(view);
    if (!v) {
        qWarning() << "View tag not found:" << view.to_string();
        return tag_compound();
    }
    // A node never goes into its own subtree.
    for (const node* up = g; up; up = up->parent) {
        if (up == v) {
            qWarning() << "Group" << group.to_string() << "lies inside" << view.to_string();
            return tag_compound();
        }
    }

    tag_compound result = v->tag;
    if (copy) {
        node_tag type = node_tag::common_views_element;
        if (v->tag.type == node_tag::maps_and_plans_map)
            type = node_tag::maps_and_plans_map;
        else if (in(type_number(g->tag), {5, 6, 7}))
            type = node_tag::private_views_element;
        result = tag_compound::make_random(type);
    } else {
        node* old_parent = v->parent;
        const int old = row_of(v);
        if (old_parent == g) {
            if (row == old || row == old + 1)
                return v->tag;
            if (old < row)
                --row;
        }
        beginRemoveRows(index_for(old_parent, 0), old, old);
        if (old_parent)
            old_parent->children.removeAt(old);
        else
            m_roots.removeAt(old);
        endRemoveRows();
    }

    const int position = row < 0 ? g->children.size() : std::min(row, int(g->children.size()));
    beginInsertRows(index_for(g, 0), position, position);
    node* placed = v;
    if (copy) {
        placed = new node;
        placed->tag = result;
        placed->icon = v->icon;
        placed->name = QStringLiteral("Копия ") + v->name;
        placed->data = v->data;
        m_tags.insert(placed->tag, placed);
    }
    placed->parent = g;
    placed->depth = g->depth + 1;
    g->children.insert(position, placed);
    endInsertRows();
    if (copy) {
        const QModelIndex added = index_for(placed, 0);
        emit dataChanged(added, added, {data_role});
    }
    return result;
}

sidenav_model::tag_compound sidenav_model::move_view_to_group(const tag_compound& view, const tag_compound& group)
{
    return move_or_copy_view(view, group, false, -1);
}

sidenav_model::tag_compound sidenav_model::copy_to_group(const tag_compound& element, const tag_compound& group)
{
    return move_or_copy_view(element, group, true, -1);
}

void sidenav_model::forget(node* n)
{
    if (m_tags.value(n->tag, nullptr) == n)
        m_tags.remove(n->tag);
    if (n->tag.type == node_tag::cameras_element && n->data.canConvert<common::camera::ident>()) {
        const common::camera::ident camera = n->data.value<common::camera::ident>();
        auto found = m_camera_nodes.find(camera);
        if (found != m_camera_nodes.end()) {
            found.value().removeAll(n);
            if (found.value().isEmpty())
                m_camera_nodes.erase(found);
        }
    }
}

void sidenav_model::remove_node(const tag_compound& tag, bool children_only)
{
    if (!m_tags.contains(tag))
        fail(QStringLiteral("Tag unavailable"));
    node* n = m_tags.value(tag);
    if (!n) {
        qWarning() << "Tag not found:" << tag.to_string();
        return;
    }
    const std::function<void(node*)> remove_children = [&](node* parent) {
        while (!parent->children.isEmpty()) {
            node* c = parent->children.last();
            remove_children(c);
            const int row = parent->children.size() - 1;
            beginRemoveRows(index_for(parent, 0), row, row);
            forget(c);
            parent->children.removeLast();
            delete c;
            endRemoveRows();
        }
    };
    remove_children(n);
    if (children_only)
        return;
    if (!n->parent) {
        // The roots live as long as the model: only their content goes.
        qWarning() << "Root stays:" << tag.to_string();
        return;
    }
    const int row = row_of(n);
    beginRemoveRows(index_for(n->parent, 0), row, row);
    n->parent->children.removeAt(row);
    forget(n);
    delete n;
    endRemoveRows();
}

void sidenav_model::remove_alarm_monitor(const tag_compound& tag)
{
    if (tag.type != node_tag::alarm_monitor)
        fail(QStringLiteral("Tag is not a valid type: %1").arg(type_number(tag)));
    remove_node(tag, false);
}

void sidenav_model::remove_alarm_monitors()
{
    if (!m_screens)
        return;
    QList<tag_compound> tags;
    for (const node* c : m_screens->children) {
        if (c->tag.type == node_tag::alarm_monitor)
            tags.append(c->tag);
    }
    for (const tag_compound& t : tags)
        remove_node(t, false);
}

void sidenav_model::remove_camera_server(quint32 id)
{
    remove_node(tag_compound(node_tag::cameras_server, id), false);
}

void sidenav_model::clear_cameras()
{
    remove_node(tag_compound(node_tag::cameras, 0), true);
}

void sidenav_model::remove_common_view_node(const tag_compound& tag)
{
    switch (type_number(tag)) {
    case 2:
        remove_node(tag, true);
        break;
    case 3:
    case 4:
        remove_node(tag, false);
        break;
    default:
        fail(QStringLiteral("Tag is not a valid type: %1").arg(type_number(tag)));
    }
}

void sidenav_model::remove_private_view_node(const tag_compound& tag)
{
    switch (type_number(tag)) {
    case 5:
        remove_node(tag, true);
        break;
    case 6:
    case 7:
        remove_node(tag, false);
        break;
    default:
        fail(QStringLiteral("Tag is not a valid type: %1").arg(type_number(tag)));
    }
}

void sidenav_model::remove_map_node(const tag_compound& tag)
{
    switch (type_number(tag)) {
    case 19:
        remove_maps_and_plans(true, true);
        break;
    case 20:
    case 21:
        remove_node(tag, false);
        break;
    default:
        fail(QStringLiteral("Tag is not a valid type: %1").arg(type_number(tag)));
    }
}

void sidenav_model::remove_maps_and_plans(bool maps, bool plans)
{
    const node* root = find(tag_compound(node_tag::maps_and_plans, 0));
    if (!root)
        return;
    QList<tag_compound> tags;
    if (maps) {
        for (const node* c : root->children) {
            if (c->tag.type == node_tag::maps_and_plans_dir || c->tag.type == node_tag::maps_and_plans_map)
                tags.append(c->tag);
        }
    }
    if (plans) {
        for (const node* c : root->children) {
            if (c->tag.type == node_tag::maps_and_plans_plan)
                tags.append(c->tag);
        }
    }
    for (const tag_compound& t : tags)
        remove_node(t, false);
}

// --- snapshot ---

void sidenav_model::begin_edit()
{
    if (m_snapshot.active)
        return;
    m_snapshot.active = true;
    for (const node* root : m_roots) {
        node* copy = root->deep_copy(nullptr);
        m_snapshot.roots.append(copy);
        index_subtree(m_snapshot.tags, copy);
    }
}

void sidenav_model::end_edit()
{
    if (!m_snapshot.active)
        return;
    qDeleteAll(m_snapshot.roots);
    m_snapshot.roots.clear();
    m_snapshot.tags.clear();
    m_snapshot.active = false;
}

bool sidenav_model::has_changes() const
{
    return m_snapshot.active && !same_tree(m_tags, m_snapshot.tags);
}

void sidenav_model::restore_snapshot()
{
    if (!m_snapshot.active)
        return;
    beginResetModel();
    qDeleteAll(m_roots);
    m_roots = m_snapshot.roots;
    m_snapshot.roots.clear();
    m_tags.clear();
    for (node* root : m_roots)
        index_subtree(m_tags, root);
    m_camera_nodes.clear();
    for (node* root : m_roots) {
        for (node* camera : collect_nodes(root, node_tag::cameras_element)) {
            if (!camera->data.canConvert<common::camera::ident>())
                continue;
            QList<node*>& listed = m_camera_nodes[camera->data.value<common::camera::ident>()];
            if (!listed.contains(camera))
                listed.append(camera);
        }
    }
    m_snapshot.tags.clear();
    m_snapshot.active = false;
    // Every root pointer, the PACS root's included, names a node of the restored
    // tree, or nothing when the snapshot has no such root.
    rebind_roots();
    endResetModel();
}

void sidenav_model::rebind_roots()
{
    // By tag in the index, never by position: the PACS root may be there or not.
    const auto root = [this](node_tag type) { return find(tag_compound(type, 0)); };
    m_screens = root(node_tag::screens);
    m_common_views = root(node_tag::common_views);
    m_private_views = root(node_tag::private_views);
    m_cameras = root(node_tag::cameras);
    m_maps_and_plans = root(node_tag::maps_and_plans);
    m_events = root(node_tag::events);
    m_pacs = root(node_tag::pacs);
}

bool sidenav_model::node_differs(const node* a, const node* b)
{
    if (!a || !b)
        return a != b;
    if (sorted_child_tags(a) != sorted_child_tags(b))
        return true;
    if (a->data != b->data)
        return true;
    if (icon_bytes(a->icon) != icon_bytes(b->icon))
        return true;
    return a->name != b->name;
}

bool sidenav_model::same_tree(const tag_index& a, const tag_index& b)
{
    if (a.size() != b.size())
        return false;
    for (auto i = a.constBegin(), j = b.constBegin(); i != a.constEnd(); ++i, ++j) {
        if (i.key() != j.key())
            return false;
    }
    for (auto i = a.constBegin(), j = b.constBegin(); i != a.constEnd(); ++i, ++j) {
        if (node_differs(i.value(), j.value()))
            return false;
    }
    return true;
}

// --- item model ---

QModelIndex sidenav_model::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column > 2)
        return QModelIndex();
    if (!parent.isValid())
        return row < m_roots.size() ? createIndex(row, column, m_roots.at(row)) : QModelIndex();
    const node* p = node_of(parent);
    if (!p || row >= p->children.size())
        return QModelIndex();
    return createIndex(row, column, p->children.at(row));
}

QModelIndex sidenav_model::parent(const QModelIndex& child) const
{
    const node* n = node_of(child);
    if (!n || !n->parent)
        return QModelIndex();
    return index_for(n->parent, child.column());
}

int sidenav_model::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return m_roots.size();
    const node* p = node_of(parent);
    return p ? p->children.size() : 0;
}

int sidenav_model::columnCount(const QModelIndex&) const
{
    return 3;
}

QVariant sidenav_model::data(const QModelIndex& index, int role) const
{
    const node* n = node_of(index);
    if (!n)
        return QVariant();
    switch (role) {
    case tag_role:
        return QVariant::fromValue(n->tag);
    case data_role:
        return n->data;
    case details_role:
        return m_extended_debug ? debug_text(n) : QString();
    case current_role:
        return n->tag == m_current;
    case notifications_role:
        return QVariant::fromValue(n->notifications);
    case entry_key_role: {
        storage::entry_key key;
        switch (type_number(n->tag)) {
        case 4:
            key = storage::entry_key(QString(), storage::common_view, n->tag.id);
            break;
        case 7:
            key = storage::entry_key(QString(), storage::private_view, n->tag.id);
            break;
        case 11: {
            const common::camera::ident camera = n->data.value<common::camera::ident>();
            key = storage::entry_key(camera.server, storage::camera, camera.id);
            break;
        }
        case 18:
            key = storage::entry_key(n->data.toString(), storage::zone_control, 0);
            break;
        case 21:
            key = storage::entry_key(QString(), storage::map, n->tag.id);
            break;
        case 22:
            key = storage::entry_key(QString(), storage::plan,
                                     static_cast<quint64>(n->data.value<common::schema>().id));
            break;
        case 24:
            key = storage::entry_key(QString(), storage::quick_player, 0);
            break;
        default:
            break;
        }
        return QVariant::fromValue(key);
    }
    default:
        break;
    }
    if (index.column() != 0)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return n->name;
    case Qt::DecorationRole:
        return n->icon;
    case Qt::ToolTipRole: {
        if (!m_tooltips_enabled)
            return QVariant();
        if (m_extended_debug && n->depth != 0) {
            const QString details = debug_text(n);
            if (!details.isEmpty())
                return QStringLiteral("%1\n\nСведения: %2").arg(n->name, details);
        }
        return n->name;
    }
    default:
        return QVariant();
    }
}

bool sidenav_model::setData(const QModelIndex& index, const QVariant& value, int role)
{
    node* n = node_of(index);
    if (!n || index.column() != 0)
        return false;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        n->name = value.toString();
        break;
    case Qt::DecorationRole:
        n->icon = value.value<QIcon>();
        break;
    case data_role:
        n->data = value;
        break;
    default:
        return false;
    }
    emit dataChanged(index, index, {role});
    return true;
}

Qt::ItemFlags sidenav_model::flags(const QModelIndex& index) const
{
    const node* n = node_of(index);
    if (!n)
        return Qt::NoItemFlags;
    const int t = type_number(n->tag);
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (in(t, {1, 3, 4, 6, 7, 11, 20, 21}))
        f |= Qt::ItemIsEditable;
    if (in(t, {3, 4, 6, 7, 11, 18, 21, 22, 24}) && ((t != 3 && t != 4) || is_admin()))
        f |= Qt::ItemIsDragEnabled;
    if (in(t, {2, 3, 5, 6}) && (t != 3 || is_admin()))
        f |= Qt::ItemIsDropEnabled;
    if (!in(t, {1, 4, 7, 11, 13, 14, 18, 21, 22, 23, 24}))
        f &= ~Qt::ItemFlags(Qt::ItemIsSelectable);
    return f;
}

bool sidenav_model::is_admin() const
{
    const db::server* main = db::servers::instance()->find(QString());
    return main && main->api() && main->api()->getUserInfo().account_admin;
}

QStringList sidenav_model::mimeTypes() const
{
    return {QString::fromLatin1(storage_keys_mime)};
}

QMimeData* sidenav_model::mimeData(const QModelIndexList& indexes) const
{
    if (indexes.isEmpty())
        return nullptr;
    QList<storage::entry_key> keys;
    for (const QModelIndex& i : indexes) {
        const QVariant key = data(i, entry_key_role);
        keys.append(key.canConvert<storage::entry_key>() ? key.value<storage::entry_key>() : storage::entry_key());
    }
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(storage_keys_mime), storage::entry_key::list_to_string(keys).toLatin1());
    return mime;
}

bool sidenav_model::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex& parent) const
{
    if (!data || !data->hasFormat(QString::fromLatin1(storage_keys_mime)) || !parent.isValid())
        return false;
    const node* target = node_of(parent);
    if (!target)
        return false;
    const QList<storage::entry_key> keys =
        storage::entry_key::list_from_string(QString::fromLatin1(data->data(QString::fromLatin1(storage_keys_mime))));
    if (keys.isEmpty())
        return false;
    const int type = keys.first().type;
    if (type != storage::common_view && type != storage::private_view)
        return false;
    const int target_type = type_number(target->tag);
    return (target_type != 2 && target_type != 3) || is_admin();
}

bool sidenav_model::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                 const QModelIndex& parent)
{
    if (action == Qt::IgnoreAction)
        return true;
    if (!data || !data->hasFormat(QString::fromLatin1(storage_keys_mime)) || !parent.isValid())
        return false;
    const QList<storage::entry_key> keys =
        storage::entry_key::list_from_string(QString::fromLatin1(data->data(QString::fromLatin1(storage_keys_mime))));
    if (keys.isEmpty())
        return false;
    const storage::entry_key& first = keys.first();
    node_tag type = node_tag::none;
    if (first.type == storage::common_view)
        type = node_tag::common_views_element;
    else if (first.type == storage::private_view)
        type = node_tag::private_views_element;
    else
        return false;
    const tag_compound view(type, static_cast<quint32>(first.id));
    if (!find(view)) {
        qWarning() << "dropMimeData"
                   << "no node";
        return false;
    }
    const tag_compound group = parent.data(tag_role).value<tag_compound>();
    move_or_copy_view(view, group, action == Qt::CopyAction, row);
    return true;
}

Qt::DropActions sidenav_model::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

void sidenav_model::settings_updated(settings::notify kind)
{
    if (kind != settings::notify::extended_debug)
        return;
    const bool extended = m_settings->debug_settings().extended_debug;
    if (extended == m_extended_debug)
        return;
    m_extended_debug = extended;
    if (!m_roots.isEmpty())
        emit dataChanged(index(0, 0), index(m_roots.size() - 1, 0));
}

void sidenav_model::changed(node* n, int first_column, int last_column, const QVector<int>& roles)
{
    const QModelIndex first = index_for(n, first_column);
    if (first.isValid())
        emit dataChanged(first, index_for(n, last_column), roles);
}
