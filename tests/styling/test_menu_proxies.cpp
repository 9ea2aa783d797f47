#include "styling/proxies/engineering_menu.h"
#include "styling/proxies/generic_menu.h"
#include "support/test_support.h"

#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCommonStyle>
#include <QtWidgets/QMenu>

class menu_proxies_test : public QObject
{
    Q_OBJECT

private slots:
    void menu_icons_are_24_pixels()
    {
        styling::proxies::generic_menu generic;
        styling::proxies::engineering_menu engineering;
        for (QStyle* style : {static_cast<QStyle*>(&generic), static_cast<QStyle*>(&engineering)}) {
            QMenu menu;
            menu.setStyle(style);
            QCOMPARE(menu.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &menu), 24);
            // Every other metric is the application style's.
            QCOMPARE(menu.style()->pixelMetric(QStyle::PM_MenuHMargin, nullptr, &menu),
                     QApplication::style()->pixelMetric(QStyle::PM_MenuHMargin, nullptr, &menu));
            QCOMPARE(menu.style()->pixelMetric(QStyle::PM_LargeIconSize),
                     QApplication::style()->pixelMetric(QStyle::PM_LargeIconSize));
        }
    }

    void given_base_style_answers_other_metrics()
    {
        // The proxy owns the base style it is given.
        auto* base = new QCommonStyle;
        const int large = base->pixelMetric(QStyle::PM_LargeIconSize);
        styling::proxies::generic_menu generic(base);
        QCOMPARE(generic.baseStyle(), static_cast<QStyle*>(base));
        QCOMPARE(generic.pixelMetric(QStyle::PM_SmallIconSize), 24);
        QCOMPARE(generic.pixelMetric(QStyle::PM_LargeIconSize), large);
    }
};

VELUNAR_TEST(menu_proxies_test)
#include "test_menu_proxies.moc"
