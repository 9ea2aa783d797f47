#include "content_fixture.h"
#include "mainwindow_fixture.h"
#include "core/logs/record.h"
#include "displays/VScreens.h"
#include "grid/VGrid.h"
#include "mainwindow/VTopPanel.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "sidenav/VSideNav.h"
#include "sidenav/VSideNavBottomPanel.h"
#include "sidenav/sidenav_proxy.h"
#include "storage/controller.h"
#include "storage/schema.h"
#include "support/dialog_scope.h"
#include "widgets/web_view.h"

#include <QtCore/QJsonDocument>
#include <QtTest/QtTest>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

#include <algorithm>

using namespace contenttest;
using mainwindowtest::clear_registry;
using mainwindowtest::journal_texts;

namespace {

const tag yard(node_tag::private_views_element, 5);
const tag single(node_tag::private_views_element, 6);
const tag shared_map(node_tag::maps_and_plans_map, 9);

// The usual account: "Двор" (2x2 with cameras 1 and 2), "Один" (one cell) in a
// folder, and a map.
QJsonObject usual_sections(const tag& selected = tag())
{
    return QJsonObject{
        {"views", views_section({grid_view(5, "Двор", 2, 2, {1, 2}),
                                 folder("Папка", {grid_view(6, "Один", 1, 1), grid_view(8, "Пустой", 3, 3)})},
                                {}, selected)},
        {"maps", QJsonObject{{"list", QJsonArray{map_view(9, "Карта", "1,2")}}}}};
}

tag camera_tag(const sidenav_model& model, uint id)
{
    return model.find_tag(node_tag::cameras_element, [id](const QString&, const QVariant& data) {
        return data.value<common::camera::ident>().id != id;
    });
}

common::view view_of(const sidenav_model& model, const tag& t)
{
    return model.index_of(t).data(sidenav_model::data_role).value<common::view>();
}

QList<uint> camera_ids(const common::view& view)
{
    QList<uint> out;
    for (const common::view::cell& c : view.cells)
        out << c.camera.id;
    return out;
}

bool back_shown(MainWindow& window)
{
    return !window.findChild<QToolButton*>(QStringLiteral("back_btn"))->isHidden();
}

// Answers every question with the given button and lists the titles asked.
struct answers {
    QMessageBox::StandardButton answer = QMessageBox::No;
    QStringList asked;
    testsupport::dialog_scope scope;

    explicit answers(QMessageBox::StandardButton given)
        : answer(given)
        , scope(runners(this))
    {
    }

    static widgets::dialog_runners runners(answers* self)
    {
        widgets::dialog_runners r;
        r.message = [self](QWidget*, QMessageBox::Icon, const QString& title, const QString& text,
                           QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button) {
            self->asked << title + " | " + text;
            if (buttons != (QMessageBox::Yes | QMessageBox::No) || default_button != QMessageBox::NoButton)
                self->asked << "unexpected buttons";
            return self->answer;
        };
        return r;
    }
};

// Renames the element and its view, as naming an element in the tree does.
void rename(sidenav_model& model, const tag& t, const QString& name)
{
    common::view view = view_of(model, t);
    view.name = name;
    model.setData(model.index_of(t), QVariant::fromValue(view), sidenav_model::data_role);
    model.rename(t, name);
}

void begin_setup(MainWindow& window)
{
    window.model()->begin_edit();
    window.set_views_setup_mode(true);
}

} // namespace

