#include "styling/proxies/generic_menu.h"

namespace styling::proxies {

generic_menu::generic_menu(QStyle* base)
    : QProxyStyle(base)
{
}

int generic_menu::pixelMetric(QStyle::PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    if (metric == QStyle::PM_SmallIconSize)
        return menu_icon_size;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

} // namespace styling::proxies
