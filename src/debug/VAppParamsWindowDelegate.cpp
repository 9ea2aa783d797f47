#include "debug/VAppParamsWindowDelegate.h"

#include "core/mixins/settings/app_param.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

namespace delegates {

namespace {

using param_source = mixins::settings::app_param::param_source;

QColor strip_colour(param_source source)
{
    switch (source) {
    case param_source::counters:
        return QColor(QStringLiteral("#00BB77"));
    case param_source::debug:
        return QColor(QStringLiteral("#FFA500"));
    case param_source::app:
        return QColor(QStringLiteral("#FFFFFF"));
    case param_source::settings:
        return QColor(QStringLiteral("#0795DF"));
    }
    return {};
}

} // namespace

void VAppParamsWindowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    const QString key = index.data(Qt::UserRole + 2).toString();
    const uint depth = index.data(Qt::UserRole + 1).toUInt();
    const QVariant source_value = index.data(Qt::UserRole + 3);
    const auto source = source_value.canConvert<param_source>() ? source_value.value<param_source>()
                                                                 : param_source(0);
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    const int left = linear ? 0 : int(depth) * 20;

    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    const QString title = background.text;
    background.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

    QStyleOptionViewItem upper = option;
    initStyleOption(&upper, index);
    upper.rect.setBottom(upper.rect.bottom() - 20);
    upper.rect.setLeft(left);
    upper.text = title;
    style->drawControl(QStyle::CE_ItemViewItem, &upper, painter, option.widget);

    QStyleOptionViewItem lower = option;
    initStyleOption(&lower, index);
    lower.palette.setColor(QPalette::All, QPalette::Text, Qt::gray);
    lower.rect.setTop(lower.rect.top() + 20);
    lower.rect.setLeft(left);
    lower.text = key;
    style->drawControl(QStyle::CE_ItemViewItem, &lower, painter, option.widget);

    const QColor colour = strip_colour(source);
    if (colour.isValid())
        painter->fillRect(QRect(option.rect.left(), option.rect.top(), 4, option.rect.height()), colour);
}

} // namespace delegates
