#include "debug/VEngineeringMenuTitle.h"
#include "debug/engineering_menu.h"
#include "debug_settings_scope.h"

#include "support/test_support.h"

#include <QtCore/QRegularExpression>
#include <QtTest/QtTest>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <cmath>

using menu = utils::engineering_menu;

namespace {

// The title row's items left to right: a button's tool tip, a spacer's width
// ("gap 20") or "stretch".
QStringList row_items(const QMenu* popup)
{
    const auto* body = popup->findChild<QWidget*>("body");
    const auto* column = body->layout();
    const auto* row = column->itemAt(1)->layout();
    QStringList out;
    for (int i = 0; i < row->count(); ++i) {
        QLayoutItem* item = row->itemAt(i);
        if (auto* button = qobject_cast<QToolButton*>(item->widget()))
            out << button->toolTip();
        else if (item->spacerItem())
            out << (item->spacerItem()->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed
                        ? QStringLiteral("gap %1").arg(item->sizeHint().width())
                        : QStringLiteral("stretch"));
    }
    return out;
}

// WCAG's contrast ratio of two colours, 1 to 21.
double contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QImage image_of(const QIcon& icon)
{
    return icon.pixmap(24, 24).toImage();
}

} // namespace

class engineering_menu_test : public QObject
{
    Q_OBJECT

private slots:
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("value");
        const char* names[] = {"crash_application",        "create_debug_configuration",
                               "create_debug_configuration_ro", "enable_configuration_write",
                               "events_window",            "extended_debug",
                               "info",                     "logs_window",
                               "open_debug_configuration", "open_debug_configuration_directory",
                               "styles_window",            "update_debug_configuration"};
        for (int i = 0; i < 12; ++i)
            QTest::newRow(names[i]) << QString::fromLatin1(names[i]) << i + 1;
        QTest::newRow("case") << "Logs_window" << 0;
        QTest::newRow("empty") << "" << 0;
    }

    void names()
    {
        QFETCH(QString, name);
        QFETCH(int, value);
        QCOMPARE(int(menu::action_from_name(name)), value);
    }

    void descriptions_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QString>("icon");
        const QStringList conf{"Файл конфигурации отладки"};
        QTest::newRow("1") << 1 << "Вызвать ошибку приложения" << QStringList() << ":svg/delete.svg";
        QTest::newRow("3") << 3 << "Создать (только чтение)" << conf << ":svg/new_file.svg";
        QTest::newRow("4") << 4 << "Разрешить запись" << conf << ":svg/edit.svg";
        QTest::newRow("5") << 5 << "Окно событий" << QStringList() << ":svg/window.svg";
        QTest::newRow("6") << 6 << "Расширенная отладка" << QStringList() << "";
        QTest::newRow("9") << 9 << "Открыть в приложении" << conf << ":svg/docs.svg";
        QTest::newRow("10 untinted") << 10 << "Открыть расположение" << conf << ":svg/sidenav/my_view_groups.svg";
        QTest::newRow("11") << 11 << "Редактор стилей" << QStringList() << ":svg/style.svg";
        QTest::newRow("12") << 12 << "Обновить" << conf << ":svg/refresh.svg";
        QTest::newRow("0") << 0 << "" << QStringList() << "";
        QTest::newRow("7") << 7 << "" << QStringList() << "";
        QTest::newRow("13") << 13 << "" << QStringList() << "";
    }

    void descriptions()
    {
        QFETCH(int, value);
        QFETCH(QString, text);
        QFETCH(QStringList, path);
        QFETCH(QString, icon);
        const menu::action_description d = menu::describe_action(menu::actions(value));
        QCOMPARE(d.text, text);
        QCOMPARE(d.path, path);
        if (icon.isEmpty()) {
            QVERIFY(d.icon.isNull());
        } else {
            QVERIFY(!QIcon(icon).pixmap(24, 24).isNull());
            QCOMPARE(image_of(d.icon), image_of(QIcon(icon)));
        }
    }

    // The entries top to bottom, their data and icons; the check mark follows the
    // stored flag.
    void entries()
    {
        debugtest::settings_scope s;
        s.debug([](settings::debug_settings& d) { d.extended_debug = true; });
        QWidget parent;
        menu m(&parent, s.manager.get());
        QCOMPARE(m.menu()->parent(), &parent);
        QCOMPARE(m.menu()->objectName(), QStringLiteral("engineering_menu"));
        QStringList shown;
        for (QAction* a : m.menu()->actions()) {
            if (qobject_cast<QWidgetAction*>(a))
                shown << "title";
            else if (a->isSeparator())
                shown << "-";
            else if (a->menu()) {
                QStringList inner;
                for (QAction* b : a->menu()->actions())
                    inner << (b->isSeparator() ? QStringLiteral("-") : QString::number(b->data().toInt()));
                shown << a->text() + "(" + inner.join(' ') + ")";
            } else
                shown << a->text() + QString::number(a->data().toInt()) + (a->isChecked() ? "+" : "");
        }
        QCOMPARE(shown, (QStringList{"title", "-", "События(5)", "Журнал(8)", "-", "Общее(11 - 1)",
                                     "Файл конфигурации отладки(2 3 12 4 - 9 10)", "-", "Расширенная отладка6+"}));
        s.debug([](settings::debug_settings& d) { d.extended_debug = false; });
        m.sync_extended_debug();
        QVERIFY(!m.menu()->actions().last()->isChecked());
    }

    void quick_buttons_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("row");
        QTest::newRow("listed")
            << QStringList{"create_debug_configuration_ro", "---", "styles_window", "styles_window", "info", "Events_window"}
            << QStringList{"Файл конфигурации отладки → Создать (только чтение)", "gap 20", "Редактор стилей",
                           "Редактор стилей", "stretch", "gap 40", "Параметры приложения"};
        QTest::newRow("empty") << QStringList() << QStringList{"stretch", "gap 40", "Параметры приложения"};
        QTest::newRow("extended debug") << QStringList{"extended_debug"}
                                        << QStringList{"Расширенная отладка", "stretch", "gap 40",
                                                       "Параметры приложения"};
    }

    void quick_buttons()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, row);
        debugtest::settings_scope s;
        s.debug([&names](settings::debug_settings& d) { d.engineering_menu.quick_buttons = names; });
        QWidget parent;
        menu m(&parent, s.manager.get());
        auto* body = m.menu()->findChild<QWidget*>("body");
        QVERIFY(body);
        QCOMPARE(row_items(m.menu()), row);
        QVERIFY(body->findChild<QLabel*>()->text().contains("Инженерное меню"));
        for (auto* button : body->findChildren<QToolButton*>()) {
            const bool iconless = button->toolTip() == QStringLiteral("Расширенная отладка");
            QCOMPARE(button->icon().isNull(), iconless);
        }
        // Read once: a later change shows after the next start.
        s.debug([](settings::debug_settings& d) { d.engineering_menu.quick_buttons = QStringList{"logs_window"}; });
        QCOMPARE(row_items(m.menu()), row);
    }

    // A title button closes the menu and reports its value by the menu's own path;
    // the action made for it is gone afterwards.
    void title_click()
    {
        debugtest::settings_scope s;
        s.debug([](settings::debug_settings& d) { d.engineering_menu.quick_buttons = QStringList{"logs_window"}; });
        QWidget parent;
        menu m(&parent, s.manager.get());
        m.menu()->popup(QPoint(10, 10));
        QTRY_VERIFY_WITH_TIMEOUT(m.menu()->isVisible(), testsupport::event_deadline_ms);
        QList<int> values;
        QPointer<QAction> made;
        connect(&m, &menu::triggered, this, [&](QAction* a) {
            values << a->data().toInt();
            made = a;
        });
        const auto buttons = m.menu()->findChildren<QToolButton*>();
        QCOMPARE(buttons.size(), 2);
        buttons.first()->click();
        QCOMPARE(values, QList<int>{8});
        QVERIFY(!m.menu()->isVisible());
        QVERIFY(made.isNull());
        buttons.last()->click();
        QCOMPARE(values, (QList<int>{8, 7}));
    }

    // The version line reads on the menu's dark window background (at least the 4.5:1
    // of normal text).
    void version_is_readable()
    {
        debugtest::settings_scope s;
        QWidget parent;
        menu m(&parent, s.manager.get());
        const auto* label = m.menu()->findChild<QWidget*>("body")->findChild<QLabel*>();
        QVERIFY(label);
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("color: (#[0-9a-fA-F]{6});'>Версия ПО: ")).match(label->text());
        QVERIFY2(match.hasMatch(), qPrintable(label->text()));
        const double ratio = contrast(QColor(match.captured(1)), QColor(QStringLiteral("#15181c")));
        QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio)));
    }
};

VELUNAR_TEST(engineering_menu_test)
#include "test_engineering_menu.moc"
