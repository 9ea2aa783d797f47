// The item delegate that paints a cell over the model's background brush.
#pragma once

#include <QtWidgets/QStyledItemDelegate>

namespace delegates {

// The panel without hover and focus, then the cell filled with the background role's
// brush, then the item again on a transparent background: the brush shows under the
// text also while the mouse is over the row; long texts cut. Base of the events
// table's delegates.
class table_background : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The model's text cut to utils::max_shown_text characters: a cell shows a
    // line or two, and laying out a megabyte of text would hold the GUI thread.
    QString displayText(const QVariant& value, const QLocale& locale) const override;
};

} // namespace delegates
