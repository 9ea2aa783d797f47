// Object names and accessibility texts of widgets, set in one call.
#pragma once

#include <QtCore/QString>

class QWidget;

namespace utils::accessibility {

// Sets the accessible name and the accessible description, each only when the
// text is not empty. Nothing for a null widget.
void set_accessible(QWidget* widget, const QString& name, const QString& description);
// Sets the object name (always, an empty one included), then the accessible
// name and description as set_accessible does. Nothing for a null widget.
void set_identity(QWidget* widget, const QString& object_name, const QString& name, const QString& description);

} // namespace utils::accessibility
