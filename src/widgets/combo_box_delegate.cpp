#include "widgets/combo_box_delegate.h"

#include <QtGui/QPainter>

namespace delegates {

bool combo_box::is_separator(const QModelIndex& index)
{
    return index.data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
}

void combo_box::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!is_separator(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const int y = option.rect.center().y();
    painter->save();
    painter->setPen(QColor(QStringLiteral("#4a4c4d")));
    painter->drawLine(option.rect.left(), y, option.rect.right(), y);
    painter->restore();
}

QSize combo_box::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (is_separator(index))
        return QSize(0, separator_height);
    return QStyledItemDelegate::sizeHint(option, index);
}

} // namespace delegates
