#include "core/utils/combo_helpers.h"

#include <QtGui/QIcon>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QSpinBox>

namespace utils {

namespace {

// Position of the first item other than a separator that carries the value, or -1.
int find_item(const QList<combo_item>& items, const QVariant& value)
{
    for (int i = 0; i < items.size(); ++i) {
        if (!items.at(i).text.isEmpty() && items.at(i).data == value)
            return i;
    }
    return -1;
}

} // namespace

void fill_combo(QComboBox* box, const QList<combo_item>& items, bool separators)
{
    box->clear();
    for (const combo_item& item : items) {
        if (separators && item.text.isEmpty())
            box->insertSeparator(box->count());
        else if (item.icon.isEmpty())
            box->addItem(item.text, item.data);
        else
            box->addItem(QIcon(item.icon), item.text, item.data);
    }
}

int combo_index(const QList<combo_item>& items, const QVariant& value)
{
    return qMax(find_item(items, value), 0);
}

void select_combo_item(QComboBox* box, const QList<combo_item>& items, const QVariant& value)
{
    const int index = find_item(items, value);
    if (index >= 0)
        box->setCurrentIndex(index);
}

bool spin_box_accepts(QSpinBox* box, int value)
{
    if (value < box->minimum() || value > box->maximum())
        return false;
    const int step = box->singleStep();
    // A step of 0 (the box cannot step at all) restricts nothing but the range.
    return step <= 1 || value % step == 0;
}

} // namespace utils
