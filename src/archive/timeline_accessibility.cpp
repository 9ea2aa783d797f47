#include "archive/timeline_accessibility.h"

#include "archive/VTimelineAccessible.h"

#include <QtGui/QAccessible>
#include <QtWidgets/QWidget>

namespace utils::accessibility {

QAccessibleInterface* factory(const QString& class_name, QObject* object)
{
    if (class_name != QLatin1String("VTimelineFlow") || !object || !object->isWidgetType())
        return nullptr;
    return new VTimelineAccessible(static_cast<QWidget*>(object));
}

void install_factory()
{
    QAccessible::installFactory(factory);
}

} // namespace utils::accessibility
