// The tree as a Qt item model: indexes, data and flags by node type, editing
// names in place, and dragging storage entries between groups.
#include "sidenav/sidenav_model.h"
#include "sidenav/sidenav_model_helpers.h"

#include "api/client.h"
#include "api/user_info.h"
#include "core/utils/markup.h"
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
                return utils::plain_tooltip(QStringLiteral("%1\n\nСведения: %2").arg(n->full_name(), details));
        }
        // Names of servers, cameras and views are the servers' texts.
        return utils::plain_tooltip(n->full_name());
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
        n->set_name(value.toString());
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
    return db::servers::instance()->main_account_admin();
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
