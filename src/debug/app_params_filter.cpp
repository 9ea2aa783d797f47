#include "debug/app_params_filter.h"

namespace models::filters {

app_params::app_params(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

bool app_params::filterAcceptsRow(int source_row, const QModelIndex& source_parent) const
{
    const QModelIndex index = sourceModel()->index(source_row, 0, source_parent);
    if (index.data(Qt::UserRole).toBool())
        return true;
    const QRegularExpression expression = filterRegularExpression();
    return index.data(Qt::DisplayRole).toString().contains(expression)
           || index.data(Qt::UserRole + 2).toString().contains(expression);
}

} // namespace models::filters
