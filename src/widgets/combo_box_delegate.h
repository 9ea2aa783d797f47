// The item delegate of combo-box lists that draws separators as thin lines.
#pragma once

#include <QtWidgets/QStyledItemDelegate>

namespace delegates {

// Draws the separator rows of a combo box's list (QComboBox::insertSeparator) as
// one line in "#4a4c4d", 7 px high; every other row as QStyledItemDelegate does.
class combo_box : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int separator_height = 7;
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    static bool is_separator(const QModelIndex& index);
};

} // namespace delegates
