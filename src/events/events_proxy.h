// The sort proxy through which the journal's table shows its model.
#pragma once

#include <QtCore/QSortFilterProxyModel>

namespace models {

class events_proxy : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
};

} // namespace models
