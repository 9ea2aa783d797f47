#include "widgets/account_management_delegate.h"

#include <QtWidgets/QApplication>

namespace delegates::settings {

void account_management::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    if (index.data(flag_role).toBool())
        item.state |= QStyle::State_On;
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, option.widget);
}

} // namespace delegates::settings
