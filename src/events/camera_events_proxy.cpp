#include "events/camera_events_proxy.h"

#include "events/camera_events_model.h"

namespace models::filters {

camera_events::camera_events(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

bool camera_events::filterAcceptsRow(int source_row, const QModelIndex& source_parent) const
{
    const auto* source = qobject_cast<const models::camera_events*>(sourceModel());
    if (!source)
        return false;
    const QModelIndex index = source->index(source_row, 0, source_parent);
    const models::camera_events::record_ptr row = source->record_of(uint(index.internalId()));
    if (!row)
        return false;
    if (row->parent_id == 0)
        return true;
    return row->text.indexOf(filterRegExp()) != -1;
}

} // namespace models::filters
