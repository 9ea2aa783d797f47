// The application-parameters window's value column: the value, and a timer icon
// on the live counters.
#pragma once

#include <QtWidgets/QStyledItemDelegate>

namespace delegates {

class VAppParamsWindowValueDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Whether the timer icon is drawn on counter rows.
    bool show_timer = true;
};

} // namespace delegates
