#include "widgets/label_delegate.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

namespace delegates {

void label::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    paint_label(painter, option, index, true);
}

void label::paint_label(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                        bool details) const
{
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    item.state &= ~QStyle::State_HasFocus;
    if (!hover_enabled)
        item.state &= ~QStyle::State_MouseOver;
    painter->save();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, option.widget);
    painter->restore();

    if (!details)
        return;
    const QString text = index.data(details_role).toString();
    if (text.isEmpty())
        return;
    const QFontMetrics metrics(option.font);
    const int x = metrics.horizontalAdvance(item.text) + details_gap;
    QRect area = option.rect;
    area.setLeft(option.rect.left() + x);
    painter->save();
    painter->setFont(option.font);
    painter->setPen(QColor(QStringLiteral("#0575ad")));
    painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(text, Qt::ElideRight, qMax(0, option.rect.width() - x)));
    painter->restore();
}

} // namespace delegates
