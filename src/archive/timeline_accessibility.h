// The accessibility factory of the time scale: widgets of class "VTimelineFlow"
// get a VTimelineAccessible, everything else Qt's own interfaces.
#pragma once

#include <QtCore/QString>

class QAccessibleInterface;
class QObject;

namespace utils::accessibility {

// A new VTimelineAccessible for a widget whose class name is exactly
// "VTimelineFlow"; null otherwise.
QAccessibleInterface* factory(const QString& class_name, QObject* object);
// Installs factory with Qt; start-up calls it once, right after the application object exists.
void install_factory();

} // namespace utils::accessibility
