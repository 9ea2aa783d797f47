#include "settings_ui/settings_sidenav.h"

#include "settings/manager.h"

#include <QtCore/QSize>

namespace models {

settings_sidenav::settings_sidenav(QObject* parent, ::settings::manager* source)
    : QAbstractItemModel(parent)
{
    ::settings::ui::register_page_meta_types();
    ids_shown = (source ? source : ::settings::manager::instance())->extended_debug();
}

settings_sidenav::~settings_sidenav() = default;

void settings_sidenav::add_page(::settings::ui::page_ident ident, const QString& title, const QIcon& icon,
                                ::settings::ui::page_ident parent)
{
    page_node* parent_node = nullptr;
    if (parent != ::settings::ui::page_ident::none) {
        parent_node = nodes.value(parent, nullptr);
        if (!parent_node)
            return;
    }
    QList<page_node*>& siblings = parent_node ? parent_node->children : top_level;
    const int row = siblings.size();
    beginInsertRows(parent_node ? index_of_node(parent_node) : QModelIndex(), row, row);
    auto node = std::make_unique<page_node>();
    node->ident = ident;
    node->icon = icon;
    node->title = title;
    node->parent = parent_node;
    node->depth = parent_node ? parent_node->depth + 1 : 0;
    siblings.append(node.get());
    nodes.insert(ident, node.get());
    owned.push_back(std::move(node));
    endInsertRows();
}

QModelIndex settings_sidenav::index_of(::settings::ui::page_ident ident) const
{
    if (ident == ::settings::ui::page_ident::none)
        return {};
    return index_of_node(nodes.value(ident, nullptr));
}

QList<::settings::ui::page_ident> settings_sidenav::child_pages(::settings::ui::page_ident parent) const
{
    const page_node* node = nullptr;
    if (parent != ::settings::ui::page_ident::none) {
        node = nodes.value(parent, nullptr);
        if (!node)
            return {};
    }
    QList<::settings::ui::page_ident> idents;
    for (const page_node* child : node ? node->children : top_level)
        idents << child->ident;
    return idents;
}

void settings_sidenav::set_page_enabled(::settings::ui::page_ident ident, bool enabled)
{
    page_node* node = nodes.value(ident, nullptr);
    if (!node)
        return;
    node->enabled = enabled;
    const QModelIndex at = index_of_node(node);
    emit dataChanged(at, at);
}

void settings_sidenav::set_page_hint(::settings::ui::page_ident ident, const QString& hint)
{
    page_node* node = nodes.value(ident, nullptr);
    if (!node)
        return;
    node->hint = hint;
    const QModelIndex at = index_of_node(node);
    emit dataChanged(at, at, {Qt::ToolTipRole});
}

void settings_sidenav::set_show_ids(bool show)
{
    if (show == ids_shown)
        return;
    ids_shown = show;
    if (top_level.isEmpty())
        return;
    emit dataChanged(index(0, 0), index(top_level.size() - 1, 0));
}

QModelIndex settings_sidenav::index(int row, int column, const QModelIndex& parent) const
{
    const page_node* parent_node = parent.isValid() ? static_cast<page_node*>(parent.internalPointer()) : nullptr;
    if (parent_node && parent_node->children.isEmpty())
        return {};
    const QList<page_node*>& rows = parent_node ? parent_node->children : top_level;
    if (row < 0 || row >= rows.size() || column != 0)
        return {};
    return createIndex(row, column, rows.at(row));
}

QModelIndex settings_sidenav::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    const auto* node = static_cast<page_node*>(index.internalPointer());
    if (!node->parent)
        return {};
    return createIndex(row_of(node->parent), index.column(), node->parent);
}

int settings_sidenav::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return top_level.size();
    if (parent.column() != 0)
        return 0;
    return static_cast<page_node*>(parent.internalPointer())->children.size();
}

int settings_sidenav::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant settings_sidenav::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const auto* node = static_cast<page_node*>(index.internalPointer());
    switch (role) {
    case Qt::DisplayRole:
        return node->title;
    case Qt::DecorationRole:
        return node->icon;
    case Qt::ToolTipRole:
        return node->hint.isEmpty() ? QVariant() : QVariant(node->hint);
    case Qt::SizeHintRole:
        return QSize(-1, row_height);
    case ident_role:
        return QVariant::fromValue(node->ident);
    case depth_role:
        return node->depth;
    case details_role:
        return ids_shown ? QStringLiteral("ID %1").arg(static_cast<int>(node->ident)) : QString();
    default:
        return {};
    }
}

Qt::ItemFlags settings_sidenav::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return QAbstractItemModel::flags(index);
    const auto* node = static_cast<page_node*>(index.internalPointer());
    return node->enabled ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::ItemIsSelectable;
}

int settings_sidenav::row_of(const page_node* node) const
{
    const QList<page_node*>& siblings = node->parent ? node->parent->children : top_level;
    return siblings.indexOf(const_cast<page_node*>(node));
}

QModelIndex settings_sidenav::index_of_node(page_node* node, int column) const
{
    if (!node)
        return {};
    return createIndex(row_of(node), column, node);
}

} // namespace models
