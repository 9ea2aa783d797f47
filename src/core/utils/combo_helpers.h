// Fixed lists of choices shown in combo boxes, and the checks of settings values
// that go with them.
#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>

class QComboBox;
class QSpinBox;

namespace utils {

// One choice: the shown text, the stored value and an optional icon resource path.
// An empty text stands for a separator where the box allows separators.
struct combo_item {
    QString text;
    QVariant data;
    QString icon;
};

// Clears the box and adds the items in order (an empty text becomes a separator
// when separators is true), so positions in the box equal positions in the list.
void fill_combo(QComboBox* box, const QList<combo_item>& items, bool separators);
// Position of the first item carrying the value; 0 when none does.
// Separators (empty texts) never match.
int combo_index(const QList<combo_item>& items, const QVariant& value);
// Makes the first item carrying the value current; leaves the box as it is when
// none does. Separators (empty texts) never match.
void select_combo_item(QComboBox* box, const QList<combo_item>& items, const QVariant& value);
// The value lies in the box's range and is a whole multiple of its single step
// (counted from 0); a step of 0 or 1 checks the range only.
bool spin_box_accepts(QSpinBox* box, int value);

} // namespace utils
