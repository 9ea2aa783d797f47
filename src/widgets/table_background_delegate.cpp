#include "widgets/table_background_delegate.h"

#include "core/utils/text_format.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

namespace delegates {

QString table_background::displayText(const QVariant& value, const QLocale& locale) const
{
    return utils::shown_text(QStyledItemDelegate::displayText(value, locale));
}

void table_background::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    QStyleOptionViewItem panel = option;
    initStyleOption(&panel, index);
    panel.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
    QStyleOptionViewItem item = panel;
    panel.text.clear();
    panel.icon = QIcon();
    panel.features &= ~QStyleOptionViewItem::HasDecoration;
    style->drawControl(QStyle::CE_ItemViewItem, &panel, painter, option.widget);

    const QVariant background = index.data(Qt::BackgroundRole);
    if (background.isValid())
        painter->fillRect(option.rect, background.value<QBrush>());

    item.backgroundBrush = QBrush(Qt::transparent);
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, option.widget);
}

} // namespace delegates
