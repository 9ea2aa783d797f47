#include "content_fixture.h"
#include "mainwindow_fixture.h"
#include "core/logs/record.h"
#include "db/events/event.h"
#include "api/client.h"
#include "db/server.h"
#include "db/servers.h"
#include "displays/reports_provider.h"
#include "grid/VGrid.h"
#include "settings/manager.h"
#include "settings/structures/assignment.h"
#include "sidenav/VSideNav.h"
#include "sidenav/sidenav_proxy.h"
#include "storage/controller.h"
#include "storage/schema.h"
#include "support/dialog_scope.h"

#include <QtCore/QJsonDocument>
#include <QtTest/QtTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStackedWidget>

#include <algorithm>
#include <functional>

using namespace contenttest;
using mainwindowtest::clear_registry;
using mainwindowtest::journal_texts;

namespace {

QByteArray json(const QJsonValue& value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson() : QJsonDocument(value.toObject()).toJson();
}

QJsonObject report(const QJsonValue& id, const QString& name, const QJsonValue& parent, const QString& url = QString())
{
    return QJsonObject{{"ID", id}, {"Name", name}, {"ParentID", parent}, {"URL", url}};
}

QJsonObject areas(const QJsonArray& analytics, const QJsonArray& pacs = {})
{
    return QJsonObject{{"Analytics", QJsonObject{{"Items", analytics}}},
                       {"Guard", QJsonObject{{"Items", QJsonArray()}}},
                       {"PACS", QJsonObject{{"Items", pacs}}}};
}

// The elements below the tag, depth first, as "parent/child" paths of names;
// pinned elements left out.
QStringList paths(const sidenav_model& model, const tag& parent)
{
    QStringList out;
    const std::function<void(const QModelIndex&, const QString&)> walk = [&](const QModelIndex& index,
                                                                            const QString& prefix) {
        for (int row = 0; row < model.rowCount(index); ++row) {
            const QModelIndex child = model.index(row, 0, index);
            const tag t = child.data(sidenav_model::tag_role).value<tag>();
            if (t.type == node_tag::journal || t.type == node_tag::quick_player_widget)
                continue;
            const QString path = prefix + child.data().toString();
            out << path;
            walk(child, path + QLatin1Char('/'));
        }
    };
    walk(model.index_of(parent), QString());
    return out;
}

bool any_contains(const QStringList& texts, const QString& part)
{
    return std::any_of(texts.begin(), texts.end(), [&part](const QString& t) { return t.contains(part); });
}

QJsonObject schema(int id, const QString& name)
{
    return QJsonObject{{"ID", id}, {"Name", name}, {"ParentID", 0}, {"URL", QStringLiteral("/plans/%1").arg(id)}};
}

db::events::event_ptr plan_event(int subject, const QString& server)
{
    const QJsonObject object{{"ID", 1}, {"CameraID", 0}, {"EventSubjectID", subject}, {"CTS", 1700000000}};
    return db::events::make_event(QJsonDocument(object), server);
}

tag plan_tag(const sidenav_model& model, int id, const QString& server)
{
    return model.find_tag(node_tag::maps_and_plans_plan, [&](const QString&, const QVariant& data) {
        const common::schema plan = data.value<common::schema>();
        return plan.id != id || plan.server != server;
    });
}

} // namespace

