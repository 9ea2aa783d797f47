#include "events/events_filter_checkboxes.h"

#include "common/camera/ident.h"

namespace models {

events_filter_checkboxes::events_filter_checkboxes(QObject* parent)
    : QAbstractItemModel(parent)
{
    common::camera::register_meta_types();
}

QModelIndex events_filter_checkboxes::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || parent.isValid() || row < 0 || row >= items.size())
        return {};
    return createIndex(row, column);
}

QModelIndex events_filter_checkboxes::parent(const QModelIndex&) const
{
    return {};
}

int events_filter_checkboxes::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : items.size();
}

int events_filter_checkboxes::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant events_filter_checkboxes::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= items.size())
        return {};
    const item& entry = items.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return entry.text;
    case Qt::CheckStateRole: return entry.checked ? Qt::Checked : Qt::Unchecked;
    case Qt::UserRole: return entry.value;
    default: return {};
    }
}

Qt::ItemFlags events_filter_checkboxes::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return QAbstractItemModel::flags(index);
    return QAbstractItemModel::flags(index) | Qt::ItemIsUserCheckable;
}

bool events_filter_checkboxes::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= items.size())
        return false;
    item& entry = items[index.row()];
    if (role == Qt::DisplayRole) {
        entry.text = value.toString();
        emit dataChanged(index, index, {Qt::DisplayRole});
        return true;
    }
    if (role == Qt::CheckStateRole) {
        // Only a full check counts: Qt::PartiallyChecked leaves the entry unchecked.
        entry.checked = value == QVariant(Qt::Checked);
        emit dataChanged(index, index, {Qt::CheckStateRole});
        emit changed(selected());
        return true;
    }
    return false;
}

void events_filter_checkboxes::set_items(const QList<item>& new_items, bool keep_checks)
{
    beginResetModel();
    QList<item> previous = items;
    items = new_items;
    if (keep_checks) {
        for (item& entry : items) {
            for (const item& old : previous) {
                if (old.value == entry.value) {
                    entry.checked = old.checked;
                    break;
                }
            }
        }
    }
    endResetModel();
}

void events_filter_checkboxes::set_checked(const QVariantList& values)
{
    for (int row = 0; row < items.size(); ++row) {
        const bool checked = values.contains(items.at(row).value);
        if (items.at(row).checked == checked)
            continue;
        items[row].checked = checked;
        const QModelIndex cell = index(row, 0);
        emit dataChanged(cell, cell, {Qt::CheckStateRole});
    }
    emit changed(values);
}

QVariantList events_filter_checkboxes::selected() const
{
    QVariantList result;
    for (const item& entry : items) {
        if (entry.checked)
            result << entry.value;
    }
    return result;
}

} // namespace models
