// The application-parameters window's search: group rows always stay; other rows
// stay when their title or key matches the filter's expression.
#pragma once

#include <QtCore/QSortFilterProxyModel>

namespace models::filters {

class app_params : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit app_params(QObject* parent = nullptr);

protected:
    bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;
};

} // namespace models::filters
