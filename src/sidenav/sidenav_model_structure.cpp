// Changing the tree's structure: moving, copying and removing views, maps and
// alarm screens, and the snapshot the views setup edits and restores.
#include "sidenav/sidenav_model.h"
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

namespace {

using node_tag = sidenav_model::node_tag;
using tag_compound = sidenav_model::tag_compound;
using namespace sidenav_model_helpers;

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

} // namespace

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
        placed->set_name(QStringLiteral("Копия ") + v->full_name());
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
    return a->full_name() != b->full_name();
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
