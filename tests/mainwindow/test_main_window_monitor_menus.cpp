#include "content_fixture.h"
#include "mainwindow_fixture.h"
#include "core/utils/manual_clock.h"
#include "displays/activator.h"
#include "displays/layout.h"
#include "displays/manager.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "support/test_support.h"
#include "widgets/floating_window.h"
#include "support/dialog_scope.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QtTest>
#include <QtWidgets/QMenu>

using namespace contenttest;

namespace {

// The texts of a submenu's entries, by title.
QStringList entries(const QMenu* menu, const QString& title)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == title && action->menu()) {
            QStringList out;
            for (QAction* inner : action->menu()->actions())
                out << (inner->isSeparator() ? QStringLiteral("-") : inner->text());
            return out;
        }
    }
    return {};
}

} // namespace

// The send-to menus on a display with two screens: one "Монитор %1" per screen, full
// screen only where the element allows it. A display profile opens its window
// through the main window's own factory.
class main_window_monitor_menus_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }
    void cleanup() { mainwindowtest::clear_registry(); }

    void one_submenu_per_monitor()
    {
        QCOMPARE(QGuiApplication::screens().size(), 2);
        server_fixture server;
        QVERIFY2(server.start({}), qPrintable(server.error));
        account_settings account;
        QVERIFY(account.load(QJsonObject{
            {"views", QJsonObject{{"priv", QJsonArray{grid_view(5, "Двор", 2, 2)}}, {"pub", QJsonArray()}}},
            {"maps", QJsonObject{{"list", QJsonArray{map_view(9, "Карта")}}}}}));
        MainWindow window(environment_of(account.manager.get()));
        window.show();

        QStringList view_monitors, second_view, second_map;
        widgets::dialog_runners runners;
        runners.menu = [&](QMenu* menu, const QPoint&) -> QAction* {
            const QStringList view = entries(menu, "Отправить вид в…");
            if (!view.isEmpty()) {
                view_monitors = view;
                for (QAction* a : menu->actions()) {
                    if (a->menu())
                        second_view = entries(a->menu(), "Монитор 2");
                }
            }
            for (QAction* a : menu->actions()) {
                if (a->text() == "Отправить карту в…")
                    second_map = entries(a->menu(), "Монитор 2");
            }
            return nullptr;
        };
        testsupport::dialog_scope scope(runners);
        window.show_sidenav_context_menu(window.model()->index_of(tag(node_tag::private_views_element, 5)), QPoint());
        window.show_sidenav_context_menu(window.model()->index_of(tag(node_tag::maps_and_plans_map, 9)), QPoint());
        QCOMPARE(view_monitors, (QStringList{"Плавающее окно", "-", "Монитор 1", "Монитор 2"}));
        QCOMPARE(second_view, (QStringList{"Плавающее окно", "Развернутое", "Полный экран"}));
        QCOMPARE(second_map, (QStringList{"Плавающее окно", "Развернутое"}));
    }

    // An activated profile opens its windows through the main window's factory on
    // the next turn of the clock; a reset closes them.
    void profile_applied_through_the_factory()
    {
        server_fixture server;
        QVERIFY2(server.start({}), qPrintable(server.error));
        account_settings account;
        QVERIFY(account.load(QJsonObject{
            {"views", QJsonObject{{"priv", QJsonArray{grid_view(5, "Двор", 2, 2)}}, {"pub", QJsonArray()}}}}));
        settings::manager* manager = account.manager.get();
        settings::user_settings next = manager->user_settings().deep_copy();
        settings::structures::profile wall;
        wall.id = 41;
        wall.name = QStringLiteral("Стена");
        settings::structures::assignment view;
        displays::manager::instance()->refresh();
        view.target_monitor = displays::manager::instance()->monitor_by_index(0).target();
        QVERIFY(!view.target_monitor.value.isEmpty());
        view.content = settings::structures::content_spec(QStringLiteral("view"), 5, QStringLiteral("private"));
        view.placement = QStringLiteral("floating_window");
        view.geometry = QRect(10, 20, 400, 300);
        wall.assignments << view;
        next.displays.profiles << wall;
        QVERIFY(manager->set_user_settings(manager->current_account(), next));
        utils::manual_clock clock;
        MainWindow window(environment_of(manager, &clock));

        displays::activator* profiles = displays::activator::instance();
        profiles->activate(41, displays::activator::manual);
        QVERIFY(window.floatingWindows().isEmpty());
        clock.advance(0);
        QCOMPARE(window.floatingWindows().size(), 1);
        mixins::floating_window* opened = window.floatingWindows().first();
        QVERIFY(window.displayLayout()->owns_window(opened));
        auto* widget = dynamic_cast<QWidget*>(opened);
        QVERIFY(widget);
        const QRect area = displays::manager::instance()->screen_by_index(0)->availableGeometry();
        // The view window's minimum size may exceed the stored one; the position holds.
        QTRY_COMPARE_WITH_TIMEOUT(widget->window()->geometry().topLeft(), area.topLeft() + QPoint(10, 20),
                                  testsupport::event_deadline_ms);

        profiles->reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY_WITH_TIMEOUT(window.floatingWindows().isEmpty(), testsupport::event_deadline_ms);
        QVERIFY(!profiles->is_manual_mode());
    }
};

VELUNAR_TEST(main_window_monitor_menus_test)
#include "test_main_window_monitor_menus.moc"
