#include "core/logs/record.h"
#include "grid/VGridMap.h"
#include "grid/VGridPlan.h"
#include "grid/VGridView.h"
#include "grid/VZoneControl.h"
#include "support/test_support.h"

#include <QtTest/QtTest>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QMenu>

namespace {

using kind = common::grid::data_struct;

const QString other_server = QStringLiteral("{5a1d7c9e-0000-4000-8000-000000000001}");

// As the program's start does before its application exists: the cells load the web
// engine later, with their web module.
const int web_engine_prepared =
    testsupport::register_before_application([] { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); });

QStringList messages_since(qint64 id, int category)
{
    QStringList out;
    for (const logs::record& r : testsupport::journal_records_since(id, category))
        out += r.lines.join(QLatin1Char('\n'));
    return out;
}

QStringList camera_texts(const common::camera::ident_list& cameras)
{
    QStringList out;
    for (const common::camera::ident& camera : cameras)
        out += camera.to_string() + (camera.data.light ? QStringLiteral(" light") : QString());
    return out;
}

// Texts and command ids of a cell's menu entries, "text=id".
QStringList menu_of(VGridWidget& cell, bool in_view)
{
    QMenu menu;
    cell.fill_context_menu(&menu, in_view);
    QStringList out;
    for (QAction* action : menu.actions())
        out += QStringLiteral("%1=%2").arg(action->text()).arg(action->data().value<common::menu_item>().id);
    return out;
}

} // namespace

