#include "widgets/settings_nav_delegate.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

namespace delegates {

void settings_nav::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    const QString details = index.data(details_role).toString();
    const int indent = static_cast<int>(index.data(level_role).toUInt()) * level_indent;

    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.state &= ~QStyle::State_HasFocus;
    background.text.clear();
    background.icon = QIcon();
    background.features &= ~QStyleOptionViewItem::HasDecoration;
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

    QStyleOptionViewItem content = option;
    initStyleOption(&content, index);
    content.state &= ~QStyle::State_HasFocus;
    content.rect.setLeft(option.rect.left() + indent + content_offset);
    style->drawControl(QStyle::CE_ItemViewItem, &content, painter, option.widget);

    if (details.isEmpty())
        return;
    const QFontMetrics metrics(option.font);
    int x = indent + metrics.horizontalAdvance(content.text) + details_gap;
    if (!content.icon.isNull())
        x += icon_offset;
    QRect area = option.rect;
    area.setLeft(option.rect.left() + x);
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    painter->save();
    painter->setFont(option.font);
    painter->setPen(QColor(selected ? QStringLiteral("#dddede") : QStringLiteral("#0575ad")));
    painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(details, Qt::ElideRight, qMax(0, option.rect.width() - x)));
    painter->restore();
}

} // namespace delegates
