#include "mainwindow_fixture.h"
#include "core/logs/record.h"
#include "db/events/manager.h"
#include "db/servers.h"
#include "events/VPopupPanel.h"
#include "grid/VGrid.h"
#include "grid/VGridPlayer.h"
#include "grid/VGridView.h"
#include "grid/VGridWidget.h"
#include "grid/VVideoRenderer.h"
#include "grid/VZoneControl.h"
#include "grid/zones_model.h"
#include "mainwindow/MainWindow.h"
#include "settings/load_callbacks.h"
#include "settings/manager.h"
#include "sidenav/VSideNav.h"
#include "sidenav/sidenav_delegate.h"
#include "sidenav/sidenav_proxy.h"
#include "support/demo_clip.h"
#include "support/test_server.h"
#include "support/test_support.h"
#include "support/tree_row.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtTest/QtTest>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <memory>

namespace {

using node_tag = sidenav_model::node_tag;
using tag = sidenav_model::tag_compound;

// One colour per camera of the demo view, far apart from each other and from the
// grid's dark placeholder.
const QList<QRgb> camera_colors{0xc03030, 0x30a050, 0x3050c0, 0xc0a020};

bool close_to(const QColor& a, const QColor& b)
{
    // H.264 in 4:2:0 and the conversion back to RGB move a colour by a few steps.
    constexpr int tolerance = 20;
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

QList<VGridPlayer*> players_of(VGrid* grid)
{
    QList<VGridPlayer*> players;
    grid->grid()->for_each_cell(false, [&players](VGridWidget* cell) {
        if (auto* player = qobject_cast<VGridPlayer*>(cell))
            players << player;
    });
    return players;
}

QImage grab(QWidget& window)
{
    return window.windowHandle()->screen()->grabWindow(window.winId()).toImage();
}

QRect cell_rect(QWidget& window, QWidget* cell)
{
    return QRect(cell->mapTo(&window, QPoint(0, 0)), cell->size());
}

// The first row of the window's tree (expanded) with this name and kind.
QModelIndex row_of(MainWindow& window, const QString& name, node_tag type)
{
    window.tree()->expandAll();
    return testsupport::tree_row(*window.proxy(), name, type);
}

} // namespace

// The demo as a new user meets it: the demo server's cameras, the user file the demo
// writes, and the main window on a real (virtual) X display.
class demo_view_test : public QObject
{
    Q_OBJECT

    testsupport::temp_dir media;
    testsupport::temp_dir config;
    testsupport::test_server server;
    std::unique_ptr<settings::manager> manager;

    // Signed in again (the main window closing let the servers go), and as the
    // sign-in ends: the saved servers loaded, the event service told. Empty, or why not.
    QString sign_in_again()
    {
        QString error;
        if (db::servers::instance()->list().isEmpty()
            && !db::servers::instance()->add(QString(), server.address(), QStringLiteral("demo"),
                                             QStringLiteral("demo"), error, {}, {}, 5000))
            return error.isEmpty() ? QStringLiteral("not signed in") : error;
        db::servers::instance()->start(db::servers::load_cbs());
        return QString();
    }

    // Signed in again, the main window over the demo's settings, shown; null with
    // the reason in failure.
    std::unique_ptr<MainWindow> signed_in_window(QString& failure)
    {
        failure = sign_in_again();
        if (!failure.isEmpty())
            return nullptr;
        MainWindow::environment env;
        env.settings = manager.get();
        auto window = std::make_unique<MainWindow>(env);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) {
            failure = QStringLiteral("the main window was not exposed");
            return nullptr;
        }
        return window;
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QJsonObject cameras;
        for (int i = 0; i < camera_colors.size(); ++i) {
            const QString name = QStringLiteral("camera%1.flv").arg(i + 1);
            QString output;
            QVERIFY2(testsupport::make_demo_clip(media.file(name), camera_colors.at(i), 120, &output),
                     qPrintable(output));
            cameras.insert(QString::number(i + 1), name);
        }
        QVERIFY2(server.start(QStringLiteral(VELUNAR_DEMO_DATA_DIR)), qPrintable(server.error_text()));
        const QJsonObject control{{"folder", media.path()}, {"cameras", cameras}};
        QCOMPARE(server.post("/_control/media", QJsonDocument(control).toJson(), "application/json").status, 200);

