// Style of context menus: draws menu icons at 24 x 24 pixels.
#pragma once

#include <QtWidgets/QProxyStyle>

namespace styling::proxies {

class generic_menu : public QProxyStyle
{
    Q_OBJECT

public:
    // A null base follows the application style; any other base style becomes
    // owned by this proxy (so never pass the application's own style object).
    explicit generic_menu(QStyle* base = nullptr);

    int pixelMetric(QStyle::PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;

    static constexpr int menu_icon_size = 24;
};

} // namespace styling::proxies
