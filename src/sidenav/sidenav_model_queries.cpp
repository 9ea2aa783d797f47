// The side navigation's tree model: finding nodes and tags, and the records
// read out of the tree for the views, maps and their groups.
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

} // namespace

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
            if (!predicate(n->full_name(), n->data))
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
            out.append(qMakePair(n->full_name(), n->data));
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
