#include "displays/monitor_settings_model.h"

#include <QtCore/QCoreApplication>

namespace models::settings {

int monitors::columnCount(const QModelIndex&) const
{
    return 4;
}

QVariant monitors::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        if (section == 2)
            return QCoreApplication::translate("models::settings::monitors", "Стартовое содержимое");
        if (section == 3)
            return QCoreApplication::translate("models::settings::monitors", "Состояние окна");
    }
    return models::monitors::headerData(section, orientation, role);
}

} // namespace models::settings
