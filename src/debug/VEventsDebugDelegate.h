// Paints the data column of the event-stream inspector: plain text through the
// style, rich text as a document centred in the cell.
#pragma once

#include <QtWidgets/QStyledItemDelegate>

class VEventsDebugDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
