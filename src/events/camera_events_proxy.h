// The search over the notification rule tree: every subject row stays, a camera
// row only when its shown name holds a match of the filter.
#pragma once

#include <QtCore/QSortFilterProxyModel>

namespace models::filters {

class camera_events : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit camera_events(QObject* parent = nullptr);

protected:
    bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;
};

} // namespace models::filters
