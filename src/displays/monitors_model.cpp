#include "displays/monitors_model.h"

#include "settings/structures/constants.h"

#include <QtGui/QColor>

namespace models {

int monitors::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : list.size();
}

int monitors::columnCount(const QModelIndex&) const
{
    return 2;
}

QVariant monitors::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= list.size())
        return QVariant();
    const ::settings::structures::monitor& m = list.at(index.row());
    if (role == Qt::ForegroundRole)
        return m.connected ? QVariant() : QVariant(QColor(QStringLiteral("#777a80")));
    if (role != Qt::DisplayRole)
        return QVariant();
    if (index.column() == 0)
        return m.connected ? QVariant(m.screen_index + 1) : QVariant(QStringLiteral("—"));
    if (index.column() == 1)
        return m.display_name();
    return QVariant();
}

QVariant monitors::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    if (section == 0)
        return tr("№");
    if (section == 1)
        return tr("Монитор");
    return QVariant();
}

void monitors::set_monitors(const QList<::settings::structures::monitor>& next)
{
    beginResetModel();
    list = next;
    endResetModel();
}

::settings::structures::monitor_target monitors::target_at(int row) const
{
    if (row < 0 || row >= list.size())
        return ::settings::structures::monitor_target(::settings::structures::target_kind::system_name, QString());
    return list.at(row).target();
}

} // namespace models
