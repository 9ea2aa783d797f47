#include "app/startup/application_object.h"

#include "core/utils/constants.h"

#include <QtCore/QMetaType>
#include <QtWidgets/QApplication>

namespace startup {

void set_up_application_object()
{
    QApplication::setApplicationName(utils::product_name());
    QApplication::setAttribute(Qt::AA_DisableWindowContextHelpButton);
    qRegisterMetaType<quint64>("uint64_t");
}

} // namespace startup
