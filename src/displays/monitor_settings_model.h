// The profile editor's monitors table: the monitors with two more columns, start
// content and window state, that the editor fills with its buttons. No Q_OBJECT:
// a moc'ed header naming models::settings would hide ::settings from the headers
// compiled after it in the same moc unit.
#pragma once

#include "displays/monitors_model.h"

namespace models::settings {

class monitors : public models::monitors
{
public:
    using models::monitors::monitors;

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
};

} // namespace models::settings