// What a click on a tree element does in and outside the views setup mode, and
// the mode itself: entering, saving, discarding, the main grid's changes.
class main_window_setup_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }
    void cleanup() { clear_registry(); }

    // The back button after the journal, the quick player outside the setup, the
    // camera screens remembered and reapplied.
    void activation_bookkeeping()
    {
        server_fixture fixture;
        QVERIFY2(fixture.start({}), qPrintable(fixture.error));
        account_settings account;
        QVERIFY(account.load(usual_sections()));
        MainWindow window(environment_of(account.manager.get()));
        window.show();
        const tag journal(node_tag::journal, 0);
        window.activate_tag(yard);
        window.activate_tag(camera_tag(*window.model(), 1));
        QVERIFY(back_shown(window));
        window.activate_tag(journal);
        QVERIFY(!back_shown(window));
        window.activate_tag(journal);
        QVERIFY(!back_shown(window));

        const qint64 mark = testsupport::journal_mark();
        window.proxy()->set_hidden(tag(node_tag::quick_player_widget, 0), false);
        window.onSideNavClicked(proxy_index(window, tag(node_tag::quick_player_widget, 0)));
        QCOMPARE(window.currentTag(), journal);
        QVERIFY(journal_texts(mark, logs::message_level::info).filter("Switched to nav element 24:").isEmpty());

        const tag monitoring(node_tag::monitoring, 0);
        window.activate_tag(monitoring);
        QCOMPARE(window.sections()->currentWidget(), static_cast<QWidget*>(window.screensPage()));
        QCOMPARE(account.manager->selected_view(), monitoring);
        QCOMPARE(account.stored().value("views").toObject().value("selected").toObject().value("type").toString(),
                 QStringLiteral("monitoring"));
        QCOMPARE(window.screensPage()->restored_count(), 0);
        // The page holds the main server's cameras from the start.
        QVERIFY(window.screensPage()->page_cameras().contains(common::camera::ident(QString(), 1)));
        window.activate_tag(monitoring);
        QCOMPARE(window.screensPage()->restored_count(), 1);
        QVERIFY(!window.backTag().is_valid());
    }

    // A map named by "selected" opens at the show; a report opens on the report
    // page under its group's name.
    void map_at_show_and_report()
    {
        server_fixture fixture;
        QVERIFY2(fixture.start({}), qPrintable(fixture.error));
        account_settings account;
        QVERIFY(account.load(usual_sections(shared_map)));
        MainWindow window(environment_of(account.manager.get()));
        window.show();
        QCOMPARE(window.currentTag(), shared_map);
        QCOMPARE(window.mainGrid()->shown_tag(), shared_map);
        QCOMPARE(window.mainGrid()->map_bounds(), QStringLiteral("1,2"));

        const qint64 mark = testsupport::journal_mark();
        window.activate_tag(window.find_report_tag("/reports/traffic"));
        QCOMPARE(window.sections()->currentWidget(), static_cast<QWidget*>(window.webPage()));
        QVERIFY(journal_texts(mark, logs::message_level::info).contains("Opening report: /reports/traffic"));
        QCOMPARE(window.findChild<QToolButton*>(QStringLiteral("section_name_btn"))->text().trimmed(),
                 QStringLiteral("Отчёты аналитики/Посетители"));
        QVERIFY(!window.backTag().is_valid());
    }

    // Removing a folder keeps the shown view outside it; removing the view itself,
    // alone or with its folder, gives the empty page.
    void removed_rows()
    {
        account_settings account;
        QVERIFY(account.load(QJsonObject{
            {"views", views_section({folder("Папка", {grid_view(6, "Один", 1, 1)}), grid_view(5, "Двор", 2, 2)})}}));
        MainWindow window(environment_of(account.manager.get()));
        window.show();
        sidenav_model* model = window.model();
        const tag folder_tag = model->index(0, 0, model->private_views_index()).data(sidenav_model::tag_role).value<tag>();
        QCOMPARE(folder_tag.type, node_tag::private_views_dir);
        window.activate_tag(yard);
        model->remove_private_view_node(folder_tag);
        QCOMPARE(window.sections()->currentWidget(), window.mainGrid());
        model->remove_private_view_node(yard);
        QCOMPARE(window.sections()->currentWidget(), window.startPage());
    }

    // In the setup a camera goes into the shown view's first free cell (a 2x2 view
    // with two cameras takes two more, a one-cell view takes its camera without the
    // light stream); a plan goes into the view only right after a view.
    void adding_in_setup()
    {
        server_fixture fixture;
        QVERIFY2(fixture.start({}), qPrintable(fixture.error));
        account_settings account;
        QVERIFY(account.load(usual_sections(yard)));
        MainWindow window(environment_of(account.manager.get()));
        window.show();
        sidenav_model* model = window.model();
        begin_setup(window);
        QCOMPARE(window.currentTag(), yard);
        QCOMPARE(model->current(), yard);

        // The two free cells take the first two cameras not shown yet.
        window.add_camera_list_to_view({common::camera::ident(QString(), 2), common::camera::ident(QString(), 4),
                                        common::camera::ident(QString(), 3), common::camera::ident(QString(), 5)},
                                       model->index_of(yard), true);
        QCOMPARE(camera_ids(view_of(*model, yard)), (QList<uint>{1, 2, 4, 3}));
        // A server's cameras, at any depth of its groups.
        const tag empty_view(node_tag::private_views_element, 8);
        window.add_cameras_to_view(window.serverTags().value(QString()), model->index_of(empty_view), false);
        QCOMPARE(view_of(*model, empty_view).cameras(true).size(), 4);
        // A map and the quick player take the next free cells; an unknown kind nothing.
        window.add_entry_to_view(storage::entry_key(QString(), storage::map, 9), model->index_of(empty_view), false);
        window.add_entry_to_view(storage::entry_key(QString(), storage::quick_player, 0), model->index_of(empty_view),
                                 false);
        window.add_entry_to_view(storage::entry_key(QString(), storage::none, 0), model->index_of(empty_view), false);
        const common::view mixed = view_of(*model, empty_view);
        QCOMPARE(mixed.cells.at(4).key, storage::entry_key(QString(), storage::map, 9));
        QCOMPARE(mixed.cells.at(4).text, QStringLiteral("1,2"));
        QVERIFY(mixed.has_cell_type({storage::quick_player}));
        QCOMPARE(mixed.cells.at(6).is_valid(), false);

        window.activate_tag(single);
        window.activate_tag(camera_tag(*model, 3));
        const common::view one = view_of(*model, single);
        QCOMPARE(camera_ids(one), QList<uint>{3});
        QVERIFY(!one.cells.first().camera.data.light);
        QVERIFY(window.viewsSetup());

        // Right after a view a plan joins it.
        window.activate_tag(single);
        const tag plan = model->find_tag(node_tag::maps_and_plans_plan, [](const QString&, const QVariant&) { return false; });
        window.activate_tag(plan);
        QVERIFY(window.viewsSetup());
        QCOMPARE(window.mainGrid()->shown_tag(), single);

        // After a camera the setup ends first (asked, since the views changed).
        window.activate_tag(camera_tag(*model, 1));
        answers no(QMessageBox::No);
        window.activate_tag(plan);
        QCOMPARE(no.asked.size(), 1);
        QVERIFY(!window.viewsSetup());
        QCOMPARE(window.mainGrid()->shown_tag(), plan);
        QCOMPARE(camera_ids(view_of(*model, single)), QList<uint>{0});
    }

    // Entering the setup with no views and no maps shows the empty page; the mode
    // shows the bar and the quick player and leaves them with the mode.
    void setup_without_views()
    {
        account_settings account;
        QVERIFY(account.load({}));
        MainWindow window(environment_of(account.manager.get()));
        window.show();
        begin_setup(window);
        QCOMPARE(window.sections()->currentWidget(), window.startPage());
        QVERIFY(!window.findChild<VSideNavBottomPanel*>()->isHidden());
        QVERIFY(!window.proxy()->is_hidden(tag(node_tag::quick_player_widget, 0)));
        QVERIFY(window.tree()->is_setup_mode());
        window.on_views_setup_finished(false);
        QVERIFY(window.findChild<VSideNavBottomPanel*>()->isHidden());
        QVERIFY(window.proxy()->is_hidden(tag(node_tag::quick_player_widget, 0)));
        QVERIFY(!window.tree()->is_setup_mode());
    }

    void cancel_after_rename_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("admin");
        QTest::newRow("no") << int(QMessageBox::No) << true;
        QTest::newRow("yes, administrator") << int(QMessageBox::Yes) << true;
        QTest::newRow("yes, operator") << int(QMessageBox::Yes) << false;
    }

    // Cancelling after a rename asks; No restores the name and reopens the view
    // shown before, Yes stores the name locally and on the server (the common
    // object only for an account administrator).
    void cancel_after_rename()
    {
        QFETCH(int, answer);
        QFETCH(bool, admin);
        server_fixture fixture;
        QVERIFY2(fixture.start({}, admin), qPrintable(fixture.error));
        account_settings account;
        QVERIFY(account.load(usual_sections(yard)));
        MainWindow window(environment_of(account.manager.get()));
        window.show();
        begin_setup(window);
        rename(*window.model(), yard, QStringLiteral("Новый двор"));
        window.activate_tag(single);
        QVERIFY(fixture.server.clear_requests());
        answers given(static_cast<QMessageBox::StandardButton>(answer));
        window.on_views_setup_finished(false);
        QCOMPARE(given.asked, QStringList{"Настройки изменены | Настройки видов были изменены. Сохранить изменения?"});
        QVERIFY(!window.viewsSetup());
        const QString stored_name =
            account.stored().value("views").toObject().value("priv").toArray().at(0).toObject().value("name").toString();
        QStringList sent;
        for (const testsupport::logged_request& r : requests_to(fixture.server, "/api/SetAccountPreset"))
            sent << r.value("IsPublic");
        if (answer == QMessageBox::No) {
            QCOMPARE(window.model()->index_of(yard).data().toString(), QStringLiteral("Двор"));
            QCOMPARE(window.mainGrid()->shown_tag(), single);
            QCOMPARE(stored_name, QStringLiteral("Двор"));
            QVERIFY(sent.isEmpty());
            // A sole server's camera tree opens one level.
            const QModelIndex cameras = proxy_index(window, tag(node_tag::cameras, 0));
            QVERIFY(window.tree()->isExpanded(cameras));
            QVERIFY(window.tree()->isExpanded(window.proxy()->index(0, 0, cameras)));
            return;
        }
        QCOMPARE(window.model()->index_of(yard).data().toString(), QStringLiteral("Новый двор"));
        QCOMPARE(stored_name, QStringLiteral("Новый двор"));
        QCOMPARE(sent, (admin ? QStringList{"1", "0"} : QStringList{"0"}));
        const QByteArray value = requests_to(fixture.server, "/api/SetAccountPreset").last().value("Value").toUtf8();
        QVERIFY(value.startsWith("{\"maps\":[") && value.contains(",\"version\":3,\"views\":["));
        QVERIFY(value.contains("Новый двор"));
    }

    void grid_change_data()
    {
        QTest::addColumn<bool>("in_setup");
        QTest::newRow("outside the setup") << false;
        QTest::newRow("in the setup") << true;
    }

    // The main grid's change of the shown view keeps the stored name; outside the
    // setup it is stored at once, in it only when the setup is saved.
    void grid_change()
    {
        QFETCH(bool, in_setup);
        server_fixture fixture;
        QVERIFY2(fixture.start({}), qPrintable(fixture.error));
        account_settings account;
        QVERIFY(account.load(usual_sections(yard)));
        MainWindow window(environment_of(account.manager.get()));
        window.show();
        if (in_setup)
            begin_setup(window);
        common::view changed = view_of(*window.model(), yard);
        changed.name = QStringLiteral("Имя из сетки");
        changed.set_camera(3, common::camera::ident(QString(), 4));
        QVERIFY(fixture.server.clear_requests());
        emit window.mainGrid()->view_data_changed(yard, changed);
        QCOMPARE(view_of(*window.model(), yard).name, QStringLiteral("Двор"));
        QCOMPARE(camera_ids(view_of(*window.model(), yard)), (QList<uint>{1, 2, 0, 4}));
        const auto stored_cells = [&account] {
            return account.stored().value("views").toObject().value("priv").toArray().at(0).toObject().value("cameras").toArray();
        };
        QCOMPARE(stored_cells().at(3).toObject().value("id").toInt(), in_setup ? 0 : 4);
        QCOMPARE(requests_to(fixture.server, "/api/SetAccountPreset").isEmpty(), in_setup);
        if (!in_setup) {
            // A camera opened alone changed in the grid: its element keeps its camera.
            const tag camera = camera_tag(*window.model(), 2);
            emit window.mainGrid()->view_data_changed(camera, changed);
            QCOMPARE(window.model()->index_of(camera).data(sidenav_model::data_role).value<common::camera::ident>().id,
                     2u);
            return;
        }
        window.on_views_setup_finished(true);
        QCOMPARE(stored_cells().at(3).toObject().value("id").toInt(), 4);
        QCOMPARE(requests_to(fixture.server, "/api/SetAccountPreset").size(), 2);
    }

    // A map moved in the setup keeps its bounds in the tree and the map store.
    void map_bounds()
    {
        server_fixture fixture;
        QVERIFY2(fixture.start({}), qPrintable(fixture.error));
        account_settings account;
        QVERIFY(account.load(usual_sections(shared_map)));
        MainWindow window(environment_of(account.manager.get()));
        window.show();
        emit window.mainGrid()->map_bounds_changed(QStringLiteral("5,6"));
        QCOMPARE(view_of(*window.model(), shared_map).bounds, QStringLiteral("1,2"));
        begin_setup(window);
        emit window.mainGrid()->map_bounds_changed(QStringLiteral("5,6"));
        QCOMPARE(view_of(*window.model(), shared_map).bounds, QStringLiteral("5,6"));
        QCOMPARE(storage::controller::instance()->get_map(storage::entry_key(QString(), storage::map, 9)).bounds,
                 QStringLiteral("5,6"));
    }

    // What is stored while a setup runs outlives its cancel: an alarm screen added,
    // and the cameras of a server added.
    void cancel_keeps_what_was_stored()
    {
        server_fixture fixture;
        QVERIFY2(fixture.start({}), qPrintable(fixture.error));
        account_settings account;
        QVERIFY(account.load(usual_sections(yard)));
        MainWindow window(environment_of(account.manager.get()));
        window.show();
        begin_setup(window);
        rename(*window.model(), yard, QStringLiteral("Новый двор"));

        settings::user_settings next = account.manager->user_settings().deep_copy();
        common::alarm_monitor added;
        added.id = 77;
        added.name = QStringLiteral("Новый экран");
        next.alarm_monitors.append(added);
        account.manager->set_user_settings(account.manager->current_account(), next);
        window.load_alarm_monitors();
        QVERIFY2(fixture.add_server(QStringLiteral("Второй")), qPrintable(fixture.error));
        QCOMPARE(window.serverTags().size(), 2);

        answers no(QMessageBox::No);
        window.on_views_setup_finished(false);
        QCOMPARE(window.model()->index_of(yard).data().toString(), QStringLiteral("Двор"));
        QVERIFY(window.model()->contains(tag(node_tag::alarm_monitor, 77)));
        QCOMPARE(account.stored().value("alarm_monitors").toArray().size(), 1);
        QCOMPARE(window.serverTags().size(), 2);
        for (const tag& server : window.serverTags())
            QVERIFY(window.model()->contains(server));
        QCOMPARE(window.model()->rowCount(window.model()->index_of(tag(node_tag::cameras, 0))), 2);
    }
};

VELUNAR_TEST(main_window_setup_test)
#include "test_main_window_setup.moc"
