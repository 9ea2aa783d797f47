#include "sidenav/sidenav_model.h"

#include "core/utils/text_format.h"
#include "sidenav/sidenav_model_helpers.h"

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
using namespace sidenav_model_helpers;

// A parent rule from the accepted parent and child types.
sidenav_model::parent_rule rule_of(std::initializer_list<int> parents, std::initializer_list<int> children)
{
    const QList<int> p(parents);
    const QList<int> c(children);
    return [p, c](const tag_compound& parent, const tag_compound& child) {
        return p.contains(type_number(parent)) && c.contains(type_number(child));
    };
}

QString ident_list_text(const common::camera::ident_list& cameras)
{
    QStringList parts;
    for (const common::camera::ident& c : cameras)
        parts.append(c.to_string());
    return QStringLiteral("(") + parts.join(QStringLiteral(", ")) + QStringLiteral(")");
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
    record out{tag, full_name(), icon, data, {}};
    if (with_children) {
        for (const node* c : children)
            out.children.append(c->to_record(true));
    }
    return out;
}

void sidenav_model::node::set_name(const QString& text)
{
    name = utils::shown_name(text);
    whole_name = name.size() == text.size() ? QString() : text;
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
    copy->whole_name = whole_name;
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

QIcon sidenav_model::tinted_icon(const QIcon& icon)
{
    // Thousands of cameras share one icon: it is drawn and tinted once, not once a row.
    const qint64 key = icon.cacheKey();
    const auto found = m_tinted_icons.constFind(key);
    if (found != m_tinted_icons.constEnd())
        return found.value();
    if (m_tinted_icons.size() >= max_tinted_icons)
        m_tinted_icons.clear();
    const QIcon made = make_icon(icon, true);
    m_tinted_icons.insert(key, made);
    return made;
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
    if (records.isEmpty())
        return;
    node* p = find(parent);
    if (!p) {
        qWarning() << "Tag not found:" << parent.to_string();
        return;
    }
    int row = p->children.size();
    if (!append) {
        row = 0;
        while (row < p->children.size() && p->children.at(row)->pinned)
            ++row;
    }
    // The records and all below them arrive as one run of rows: a view or proxy
    // handles one insertion however many cameras a server holds.
    QList<node*> made;
    made.reserve(records.size());
    for (const record& r : records)
        made.append(make_subtree(r, p));
    beginInsertRows(index_for(p, 0), row, row + made.size() - 1);
    for (int i = 0; i < made.size(); ++i)
        p->children.insert(row + i, made.at(i));
    endInsertRows();
    // Views and delegates read the data of new rows at once.
    emit dataChanged(index_for(made.first(), 0), index_for(made.last(), 0), {data_role});
    for (node* n : qAsConst(made))
        announce_children(n);
}

sidenav_model::node* sidenav_model::make_subtree(const record& r, node* parent)
{
    auto* n = new node;
    n->tag = r.tag;
    n->icon = tinted_icon(r.icon);
    n->set_name(r.name);
    n->data = r.data;
    n->parent = parent;
    n->depth = parent->depth + 1;
    m_tags.insert(n->tag, n);
    if (n->tag.type == node_tag::cameras_element && n->data.canConvert<common::camera::ident>()) {
        QList<node*>& listed = m_camera_nodes[n->data.value<common::camera::ident>()];
        if (!listed.contains(n))
            listed.append(n);
    }
    n->children.reserve(r.children.size());
    for (const record& child : r.children)
        n->children.append(make_subtree(child, n));
    return n;
}

void sidenav_model::announce_children(node* n)
{
    if (n->children.isEmpty())
        return;
    emit dataChanged(index_for(n->children.first(), 0), index_for(n->children.last(), 0), {data_role});
    for (node* child : qAsConst(n->children))
        announce_children(child);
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
        n->set_name(r.name);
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
    n->set_name(element.name);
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
        n->set_name(value.toString());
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
