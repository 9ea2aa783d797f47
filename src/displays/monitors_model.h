// The monitors as a flat table: number and name, a placeholder of an absent
// monitor greyed out with a dash for its number.
#pragma once

#include "settings/structures/monitor.h"
#include "settings/structures/monitor_target.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QList>

namespace models {

class monitors : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void set_monitors(const QList<::settings::structures::monitor>& list);
    // The row's monitor target; outside the list by "system_name" with an empty value.
    ::settings::structures::monitor_target target_at(int row) const;

private:
    QList<::settings::structures::monitor> list;
};

} // namespace models
