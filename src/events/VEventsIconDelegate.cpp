#include "events/VEventsIconDelegate.h"

#include <QtGui/QPainter>
#include <QtWidgets/QStyle>

void VEventsIconDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    delegates::table_background::initStyleOption(option, index);
    if (index.column() != icon_column)
        return;
    // The base painting draws the background only; paint adds the icon itself.
    option->decorationSize = QSize();
    option->features &= ~QStyleOptionViewItem::HasDecoration;
    option->icon = QIcon();
    option->text.clear();
}

void VEventsIconDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    delegates::table_background::paint(painter, option, index);
    const QVariant decoration = index.data(Qt::DecorationRole);
    if (!decoration.canConvert<QIcon>())
        return;
    const QIcon icon = decoration.value<QIcon>();
    if (icon.isNull())
        return;
    const QSize size = option.decorationSize.isValid() ? option.decorationSize : QSize(24, 24);
    const QRect area = QStyle::alignedRect(option.direction, Qt::AlignCenter, size, option.rect);
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    icon.paint(painter, area, Qt::AlignCenter, QIcon::Normal, selected ? QIcon::On : QIcon::Off);
}
