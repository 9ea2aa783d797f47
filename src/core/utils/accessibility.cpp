#include "core/utils/accessibility.h"

#include <QtWidgets/QWidget>

namespace utils::accessibility {

void set_accessible(QWidget* widget, const QString& name, const QString& description)
{
    if (!widget)
        return;
    if (!name.isEmpty())
        widget->setAccessibleName(name);
    if (!description.isEmpty())
        widget->setAccessibleDescription(description);
}

void set_identity(QWidget* widget, const QString& object_name, const QString& name, const QString& description)
{
    if (!widget)
        return;
    widget->setObjectName(object_name);
    set_accessible(widget, name, description);
}

} // namespace utils::accessibility
