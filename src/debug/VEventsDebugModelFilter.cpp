#include "debug/VEventsDebugModelFilter.h"

VEventsDebugModelFilter::VEventsDebugModelFilter(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

bool VEventsDebugModelFilter::filterAcceptsRow(int source_row, const QModelIndex& source_parent) const
{
    if (type == 0)
        return true;
    const QModelIndex index = sourceModel()->index(source_row, 0, source_parent);
    return index.data(Qt::UserRole).toUInt() == type;
}
