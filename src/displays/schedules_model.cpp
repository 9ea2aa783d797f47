#include "displays/schedules_model.h"

#include "displays/schedule_rules.h"

#include <QtCore/QCoreApplication>

namespace models::settings {

int schedules::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rules.size();
}

int schedules::columnCount(const QModelIndex&) const
{
    return 2;
}

QVariant schedules::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rules.size() || index.column() != 0)
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return QVariant();
    return displays::describe_rule(rules.at(index.row()));
}

QVariant schedules::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section == 0)
        return QCoreApplication::translate("models::settings::schedules", "Интервал");
    return QVariant();
}

void schedules::set_rules(const QList<::settings::structures::schedule_rule>& next)
{
    beginResetModel();
    rules = next;
    endResetModel();
}

qint64 schedules::rule_id_at(int row) const
{
    return row >= 0 && row < rules.size() ? rules.at(row).id : 0;
}

} // namespace models::settings
