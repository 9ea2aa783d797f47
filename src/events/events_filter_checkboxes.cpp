#include "events/events_filter_checkboxes.h"

#include "common/camera/ident.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

namespace models {

namespace {

// A key under which values that compare equal as QVariants meet in a hash: camera
// idents by server and number, numbers of any integer type by their value, anything
// else by its type and text.
QString value_key(const QVariant& value)
{
    static const int ident_type = qMetaTypeId<common::camera::ident>();
    const int type = value.userType();
    if (type == ident_type) {
        const common::camera::ident camera = value.value<common::camera::ident>();
        return QStringLiteral("c") + camera.server + QLatin1Char('/') + QString::number(camera.id);
    }
    switch (type) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return QStringLiteral("n") + QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        return QStringLiteral("n") + QString::number(value.toULongLong());
    default:
        return QStringLiteral("t%1:").arg(type) + value.toString();
    }
}

} // namespace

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
        // The first old entry of each value counts.
        QHash<QString, bool> old_checks;
        old_checks.reserve(previous.size());
        for (const item& old : qAsConst(previous)) {
            const QString key = value_key(old.value);
            if (!old_checks.contains(key))
                old_checks.insert(key, old.checked);
        }
        for (item& entry : items) {
            const auto found = old_checks.constFind(value_key(entry.value));
            if (found != old_checks.constEnd())
                entry.checked = found.value();
        }
    }
    endResetModel();
}

void events_filter_checkboxes::set_checked(const QVariantList& values)
{
    QSet<QString> wanted;
    wanted.reserve(values.size());
    for (const QVariant& value : values)
        wanted.insert(value_key(value));
    for (int row = 0; row < items.size(); ++row) {
        const bool checked = wanted.contains(value_key(items.at(row).value));
        if (items.at(row).checked == checked)
            continue;
        items[row].checked = checked;
        const QModelIndex cell = index(row, 0);
        emit dataChanged(cell, cell, {Qt::CheckStateRole});
    }
    emit changed(values);
}

void events_filter_checkboxes::set_rows_checked(const QList<int>& rows, bool checked)
{
    int first = items.size();
    int last = -1;
    for (const int row : rows) {
        if (row < 0 || row >= items.size() || items.at(row).checked == checked)
            continue;
        items[row].checked = checked;
        first = qMin(first, row);
        last = qMax(last, row);
    }
    if (last >= 0)
        emit dataChanged(index(first, 0), index(last, 0), {Qt::CheckStateRole});
    emit changed(selected());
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