        settings::manager::locations where;
        where.app_dir = config.file(QStringLiteral("app"));
        where.config_dir = config.file(QStringLiteral("config"));
        where.config_dirs = QStringList{where.config_dir};
        QDir().mkpath(where.app_dir);
        QString output;
        QVERIFY2(testsupport::run_program(
                     QStringLiteral("python3"),
                     {QStringLiteral(VELUNAR_DEMO_DATA_DIR "/../../demo_user.py"), "--server", server.address(),
                      "--file", QDir(where.config_dir).filePath(QStringLiteral("velunar.user.json"))},
                     &output),
                 qPrintable(output));
        manager = std::make_unique<settings::manager>(where);
        QVERIFY(manager->load(settings::load_callbacks()));
        QString error;
        QVERIFY2(db::servers::instance()->add(QString(), server.address(), QStringLiteral("demo"),
                                              QStringLiteral("demo"), error, {}, {}, 5000),
                 qPrintable(error));
        manager->set_current_account(settings::account(server.address(), QStringLiteral("demo"), QString()));
    }

    // The view remembered in the demo's user file plays in the main grid at start:
    // four moving pictures, each of its camera's colour; a double click on a camera
    // opens it alone, with the way back to the view.
    void the_demo_view_plays()
    {
        MainWindow::environment env;
        env.settings = manager.get();
        MainWindow window(env);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        VGrid* grid = window.mainGrid();
        const auto all_loaded = [grid] {
            const QList<VGridPlayer*> shown = players_of(grid);
            return shown.size() == 4
                   && std::all_of(shown.begin(), shown.end(), [](VGridPlayer* p) { return p->renderer()->is_loaded(); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(window.sections()->currentWidget() == grid && all_loaded(), 20000);
        QCOMPARE(grid->title(), QStringLiteral("Офис"));
        const QList<VGridPlayer*> players = players_of(grid);
        for (int i = 0; i < players.size(); ++i)
            QCOMPARE(players.at(i)->camera(), common::camera::ident(QString(), uint(i + 1)));

        // The view's row is selected, not the camera group of the same name, and the
        // cameras root is folded.
        const tag view(node_tag::private_views_element, 1);
        const QModelIndexList selected = window.tree()->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().data(sidenav_model::tag_role).value<tag>(), view);
        const QModelIndex cameras_root = window.proxy()->mapFromSource(window.model()->index_of(tag(node_tag::cameras, 0)));
        QVERIFY(!window.tree()->isExpanded(cameras_root));

        // Moving pictures of the right colours, the mark at the top of each.
        QImage before;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                before = grab(window);
                for (int i = 0; i < players.size(); ++i) {
                    if (!close_to(before.pixelColor(cell_rect(window, players.at(i)).center()), QColor(camera_colors.at(i))))
                        return false;
                }
                return true;
            }(),
            20000);
        // Two grabs 1000 ms apart differ inside every cell. A loaded machine may hold a
        // picture back for a moment: the pair is taken again until they do.
        QImage after;
        const auto every_cell_moved = [&] {
            QTest::qWait(1000);
            after = grab(window);
            for (int i = 0; i < players.size(); ++i) {
                const QRect cell = cell_rect(window, players.at(i));
                if (before.copy(cell) == after.copy(cell)) {
                    before = after;
                    return false;
                }
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(every_cell_moved(), 20000);
        for (int i = 0; i < players.size(); ++i) {
            const QColor centre = after.pixelColor(cell_rect(window, players.at(i)).center());
            QVERIFY2(close_to(centre, QColor(camera_colors.at(i))),
                     qPrintable(QStringLiteral("cell %1: %2 at the centre").arg(i).arg(centre.name())));
        }

        // A double click on the camera "Склад" opens it alone, once.
        const QModelIndex row = row_of(window, QStringLiteral("Склад"), node_tag::cameras_element);
        QVERIFY(row.isValid());
        window.tree()->scrollTo(row);
        const qint64 mark = testsupport::journal_mark();
        const QRect visual = window.tree()->visualRect(row);
        // Through the window, as the window system delivers it: press, release, press
        // (which the application turns into the double click), release.
        const QPoint at = window.tree()->viewport()->mapTo(&window, visual.center());
        QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        QTRY_VERIFY_WITH_TIMEOUT(players_of(grid).size() == 1 && players_of(grid).first()->renderer()->is_loaded(),
                                 20000);
        QTest::qWait(200);
        QCOMPARE(mainwindowtest::journal_texts(mark, logs::message_level::info).filter(QStringLiteral("Activating camera")),
                 QStringList{QStringLiteral("Activating camera -/3")});
        VGridPlayer* alone = players_of(grid).first();
        QCOMPARE(alone->camera(), common::camera::ident(QString(), 3));
        QCOMPARE(grid->title(), QStringLiteral("Склад"));
        QCOMPARE(window.findChild<QToolButton*>(QStringLiteral("section_name_btn"))->text().trimmed(),
                 QStringLiteral("Склад"));
        QVERIFY(!window.findChild<QToolButton*>(QStringLiteral("back_btn"))->isHidden());
        QCOMPARE(window.backTag(), view);
        QTRY_VERIFY_WITH_TIMEOUT(close_to(grab(window).pixelColor(cell_rect(window, alone).center()),
                                          QColor(camera_colors.at(2))),
                                 20000);
        QCOMPARE(manager->selected_view(), view);
        for (VGridPlayer* p : players_of(grid))
            p->prepare_close();
    }

    // The demo account has the event stream: "Экраны" offers "+" for alarm screens.
    void the_demo_offers_alarm_screens()
    {
        QString failure;
        const std::unique_ptr<MainWindow> shown = signed_in_window(failure);
        QVERIFY2(shown, qPrintable(failure));
        MainWindow& window = *shown;
        const auto* rows = qobject_cast<delegates::sidenav*>(window.tree()->itemDelegateForColumn(0));
        QVERIFY(rows);
        const auto screens_button = [&] {
            const QModelIndex screens = window.proxy()->mapFromSource(window.model()->index_of(tag(node_tag::screens, 0)));
            return screens.isValid() ? rows->button_type(screens) : VSideNav::none;
        };
        QTRY_COMPARE_WITH_TIMEOUT(screens_button(), VSideNav::add_alarm_monitor, 20000);
        QVERIFY(db::events::manager::instance()->is_sse_allowed());
        for (VGridPlayer* p : players_of(window.mainGrid()))
            p->prepare_close();
    }

    // What else the demo promises: the map and the plan, the report, the fifth camera,
    // the zone control of a guard user with its two zones, and a live event pushed
    // the way the README says raising a popup and the journal's badge.
    void the_demo_shows_zones_maps_reports_and_live_events()
    {
        QString failure;
        const std::unique_ptr<MainWindow> shown = signed_in_window(failure);
        QVERIFY2(shown, qPrintable(failure));
        MainWindow& window = *shown;

        // The rows by their names and kinds.
        QVERIFY(row_of(window, QStringLiteral("Первый этаж"), node_tag::maps_and_plans_plan).isValid());
        QVERIFY(row_of(window, QStringLiteral("Карта района"), node_tag::maps_and_plans_map).isValid());
        QVERIFY(row_of(window, QStringLiteral("Посетители за неделю"), node_tag::tm_report).isValid());
        QVERIFY(row_of(window, QStringLiteral("Двор"), node_tag::cameras_element).isValid());
        // The demo user is a guard user: its zone control lists the two zones.
        const QModelIndex zones = row_of(window, QStringLiteral("Управление зонами"), node_tag::guard_monitor);
        QVERIFY(zones.isValid());
        window.tree()->scrollTo(zones);
        QTest::mouseClick(window.tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          window.tree()->visualRect(zones).center());
        QTRY_VERIFY_WITH_TIMEOUT(window.sections()->currentWidget() == window.zoneControl(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(window.zoneControl()->model()->rowCount(), 2, 20000);

        // A live event. Which events pop up is read from the program's settings: the
        // demo user's rules go there too.
        const settings::account account(server.address(), QStringLiteral("demo"), QString());
        settings::manager::instance()->set_current_account(account);
        QVERIFY(settings::manager::instance()->set_user_settings(account, manager->user_settings()));
        // The streams of the earlier windows may still count as open until a push
        // finds them gone: an event is pushed again until one pops up.
        const QStringList push{QStringLiteral(VELUNAR_DEMO_DATA_DIR "/../../demo_live.py"), "--server",
                               server.host_port(), "--media", media.path(), "--events",
                               QStringLiteral(VELUNAR_DEMO_DATA_DIR "/events.json"), "--kind", "plate"};
        for (int attempt = 0; attempt < 20 && window.popupPanel()->shown_events().isEmpty(); ++attempt) {
            QString output;
            testsupport::run_program(QStringLiteral("python3"), push, &output);
            if (QTest::qWaitFor([&window] { return !window.popupPanel()->shown_events().isEmpty(); }, 2000))
                break;
        }
        QVERIFY(!window.popupPanel()->shown_events().isEmpty());
        const auto badges = window.model()
                                ->index_of(tag(node_tag::journal, 0))
                                .data(sidenav_model::notifications_role)
                                .value<sidenav_model::record_notifications_info>();
        QVERIFY(!badges.isEmpty());
        auto* counter = dynamic_cast<sidenav_model::record_counter*>(badges.first().get());
        QVERIFY(counter);
        QVERIFY(counter->count >= 1);
        for (VGridPlayer* p : players_of(window.mainGrid()))
            p->prepare_close();
    }
};

VELUNAR_TEST(demo_view_test)
#include "test_demo_view.moc"
