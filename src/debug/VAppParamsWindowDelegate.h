// The application-parameters window's name column: the title above, the key below
// in grey, indented by depth in tree mode, and a strip in the colour of the row's
// section at the cell's left edge.
#pragma once

#include <QtWidgets/QStyledItemDelegate>

namespace delegates {

class VAppParamsWindowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Copied from the window's display mode.
    bool linear = false;
};

} // namespace delegates
