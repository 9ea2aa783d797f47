#include "widgets/VComboBox.h"

#include "core/utils/widgets.h"
#include "widgets/combo_box_delegate.h"

#include <QtWidgets/QAbstractItemView>

VComboBox::VComboBox(QWidget* parent)
    : QComboBox(parent)
{
    view()->setItemDelegate(new delegates::combo_box(view()));
}

void VComboBox::setHasSideBtn(bool has)
{
    setProperty("has_side_btn", has);
    utils::repolish(this);
}