// What the web cells read from their page's address, their menus and identities,
// and the grid passing on the signals of a map or plan opened alone. No server is
// registered here: the cells load nothing.
class web_cell_rules_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        register_grid_widget_meta_types();
        common::camera::register_meta_types();
        qRegisterMetaType<QWidget*>("QWidget*const");
    }

    void page_addresses_join_with_one_slash_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("url");
        QTest::newRow("path with slash") << "http://127.0.0.1:8080" << "/account/map/embed"
                                         << "http://127.0.0.1:8080/account/map/embed";
        QTest::newRow("path without slash") << "http://127.0.0.1:8080" << "account/plan/5"
                                            << "http://127.0.0.1:8080/account/plan/5";
        QTest::newRow("address with slash") << "https://video.example/" << "/account/plan/5"
                                            << "https://video.example/account/plan/5";
        QTest::newRow("both with slashes") << "https://video.example//" << "//account/plan/5"
                                           << "https://video.example/account/plan/5";
        QTest::newRow("empty path") << "http://127.0.0.1:8080" << "" << "http://127.0.0.1:8080/";
    }

    void page_addresses_join_with_one_slash()
    {
        QFETCH(QString, address);
        QFETCH(QString, path);
        QFETCH(QString, url);
        QCOMPARE(VGridWebPage::page_url(address, path), url);
    }

    void identities()
    {
        VGridMap map;
        VGridPlan plan;
        QCOMPARE(map.objectName(), QStringLiteral("grid_map"));
        QCOMPARE(map.accessibleName(), QStringLiteral("Карта"));
        QCOMPARE(plan.objectName(), QStringLiteral("grid_plan"));
        QCOMPARE(plan.accessibleName(), QStringLiteral("План объекта"));
        for (VGridWebPage* cell : {static_cast<VGridWebPage*>(&map), static_cast<VGridWebPage*>(&plan)}) {
            QCOMPARE(cell->view()->objectName(), QStringLiteral("web_view"));
            QCOMPARE(cell->view()->accessibleName(), QStringLiteral("Веб-содержимое"));
            QCOMPARE(cell->view()->contextMenuPolicy(), Qt::NoContextMenu);
            QVERIFY(cell->view()->testAttribute(Qt::WA_NativeWindow));
        }
        // The map keeps a record from the start; its bounds are the site's default.
        auto* record = dynamic_cast<VGridMap::map_data_struct*>(map.cell_data().get());
        QVERIFY(record);
        QVERIFY(record->bounds.isEmpty());
    }

    // Without a registered server the cells keep what they are given and load nothing.
    void without_the_server_nothing_loads()
    {
        VGridMap map;
        const qint64 mark = testsupport::journal_mark();
        QVERIFY(map.open(storage::entry_key(other_server, storage::map, 3),
                         std::make_shared<VGridMap::map_data_struct>(QStringLiteral("[[1,2],[3,4]]"))));
        QCOMPARE(map.bounds(), QStringLiteral("[[1,2],[3,4]]"));
        QCOMPARE(map.data().key, storage::entry_key(other_server, storage::map, 3));
        QCOMPARE(map.data().text, QStringLiteral("[[1,2],[3,4]]"));
        const QStringList map_log = messages_since(mark, logs::category::map);
        QVERIFY2(map_log.contains(QStringLiteral("Server \"%1\" is unavailable").arg(other_server)), qPrintable(map_log.join(" | ")));

        VGridPlan plan;
        QVERIFY(plan.open(storage::entry_key(QString(), storage::plan, 5),
                          std::make_shared<VGridPlan::plan_data_struct>(QStringLiteral("Этаж 2"), QStringLiteral("/account/plan/5"))));
        QCOMPARE(plan.windowTitle(), QStringLiteral("Этаж 2"));
        QCOMPARE(plan.data().key, storage::entry_key(QString(), storage::plan, 5));
        const QStringList plan_log = messages_since(mark, logs::category::plan);
        QVERIFY2(plan_log.contains(QStringLiteral("Server \"\" is unavailable")), qPrintable(plan_log.join(" | ")));
    }

    void map_addresses_data()
    {
        QTest::addColumn<QStringList>("urls");        // given one after the other
        QTest::addColumn<QStringList>("bounds");      // bounds_changed, in order
        QTest::addColumn<QString>("kept");            // bounds afterwards
        QTest::addColumn<QStringList>("cameras");     // open_floating_cameras of the last address
        QTest::addColumn<QString>("plan");            // open_floating_plan of the last address
        QTest::addColumn<QString>("message");         // a record the last address writes

        const QString page = QStringLiteral("http://127.0.0.1:1/account/map/embed");
        QTest::newRow("same bounds twice")
            << QStringList{page + "?bounds=[[5,6],[7,8]]", page + "?bounds=[[5,6],[7,8]]"}
            << QStringList{"[[5,6],[7,8]]"} << "[[5,6],[7,8]]" << QStringList() << "" << "Extracted JSON: [[5,6],[7,8]]";
        QTest::newRow("bounds back to the opened ones")
            << QStringList{page + "?bounds=[[5,6],[7,8]]", page + "?bounds=[[1,2],[3,4]]"}
            << QStringList{"[[5,6],[7,8]]", "[[1,2],[3,4]]"} << "[[1,2],[3,4]]" << QStringList() << ""
            << "Extracted JSON: [[1,2],[3,4]]";
        QTest::newRow("no bounds item") << QStringList{page} << QStringList() << "[[1,2],[3,4]]" << QStringList() << ""
                                        << "No JSON found in the URL.";
        QTest::newRow("bounds without json") << QStringList{page + "?bounds=[1,2]"} << QStringList() << "[[1,2],[3,4]]"
                                             << QStringList() << "" << "No JSON found in the URL.";
        QTest::newRow("cameras") << QStringList{page + "#1,,3"} << QStringList() << "[[1,2],[3,4]]"
                                 << QStringList{other_server + "/1 light", other_server + "/0 light",
                                                other_server + "/3 light"}
                                 << "" << QStringLiteral("New URL: \"%1#1,,3\"").arg(page);
        QTest::newRow("empty fragment") << QStringList{page + "#"} << QStringList() << "[[1,2],[3,4]]"
                                        << QStringList{other_server + "/0 light"} << "" << "No JSON found in the URL.";
        QTest::newRow("pieces that are no numbers") << QStringList{page + "#x,7"} << QStringList() << "[[1,2],[3,4]]"
                                                    << QStringList{other_server + "/0 light", other_server + "/7 light"}
                                                    << "" << "No JSON found in the URL.";
        QTest::newRow("plan") << QStringList{page + "#/account/plan/5"} << QStringList() << "[[1,2],[3,4]]"
                              << QStringList() << "/account/plan/5" << "No JSON found in the URL.";
        QTest::newRow("bounds and cameras") << QStringList{page + "?bounds=[[9,9],[9,9]]#4"}
                                            << QStringList{"[[9,9],[9,9]]"} << "[[9,9],[9,9]]"
                                            << QStringList{other_server + "/4 light"} << ""
                                            << "Extracted JSON: [[9,9],[9,9]]";
    }

    void map_addresses()
    {
        QFETCH(QStringList, urls);
        QFETCH(QStringList, bounds);
        QFETCH(QString, kept);
        QFETCH(QStringList, cameras);
        QFETCH(QString, plan);
        QFETCH(QString, message);

        VGridMap map;
        QVERIFY(map.open(storage::entry_key(other_server, storage::map, 3),
                         std::make_shared<VGridMap::map_data_struct>(QStringLiteral("[[1,2],[3,4]]"))));
        QSignalSpy bounds_spy(&map, &VGridMap::bounds_changed);
        QSignalSpy plan_spy(&map, &VGridMap::open_floating_plan);
        QSignalSpy cameras_spy(&map, &VGridWebPage::open_floating_cameras);
        qint64 mark = 0;
        for (const QString& url : urls) {
            cameras_spy.clear();
            plan_spy.clear();
            mark = testsupport::journal_mark();
            map.view_url_changed(QUrl(url));
        }
        QStringList emitted;
        for (const QList<QVariant>& args : bounds_spy)
            emitted += args.at(0).toString();
        QCOMPARE(emitted, bounds);
        QCOMPARE(map.bounds(), kept);
        QCOMPARE(map.data().text, kept);
        if (cameras.isEmpty()) {
            QCOMPARE(cameras_spy.size(), 0);
        } else {
            QCOMPARE(cameras_spy.size(), 1);
            QCOMPARE(cameras_spy.at(0).at(0).value<QWidget*>(), &map);
            QCOMPARE(camera_texts(cameras_spy.at(0).at(1).value<common::camera::ident_list>()), cameras);
        }
        if (plan.isEmpty()) {
            QCOMPARE(plan_spy.size(), 0);
        } else {
            QCOMPARE(plan_spy.size(), 1);
            QCOMPARE(plan_spy.at(0).at(0).value<QWidget*>(), &map);
            QCOMPARE(plan_spy.at(0).at(1).toString(), plan);
        }
        const QStringList log = messages_since(mark, logs::category::map);
        QVERIFY2(log.contains(message), qPrintable(log.join(" | ")));
    }

    void plan_addresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QStringList>("cameras");     // open_floating_cameras
        QTest::addColumn<int>("archive_camera");      // openFloatingCamerasArchive; 0: none
        QTest::addColumn<QDateTime>("archive_time");

        const QString page = QStringLiteral("http://127.0.0.1:1/account/plan/5");
        const QDateTime march_first(QDate(2024, 3, 1), QTime(10, 20, 30));
        QTest::newRow("cameras") << page + "#CameraID=4,,6" << false
                                 << QStringList{"-/4 light", "-/0 light", "-/6 light"} << 0 << QDateTime();
        QTest::newRow("camera id without numbers") << page + "#CameraID=" << false << QStringList() << 0 << QDateTime();
        QTest::newRow("archive on close")
            << "http://127.0.0.1:1/account/camera/7/view?time=2024-03-01+10:20:30#close" << true << QStringList() << 7
            << march_first;
        QTest::newRow("close without a time") << "http://127.0.0.1:1/account/camera/7/view#close" << true
                                              << QStringList() << 0 << QDateTime();
        QTest::newRow("archive without close") << "http://127.0.0.1:1/account/camera/7/view?time=2024-03-01+10:20:30"
                                               << false << QStringList() << 7 << march_first;
        QTest::newRow("a time without a camera") << page + "?time=2024-03-01+10:20:30" << false << QStringList() << 0
                                                 << QDateTime();
        QTest::newRow("a bad time") << "http://127.0.0.1:1/account/camera/7/view?time=2024-13-01+10:20:30" << false
                                    << QStringList() << 0 << QDateTime();
        QTest::newRow("plain page") << page << false << QStringList() << 0 << QDateTime();
    }

    void plan_addresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, closes);
        QFETCH(QStringList, cameras);
        QFETCH(int, archive_camera);
        QFETCH(QDateTime, archive_time);

        QWidget grid;
        auto* plan = new VGridPlan(&grid);
        QVERIFY(plan->open(storage::entry_key(), std::make_shared<VGridPlan::plan_data_struct>(
                                                     QStringLiteral("Этаж 2"), QStringLiteral("/account/plan/5"))));
        grid.show();
        QVERIFY(plan->isVisible());
        QSignalSpy cameras_spy(plan, &VGridWebPage::open_floating_cameras);
        QList<QPair<QWidget*, QPair<int, QDateTime>>> archive;
        bool server_is_null = true;
        connect(plan, &VGridPlan::openFloatingCamerasArchive,
                [&](QWidget* parent, QList<QPair<int, db::server*>> list, QDateTime time) {
                    QCOMPARE(list.size(), 1);
                    server_is_null = list.first().second == nullptr;
                    archive.append({parent, {list.first().first, time}});
                });
        const qint64 mark = testsupport::journal_mark();
        plan->view_url_changed(QUrl(url));

        QCOMPARE(plan->isVisible(), !closes);
        if (cameras.isEmpty()) {
            QCOMPARE(cameras_spy.size(), 0);
        } else {
            QCOMPARE(cameras_spy.size(), 1);
            QCOMPARE(cameras_spy.at(0).at(0).value<QWidget*>(), plan);
            QCOMPARE(camera_texts(cameras_spy.at(0).at(1).value<common::camera::ident_list>()), cameras);
        }
        if (archive_camera == 0) {
            QVERIFY(archive.isEmpty());
        } else {
            QCOMPARE(archive.size(), 1);
            QCOMPARE(archive.first().first, plan);
            QCOMPARE(archive.first().second.first, archive_camera);
            QCOMPARE(archive.first().second.second, archive_time);
            QVERIFY(server_is_null); // no main server registered here
        }
        QVERIFY(messages_since(mark, logs::category::plan)
                    .contains(QStringLiteral("New URL: \"%1\"").arg(QUrl(url).toString())));
    }

    void menus_data()
    {
        QTest::addColumn<int>("cell_type");
        QTest::addColumn<bool>("edit_mode");
        QTest::addColumn<bool>("in_view");
        QTest::addColumn<QStringList>("entries");
        const QString remove = QStringLiteral("Удалить=1");
        const QString reset = QStringLiteral("Сбросить положение карты=8");
        for (int type : {int(kind::map), int(kind::plan), int(kind::zone_control)}) {
            const QString name = common::grid::data_struct::type_name(type);
            const QStringList first = type == kind::map ? QStringList{reset} : QStringList();
            QTest::addRow("%s, edit mode, in a view", qPrintable(name)) << type << true << true << first + QStringList{remove};
            QTest::addRow("%s, in a view", qPrintable(name)) << type << false << true << first;
            QTest::addRow("%s, edit mode, alone", qPrintable(name)) << type << true << false << QStringList();
            QTest::addRow("%s, alone", qPrintable(name)) << type << false << false << QStringList();
        }
    }

    void menus()
    {
        QFETCH(int, cell_type);
        QFETCH(bool, edit_mode);
        QFETCH(bool, in_view);
        QFETCH(QStringList, entries);
        std::unique_ptr<VGridWidget> cell;
        if (cell_type == kind::map)
            cell = std::make_unique<VGridMap>();
        else if (cell_type == kind::plan)
            cell = std::make_unique<VGridPlan>();
        else
            cell = std::make_unique<VZoneControl>();
        cell->set_edit_mode(edit_mode);
        QCOMPARE(menu_of(*cell, in_view), entries);
    }

    // A map or plan opened alone passes its requests on as the grid's own signals.
    void the_grid_relays_a_lone_map_and_plan()
    {
        VGridView grid;
        grid.set_server_lookup([](const common::camera::ident&) { return nullptr; });
        QSignalSpy bounds(&grid, &VGridView::map_bounds_changed);
        QSignalSpy cameras(&grid, &VGridView::open_floating_cameras);
        QSignalSpy plans(&grid, &VGridView::open_floating_plan);

        grid.open_map({}, QStringLiteral("[[1,2],[3,4]]"));
        auto* map = grid.findChild<VGridMap*>();
        QVERIFY(map);
        map->view_url_changed(QUrl(QStringLiteral("http://127.0.0.1:1/account/map/embed?bounds=[[5,6],[7,8]]#2,3")));
        QCOMPARE(bounds.size(), 1);
        QCOMPARE(bounds.at(0).at(0).toString(), QStringLiteral("[[5,6],[7,8]]"));
        QCOMPARE(cameras.size(), 1);
        QCOMPARE(cameras.at(0).at(0).value<QWidget*>(), map);
        QCOMPARE(camera_texts(cameras.at(0).at(1).value<common::camera::ident_list>()),
                 (QStringList{"-/2 light", "-/3 light"}));
        map->view_url_changed(QUrl(QStringLiteral("http://127.0.0.1:1/account/map/embed#/account/plan/5")));
        QCOMPARE(plans.size(), 1);
        QCOMPARE(plans.at(0).at(0).value<QWidget*>(), map);
        QCOMPARE(plans.at(0).at(1).toString(), QStringLiteral("/account/plan/5"));

        common::schema record;
        record.id = 5;
        record.name = QStringLiteral("Этаж 2");
        record.url = QStringLiteral("/account/plan/5");
        grid.open_plan({}, record);
        QTRY_VERIFY_WITH_TIMEOUT(!map_alive(grid, map), testsupport::event_deadline_ms);
        auto* plan = grid.findChild<VGridPlan*>();
        QVERIFY(plan);
        QCOMPARE(plan->title(), record.name);
        plan->view_url_changed(QUrl(QStringLiteral("http://127.0.0.1:1/account/plan/5#CameraID=8")));
        QCOMPARE(cameras.size(), 2);
        QCOMPARE(cameras.at(1).at(0).value<QWidget*>(), plan);
        QCOMPARE(camera_texts(cameras.at(1).at(1).value<common::camera::ident_list>()), QStringList{"-/8 light"});
        QCOMPARE(bounds.size(), 1);
        QCOMPARE(plans.size(), 1);
    }

private:
    static bool map_alive(const VGridView& grid, const VGridMap* map)
    {
        return grid.findChildren<VGridMap*>().contains(const_cast<VGridMap*>(map));
    }
};

VELUNAR_TEST(web_cell_rules_test)
#include "test_web_cell_rules.moc"
