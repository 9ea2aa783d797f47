// The edited profile's schedule intervals as a flat table: the interval's short
// text, and an empty column for the editor's edit and delete buttons. No Q_OBJECT
// (see monitor_settings_model.h).
#pragma once

#include "settings/structures/schedule_rule.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QList>

namespace models::settings {

class schedules : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // The description for display and as tool tip alike.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void set_rules(const QList<::settings::structures::schedule_rule>& rules);
    // The rule's id at the row; 0 outside the list.
    qint64 rule_id_at(int row) const;

private:
    QList<::settings::structures::schedule_rule> rules;
};

// The schedules table behind a model pointer that holds one.
inline schedules* schedules_of(QAbstractItemModel* model)
{
    return static_cast<schedules*>(model);
}

} // namespace models::settings
