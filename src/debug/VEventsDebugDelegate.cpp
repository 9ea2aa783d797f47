#include "debug/VEventsDebugDelegate.h"

#include "debug/VEventsDebugJSONHighlighter.h"

#include <QtGui/QPainter>
#include <QtGui/QTextDocument>
#include <QtWidgets/QApplication>

void VEventsDebugDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    if (!index.data(Qt::UserRole + 1).toBool()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    background.icon = QIcon();
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

    QTextDocument document;
    if (index.data(Qt::UserRole).toUInt() == 2)
        new VEventsDebugJSONHighlighter(&document);
    document.setTextWidth(option.rect.width());
    document.setHtml(index.data(Qt::DisplayRole).toString());
    const qreal height = document.size().height();
    const qreal offset = option.rect.height() > height ? (option.rect.height() - height) / 2 : 0;
    painter->save();
    painter->translate(option.rect.left(), option.rect.top() + offset);
    document.drawContents(painter, QRectF(0, 0, option.rect.width(), option.rect.height()));
    painter->restore();
}
