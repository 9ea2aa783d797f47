// Small builders of the pages' forms: named check boxes, labels, rows, lines and
// spacers, in the manner of the forms Designer writes.
#pragma once

#include <QtCore/QString>

class QBoxLayout;
class QCheckBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QWidget;

namespace settings::pages::form {

// A check box with its object name, text and accessible name, added to the layout.
QCheckBox* check_box(QWidget* parent, QBoxLayout* layout, const char* name, const QString& text,
                     const QString& accessible);
// A sunken horizontal line with the dynamic property "line" true.
QFrame* line(QWidget* parent, const char* name);
// An empty row layout of that name.
QHBoxLayout* row(const char* name, int spacing = -1);
QLabel* label(QWidget* parent, const char* name, const QString& text);
// An expanding horizontal spacer at the end of the layout.
void add_stretch(QBoxLayout* layout);

} // namespace settings::pages::form