// The tree's content besides views and cameras: reports, alarm screens, maps and
// plans, new maps and views, the element of a display-profile assignment, and the
// plans reloaded on plan events.
class main_window_content_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }
    void cleanup() { clear_registry(); }

    // At start the server copy of views is read (common, then private), and the
    // reports after it; the shared areas put the analytics group with its report
    // under the events root.
    void start_requests()
    {
        server_fixture fixture;
        QVERIFY2(fixture.start({}), qPrintable(fixture.error));
        account_settings account;
        QVERIFY(account.load({}));
        QVERIFY(fixture.server.clear_requests());
        MainWindow window(environment_of(account.manager.get()));
        QStringList order;
        for (const testsupport::logged_request& r : fixture.server.requests()) {
            if (r.path == QLatin1String("/api/GetAccountPreset"))
                order << r.path + QLatin1Char(' ') + r.value("IsPublic");
            else if (r.path == QLatin1String("/api/GetUserAreaSettings"))
                order << r.path;
        }
        QCOMPARE(order, (QStringList{"/api/GetAccountPreset 1", "/api/GetAccountPreset 0", "/api/GetUserAreaSettings"}));
        QCOMPARE(paths(*window.model(), tag(node_tag::events, 0)),
                 (QStringList{"Отчёты аналитики", "Отчёты аналитики/Посетители", "Охрана"}));
        QCOMPARE(window.report_links(), (QList<QPair<QString, QString>>{{"Посетители", "/reports/traffic"},
                                                                       {"Охрана", "/reports/guard"}}));
        // The display-profile editor asks the window's tree.
        QCOMPARE(displays::reports(), window.report_links());
    }

    void reports_data()
    {
        QTest::addColumn<QJsonObject>("areas");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("pacs");
        QTest::addColumn<QStringList>("warned"); // ids named by warnings
        QTest::newRow("numeric ids") << areas({report(1, "Группа", 0), report(2, "Отчёт", 1, "/r/2"),
                                               report(3, "Второй", 0, "/r/3")})
                                     << QStringList{"Группа", "Группа/Отчёт", "Второй"} << QStringList()
                                     << QStringList();
        QTest::newRow("any depth, any order")
            << areas({report("9", "Глубокий", "5", "/r/9"), report("5", "Вложенная", "4"), report("4", "Верхняя", ""),
                      report("2", "Первая", "")})
            << QStringList{"Первая", "Верхняя", "Верхняя/Вложенная", "Верхняя/Вложенная/Глубокий"} << QStringList()
            << QStringList();
        QTest::newRow("unknown parent and a loop")
            << areas({report("7", "Сирота", "99", "/r/7"), report("3", "А", "4"), report("4", "Б", "3"),
                      report("1", "Дочь петли", "3", "/r/1")})
            << QStringList{"А", "А/Дочь петли", "Б", "Сирота"} << QStringList() << QStringList{"7", "3", "4"};
        QTest::newRow("pacs") << areas({}, {report("1", "Проходы", "", "/pacs/1")}) << QStringList()
                              << QStringList{"Проходы"} << QStringList();
    }

    // Report items attach by "ID" at any depth and in any order; numbers read as
    // their decimal text; an item without a usable parent is shown at the top with
    // a warning naming it; the top level goes by number.
    void reports()
    {
        QFETCH(QJsonObject, areas);
        QFETCH(QStringList, events);
        QFETCH(QStringList, pacs);
        QFETCH(QStringList, warned);
        server_fixture fixture;
        QVERIFY2(fixture.start({{"areas.json", json(areas)}}), qPrintable(fixture.error));
        account_settings account;
        QVERIFY(account.load({}));
        const qint64 mark = testsupport::journal_mark();
        MainWindow window(environment_of(account.manager.get()));
        QCOMPARE(paths(*window.model(), tag(node_tag::events, 0)), events);
        QCOMPARE(paths(*window.model(), tag(node_tag::pacs, 0)), pacs);
        const QStringList warnings = journal_texts(mark, logs::message_level::warning);
        for (const QString& id : warned)
            QVERIFY2(any_contains(warnings, QStringLiteral("report item %1 ").arg(id)), qPrintable(warnings.join('\n')));
        if (warned.isEmpty())
            QVERIFY2(!any_contains(warnings, QStringLiteral("report item")), qPrintable(warnings.join('\n')));
    }

    // Two alarm screens of one id (a hand-edited file): the first and the others
    // load, the repeated one is left out with a warning naming its tag.
    void repeated_alarm_screen()
    {
        const QJsonArray monitors{QJsonObject{{"id", 4}, {"name", "Первый"}}, QJsonObject{{"id", 4}, {"name", "Повтор"}},
                                  QJsonObject{{"id", 6}, {"name", "Другой"}}};
        account_settings account;
        QVERIFY(account.load({{"alarm_monitors", monitors}}));
        const qint64 mark = testsupport::journal_mark();
        MainWindow window(environment_of(account.manager.get()));
        QCOMPARE(paths(*window.model(), tag(node_tag::screens, 0)).filter(QRegularExpression("^(?!Мониторинг)")),
                 (QStringList{"Первый", "Другой"}));
        QVERIFY(any_contains(journal_texts(mark, logs::message_level::warning), QStringLiteral("1:4")));
        window.load_alarm_monitors();
        QCOMPARE(paths(*window.model(), tag(node_tag::screens, 0)).filter(QRegularExpression("^(?!Мониторинг)")),
                 (QStringList{"Первый", "Другой"}));
    }

    // Plans go ahead of the map folders and maps whichever loads first; each map
    // is in the map store.
    void maps_and_plans()
    {
        server_fixture fixture;
        QVERIFY2(fixture.start({}), qPrintable(fixture.error));
        account_settings account;
        QVERIFY(account.load({{"maps", QJsonObject{{"list", QJsonArray{folder("Папка", {map_view(31, "Вложенная", "1,2")}),
                                                                        map_view(32, "Карта", "3,4")}}}}}));
        MainWindow window(environment_of(account.manager.get()));
        const QStringList expected{"Первый этаж", "Папка", "Папка/Вложенная", "Карта"};
        QCOMPARE(paths(*window.model(), tag(node_tag::maps_and_plans, 0)), expected);
        window.load_maps();
        window.load_plans();
        QCOMPARE(paths(*window.model(), tag(node_tag::maps_and_plans, 0)), expected);
        QCOMPARE(storage::controller::instance()->get_map(storage::entry_key(QString(), storage::map, 31)).bounds,
                 QStringLiteral("1,2"));
        // Every row below the root shows its icon (an image missing from the
        // resources draws nothing).
        const std::function<void(const QModelIndex&)> check_icons = [&](const QModelIndex& parent) {
            for (int r = 0; r < window.model()->rowCount(parent); ++r) {
                const QModelIndex row = window.model()->index(r, 0, parent);
                const QIcon icon = row.data(Qt::DecorationRole).value<QIcon>();
                QVERIFY2(!icon.pixmap(24, 24).isNull(), qPrintable(row.data().toString()));
                check_icons(row);
            }
        };
        check_icons(window.model()->index_of(tag(node_tag::maps_and_plans, 0)));
    }

    void create_view_data()
    {
        QTest::addColumn<uint>("count");
        QTest::addColumn<int>("grid_width"); // 0: no grid given
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("icon"); // "" for none
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("cells");
        QTest::newRow("2x2") << 4u << 0 << "2x2" << ":svg/cam_view/grid2.svg" << QSize(2, 2) << 4;
        QTest::newRow("one camera") << 1u << 0 << "1 камера" << ":svg/cam_view/grid1.svg" << QSize(1, 1) << 1;
        QTest::newRow("5 cells") << 5u << 0 << "" << "" << QSize(2, 2) << 5;
        QTest::newRow("given grid") << 4u << 3 << "Особый" << ":svg/cam_view/grid_merged.svg" << QSize(3, 2) << 6;
    }

    // A new view below a views root: name, icon and grid by its size, empty cells;
    // it is current, shown in the main grid and its name editor is open.
    void create_view()
    {
        QFETCH(uint, count);
        QFETCH(int, grid_width);
        QFETCH(QString, name);
        QFETCH(QString, icon);
        QFETCH(QSize, size);
        QFETCH(int, cells);
        account_settings account;
        QVERIFY(account.load({}));
        MainWindow window(environment_of(account.manager.get()));
        window.create_view(count, tag(node_tag::private_views, 0), QModelIndex(),
                           grid_width ? common::view::grid_config(quint64(grid_width), 2) : common::view::grid_config());
        sidenav_model* model = window.model();
        QCOMPARE(model->rowCount(model->private_views_index()), 1);
        const QModelIndex element = model->index(0, 0, model->private_views_index());
        const tag t = element.data(sidenav_model::tag_role).value<tag>();
        const common::view view = element.data(sidenav_model::data_role).value<common::view>();
        QCOMPARE(t.type, node_tag::private_views_element);
        QCOMPARE(quint32(view.id), t.id);
        QCOMPARE(element.data().toString(), name);
        QCOMPARE(view.grid_size(), size);
        QCOMPARE(view.cells.size(), cells);
        const QIcon shown = element.data(Qt::DecorationRole).value<QIcon>();
        if (icon.isEmpty())
            QVERIFY(shown.isNull());
        else
            QCOMPARE(shown.pixmap(24, 24).toImage(), sidenav_model::make_icon(QIcon(icon), true).pixmap(24, 24).toImage());
        QCOMPARE(window.currentTag(), t);
        QCOMPARE(window.tree()->currentIndex(), proxy_index(window, t));
        QVERIFY(window.tree()->viewport()->findChild<QLineEdit*>());
    }

    void oversized_view_is_refused_data()
    {
        QTest::addColumn<int>("side");
        QTest::newRow("11 x 11") << 11;
        QTest::newRow("100 x 100") << 100;
    }

    // A remembered view of more cells than the client's largest grid (an edited
    // file, a server copy) is refused with a message naming its size, and the next
    // start does not try it again; the largest grid still opens.
    void oversized_view_is_refused()
    {
        QFETCH(int, side);
        const tag big(node_tag::private_views_element, 41);
        const tag largest(node_tag::private_views_element, 42);
        account_settings account;
        QVERIFY(account.load(
            {{"views", views_section({grid_view(41, "Стена", side, side), grid_view(42, "Десять", 10, 10)}, {}, big)}}));
        QStringList boxes;
        widgets::dialog_runners runners;
        runners.message = [&boxes](QWidget*, QMessageBox::Icon, const QString& title, const QString& text,
                                   QMessageBox::StandardButtons, QMessageBox::StandardButton) {
            boxes << title + " | " + text;
            return QMessageBox::Ok;
        };
        testsupport::dialog_scope scope(runners);
        {
            MainWindow window(environment_of(account.manager.get()));
            window.show();
            QCOMPARE(boxes, QStringList{QStringLiteral("Вид не открыт | Вид «Стена» из %1×%1 ячеек слишком велик: "
                                                       "открываются виды не больше 10×10 ячеек.")
                                            .arg(side)});
            QVERIFY(window.mainGrid()->shown_tag() != big);
            QVERIFY(account.stored_selection() != big);
            window.activate_tag(largest);
            QCOMPARE(window.mainGrid()->shown_tag(), largest);
            QCOMPARE(boxes.size(), 1);
            window.activate_tag(big);
            QCOMPARE(boxes.size(), 2);
            QCOMPARE(account.stored_selection(), largest);
            window.openFloatingView(nullptr, big, window.model()->index_of(big).data(sidenav_model::data_role)
                                                      .value<common::view>(), QString(), true);
            QCOMPARE(boxes.size(), 3);
            QVERIFY(window.floatingWindows().isEmpty());
        }
        boxes.clear();
        QVERIFY(account.reload());
        MainWindow next(environment_of(account.manager.get()));
        next.show();
        QVERIFY(boxes.isEmpty());
        QCOMPARE(next.mainGrid()->shown_tag(), largest);
    }

    // A new map below the maps root: "Новая карта", in the map store with empty
    // bounds, shown in the main grid.
    void create_map()
    {
        server_fixture fixture;
        QVERIFY2(fixture.start({}), qPrintable(fixture.error));
        account_settings account;
        QVERIFY(account.load({}));
        MainWindow window(environment_of(account.manager.get()));
        window.create_map(tag(node_tag::cameras, 0));
        QCOMPARE(window.model()->named_data_of_type(node_tag::maps_and_plans_map).size(), 0);
        window.create_map(tag(node_tag::maps_and_plans, 0));
        const tag t = window.currentTag();
        QCOMPARE(t.type, node_tag::maps_and_plans_map);
        QCOMPARE(window.model()->index_of(t).data().toString(), QStringLiteral("Новая карта"));
        const storage::map_info stored =
            storage::controller::instance()->get_map(storage::entry_key(QString(), storage::map, t.id));
        QCOMPARE(stored.name, QStringLiteral("Новая карта"));
        QVERIFY(stored.bounds.isEmpty());
        QCOMPARE(window.sections()->currentWidget(), window.mainGrid());
        QCOMPARE(window.mainGrid()->shown_tag(), t);
    }

    void assignment_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<qint64>("ref_id");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("expected"); // a tag's text, or "plan", "report", "guard"
        QTest::newRow("common view, absent") << "view" << qint64(7) << "common" << "4:7";
        QTest::newRow("private view") << "view" << qint64(7) << "private" << "7:7";
        QTest::newRow("map") << "map" << qint64(3) << "" << "21:3";
        QTest::newRow("monitoring") << "monitoring" << qint64(0) << "" << "23:0";
        QTest::newRow("journal") << "events" << qint64(0) << "" << "13:0";
        QTest::newRow("alarm screen") << "alarm_monitor" << qint64(5) << "" << "1:5";
        QTest::newRow("report") << "report" << qint64(0) << "/reports/guard" << "report";
        QTest::newRow("unknown report") << "report" << qint64(0) << "/nowhere" << "0:0";
        QTest::newRow("plan") << "plan" << qint64(1) << "" << "plan";
        QTest::newRow("plan of another server") << "plan" << qint64(1) << "other" << "0:0";
        QTest::newRow("guard zones") << "guard_monitor" << qint64(0) << "" << "guard";
        QTest::newRow("unknown") << "clock" << qint64(1) << "" << "0:0";
    }

    void assignment()
    {
        QFETCH(QString, type);
        QFETCH(qint64, ref_id);
        QFETCH(QString, scope);
        QFETCH(QString, expected);
        server_fixture fixture;
        QVERIFY2(fixture.start({}), qPrintable(fixture.error));
        account_settings account;
        QVERIFY(account.load({}));
        MainWindow window(environment_of(account.manager.get()));
        settings::structures::assignment a;
        a.content = settings::structures::content_spec(type, ref_id, scope);
        const tag found = window.tag_for_assignment(a);
        if (expected == QLatin1String("plan"))
            QCOMPARE(found, plan_tag(*window.model(), 1, QString()));
        else if (expected == QLatin1String("report"))
            QCOMPARE(window.model()->index_of(found).data().toString(), QStringLiteral("Охрана"));
        else if (expected == QLatin1String("guard"))
            QCOMPARE(found.type, node_tag::guard_monitor);
        else
            QCOMPARE(found.to_string(), expected);
        if (expected.size() > 4)
            QVERIFY(found.is_valid());
    }

    // A plan event of a known server reloads its plans: the shown plan reopens
    // with its new content, a plan gone gives the empty page; a plan of the same
    // id on another server is not taken for it.
    void plan_events()
    {
        server_fixture fixture;
        QVERIFY2(fixture.start({}), qPrintable(fixture.error));
        QVERIFY(fixture.server.set_schemas("op", {schema(5, "Склад")}));
        QVERIFY(fixture.server.set_schemas("admin", {schema(5, "Офис")}));
        db::servers::instance()->find(QString())->api()->reloadUserSettings();
        QVERIFY2(fixture.add_server(QStringLiteral("Второй"), false), qPrintable(fixture.error));
        const QString other = db::servers::instance()->list().last()->ident();
        QVERIFY(!other.isEmpty());
        account_settings account;
        QVERIFY(account.load({}));
        MainWindow window(environment_of(account.manager.get()));
        sidenav_model* model = window.model();
        const tag office = plan_tag(*model, 5, QString());
        QVERIFY(office.is_valid());
        QVERIFY(plan_tag(*model, 5, other).is_valid());
        window.activate_tag(office);
        QCOMPARE(window.mainGrid()->shown_tag(), office);

        // Another server's event leaves the shown plan where it is.
        window.on_sse_event(QStringLiteral("{unknown}"), plan_event(414, QStringLiteral("{unknown}")));
        QCOMPARE(window.currentTag(), office);

        QVERIFY(fixture.server.set_schemas("admin", {schema(5, "Офис, 2 этаж")}));
        QVERIFY(fixture.server.clear_requests());
        window.on_sse_event(QString(), plan_event(414, QString()));
        QCOMPARE(requests_to(fixture.server, "/api/GetUserSettings").size(), 1);
        const tag renamed = plan_tag(*model, 5, QString());
        QCOMPARE(window.currentTag(), renamed);
        QCOMPARE(model->index_of(renamed).data().toString(), QStringLiteral("Офис, 2 этаж"));
        QCOMPARE(window.mainGrid()->shown_tag(), renamed);
        QCOMPARE(window.sections()->currentWidget(), window.mainGrid());

        QVERIFY(fixture.server.set_schemas("admin", {}));
        window.on_sse_event(QString(), plan_event(415, QString()));
        QCOMPARE(window.sections()->currentWidget(), window.startPage());
        QVERIFY(!plan_tag(*model, 5, QString()).is_valid());
        QVERIFY(plan_tag(*model, 5, other).is_valid());
    }
};

VELUNAR_TEST(main_window_content_test)
#include "test_main_window_content.moc"
