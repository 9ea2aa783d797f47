#include "core/logs/record.h"
#include "archive/VTimeline.h"
#include "db/servers.h"
#include "grid/VGridMap.h"
#include "grid/VGridPlayer.h"
#include "grid/VGridQuickPlayer.h"
#include "grid/VGridView.h"
#include "grid/VGridWidget.h"
#include "grid/VPlayerButtons.h"
#include "grid/VVideoRenderer.h"
#include "grid/VZoneControl.h"
#include "settings/account.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "storage/controller.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMimeData>
#include <QtGui/QDrag>
#include <QtGui/QDropEvent>
#include <QtTest/QtTest>
#include <QtWidgets/QGridLayout>

using cell_list = QList<common::view::cell>;
Q_DECLARE_METATYPE(cell_list)
using tag_t = sidenav_tags::tag_compound;
using node = sidenav_tags::node_tag;

namespace {

QStringList messages_since(qint64 id, int category)
{
    QStringList out;
    for (const logs::record& r : testsupport::journal_records_since(id, category))
        out += r.lines.join(QLatin1Char('\n'));
    return out;
}

// A player thread that never reads a stream.
class idle_thread : public PlayerThread
{
public:
    explicit idle_thread(const common::camera::ident& camera)
        : PlayerThread(camera, QDateTime(), false, nullptr, false, QJsonObject(), 1.0, false, false)
    {
    }

protected:
    void run() override {}
};

common::view::cell camera(uint id, const QString& server = QString())
{
    return common::view::cell(common::camera::ident(server, id));
}

common::view::cell key_cell(storage::entry_type type, quint64 id)
{
    common::view::cell cell;
    cell.key = storage::entry_key(QString(), type, id);
    return cell;
}

common::view row_view(const cell_list& cells)
{
    common::view v;
    v.view_type = 1;
    v.grid = common::view::grid_config(static_cast<quint64>(cells.size()), 1);
    v.cells = cells;
    v.count = static_cast<quint64>(cells.size());
    return v;
}

const tag_t private_view(node::private_views_element, 7);
const tag_t common_view(node::common_views_element, 4);

// A grid whose players get idle threads.
struct grid_fixture {
    VGridView grid;

    grid_fixture(const tag_t& tag, const cell_list& cells)
    {
        grid.set_player_thread_factory(
            [](const common::camera::ident& camera, QLabel*) { return new idle_thread(camera); });
        grid.open_view(tag, row_view(cells), QDateTime());
    }
    ~grid_fixture()
    {
        grid.for_each_cell(true, [](VGridWidget* cell) { cell->prepare_close(); });
    }
    VGridPlayer* player(uint slot) const { return qobject_cast<VGridPlayer*>(grid.widget_at_slot(slot)); }
    // "type:camera" of every slot.
    QStringList shown() const
    {
        QStringList out;
        for (uint slot = 0; slot < static_cast<uint>(grid.layout_of_cells()->count()); ++slot) {
            VGridWidget* cell = grid.widget_at_slot(slot);
            auto* p = qobject_cast<VGridPlayer*>(cell);
            out += QStringLiteral("%1:%2").arg(cell ? cell->type_name() : QStringLiteral("none")).arg(p ? p->camera().id : 0);
        }
        return out;
    }
};

// The application hands drops only to the target of a running drag: deliver it directly.
void deliver_drop(VGridWidget* cell, const QMimeData* mime)
{
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject*>(cell)->event(&drop);
}

void drop_key(VGridWidget* cell, const storage::entry_key& key)
{
    QMimeData mime;
    mime.setData(QString::fromLatin1(VGridWidget::storage_keys_mime),
                 storage::entry_key::list_to_string({key}).toUtf8());
    deliver_drop(cell, &mime);
}

// Any object inside the JSON that holds "rotation" with the value.
bool holds_rotation(const QJsonValue& value, int rotation)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        if (object.value(QStringLiteral("rotation")) == QJsonValue(rotation))
            return true;
        for (const QJsonValue& v : object)
            if (holds_rotation(v, rotation))
                return true;
    } else if (value.isArray()) {
        for (const QJsonValue& v : value.toArray())
            if (holds_rotation(v, rotation))
                return true;
    }
    return false;
}

} // namespace

class grid_commands_test : public QObject
{
    Q_OBJECT

    testsupport::test_server server;
    QString signed_in;

    // The registry holds the main server signed in as the user ("" none).
    void sign_in(const QString& user)
    {
        if (user == signed_in)
            return;
        db::servers::instance()->stop();
        signed_in = user;
        if (user.isEmpty())
            return;
        QString failure;
        const QString password = user == QLatin1String("admin") ? QStringLiteral("admin-pass")
                                                                 : QStringLiteral("p&ss w+rd%");
        QVERIFY2(db::servers::instance()->add(QStringLiteral("main"), server.address(), user, password, failure, {},
                                              {}, 5000),
                 qPrintable(failure));
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        sign_in(QStringLiteral("op"));
    }

    void drops_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<tag_t>("tag");
        QTest::addColumn<uint>("slot");
        QTest::addColumn<storage::entry_key>("key");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("shown");

        const storage::entry_key camera1(QString(), storage::camera, 1);
        const storage::entry_key map5(QString(), storage::map, 5);
        const storage::entry_key quick(QString(), storage::quick_player, 0);
        const storage::entry_key view(QString(), storage::private_view, 3);
        // The view holds (map 1, quick player, empty player).
        QTest::newRow("camera on a map") << "op" << private_view << 0u << camera1 << true << "player:1";
        QTest::newRow("quick player on a quick player") << "op" << private_view << 1u << quick << false
                                                        << "quick player:0";
        QTest::newRow("a view") << "op" << private_view << 2u << view << false << "player:0";
        QTest::newRow("op, common view") << "op" << common_view << 2u << map5 << false << "player:0";
        QTest::newRow("op, empty tag") << "op" << tag_t() << 2u << map5 << false << "player:0";
        QTest::newRow("op, private view") << "op" << private_view << 2u << map5 << true << "map:0";
        QTest::newRow("admin, common view") << "admin" << common_view << 2u << map5 << true << "map:0";
        QTest::newRow("admin, private view") << "admin" << private_view << 2u << map5 << true << "map:0";
        QTest::newRow("admin, quick player on a player") << "admin" << common_view << 2u << quick << true
                                                         << "quick player:0";
    }

    void drops()
    {
        QFETCH(QString, user);
        QFETCH(tag_t, tag);
        QFETCH(uint, slot);
        QFETCH(storage::entry_key, key);
        QFETCH(bool, taken);
        QFETCH(QString, shown);
        sign_in(user);

        grid_fixture g(tag, {key_cell(storage::map, 1), key_cell(storage::quick_player, 0), camera(0)});
        g.grid.set_edit_mode(true);
        VGridWidget* before = g.grid.widget_at_slot(slot);
        const common::view view_before = g.grid.view();
        QSignalSpy changed(&g.grid, &VGridView::view_data_changed);
        const qint64 mark = testsupport::journal_mark();
        drop_key(before, key);
        QApplication::processEvents();

        QCOMPARE(g.shown().at(static_cast<int>(slot)), shown);
        QCOMPARE(changed.size(), taken ? 1 : 0);
        const bool refused = messages_since(mark, logs::category::view)
                                 .contains(QStringLiteral("Ignoring dropping data on private view without permissions"));
        QCOMPARE(refused, !taken && tag != private_view);
        if (!taken) {
            QCOMPARE(g.grid.widget_at_slot(slot), before);
            QCOMPARE(g.grid.view().cells, view_before.cells);
            return;
        }
        const common::view v = changed.first().at(1).value<common::view>();
        QCOMPARE(v.cells.at(static_cast<int>(slot)), g.grid.widget_at_slot(slot)->data());
        if (key.type == storage::camera) {
            QVERIFY(g.player(slot)->thread());
            QCOMPARE(v.cells.at(static_cast<int>(slot)).camera.id, 1u);
        }
    }

    // A cell dragged from slot 1 and dropped on slot 0: the two change places.
    void a_cell_dropped_on_another_swaps_them()
    {
        sign_in(QStringLiteral("op"));
        grid_fixture g(private_view, {camera(1), camera(2)});
        g.grid.set_edit_mode(true);
        VGridWidget* first = g.grid.widget_at_slot(0);
        VGridWidget* second = g.grid.widget_at_slot(1);
        QMimeData carried;
        VGridWidget::set_drag_runner([&](QDrag* drag) {
            for (const QString& format : drag->mimeData()->formats())
                carried.setData(format, drag->mimeData()->data(format));
            return Qt::MoveAction;
        });
        second->start_drag(second);
        VGridWidget::set_drag_runner({});
        QVERIFY(!VGridWidget::drag_in_progress());
        QVERIFY(carried.hasFormat(QString::fromLatin1(VGridWidget::slot_mime)));

        QSignalSpy changed(&g.grid, &VGridView::view_data_changed);
        const qint64 mark = testsupport::journal_mark();
        deliver_drop(first, &carried);
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, testsupport::event_deadline_ms);
        QVERIFY(messages_since(mark, logs::category::view)
                    .contains(QStringLiteral("Swapped player from 1 with player from 0")));
        QCOMPARE(g.grid.widget_at_slot(0), second);
        QCOMPARE(g.grid.widget_at_slot(1), first);
        QCOMPARE(g.shown(), (QStringList{QStringLiteral("player:2"), QStringLiteral("player:1")}));
        const common::view v = changed.first().at(1).value<common::view>();
        QCOMPARE(v.cells.at(0).camera.id, 2u);
        QCOMPARE(v.cells.at(1).camera.id, 1u);
        int row = 0, column = -1, rows = 0, columns = 0;
        QGridLayout* layout = g.grid.layout_of_cells();
        layout->getItemPosition(layout->indexOf(second), &row, &column, &rows, &columns);
        QCOMPARE(column, 0);
        QApplication::processEvents();

        // A slot without a cell.
        const qint64 later = testsupport::journal_mark();
        g.grid.handle_replace_request(first, 9);
        QVERIFY(messages_since(later, logs::category::view).contains(QStringLiteral("No replacement widget")));
        QCOMPARE(changed.size(), 1);
    }

    // Single cameras from a map go to the view's quick players in turn, without
    // changing the view; several, or no quick player, open a floating window.
    void cameras_from_a_map()
    {
        sign_in(QStringLiteral("op"));
        grid_fixture g(private_view, {key_cell(storage::map, 1), key_cell(storage::quick_player, 0),
                                      key_cell(storage::quick_player, 0)});
        auto* map = qobject_cast<VGridMap*>(g.grid.widget_at_slot(0));
        QVERIFY(map);
        QSignalSpy changed(&g.grid, &VGridView::view_data_changed);
        QSignalSpy floating(&g.grid, &VGridView::open_floating_cameras);
        QList<QWidget*> parents;
        connect(&g.grid, &VGridView::open_floating_cameras, this,
                [&](QWidget* const parent, common::camera::ident_list) { parents.append(parent); });
        const common::camera::ident one(QString(), 1);
        emit map->open_floating_cameras(map, {one});
        QCOMPARE(g.shown(), (QStringList{QStringLiteral("map:0"), QStringLiteral("quick player:1"),
                                         QStringLiteral("quick player:0")}));
        emit map->open_floating_cameras(map, {one});
        QCOMPARE(g.shown(), (QStringList{QStringLiteral("map:0"), QStringLiteral("quick player:1"),
                                         QStringLiteral("quick player:1")}));
        const QPointer<PlayerThread> first_thread = g.player(1)->thread();
        PlayerThread* second_thread = g.player(2)->thread();
        QVERIFY(first_thread && second_thread);
        // The third time the first quick player opens it again.
        emit map->open_floating_cameras(map, {one});
        QVERIFY(g.player(1)->thread() && g.player(1)->thread() != first_thread);
        QCOMPARE(g.player(2)->thread(), second_thread);
        // Other cameras take turns as well.
        for (uint id : {2u, 3u})
            emit map->open_floating_cameras(map, {common::camera::ident(QString(), id)});
        QCOMPARE(g.shown(), (QStringList{QStringLiteral("map:0"), QStringLiteral("quick player:3"),
                                         QStringLiteral("quick player:2")}));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(floating.size(), 0);

        const common::camera::ident_list two = {common::camera::ident(QString(), 1), common::camera::ident(QString(), 2)};
        emit map->open_floating_cameras(map, two);
        QCOMPARE(floating.size(), 1);
        QCOMPARE(parents, QList<QWidget*>{&g.grid});

        grid_fixture alone(private_view, {key_cell(storage::map, 1)});
        QSignalSpy floating_alone(&alone.grid, &VGridView::open_floating_cameras);
        connect(&alone.grid, &VGridView::open_floating_cameras, this,
                [&](QWidget* const parent, common::camera::ident_list) { parents.append(parent); });
        const qint64 mark = testsupport::journal_mark();
        auto* lone_map = qobject_cast<VGridMap*>(alone.grid.widget_at_slot(0));
        emit lone_map->open_floating_cameras(lone_map, {common::camera::ident(QString(), 4)});
        QCOMPARE(floating_alone.size(), 1);
        QCOMPARE(parents.last(), static_cast<QWidget*>(&alone.grid));
        QCOMPARE(floating_alone.first().at(1).value<common::camera::ident_list>().first().id, 4u);
        QVERIFY(messages_since(mark, logs::category::view)
                    .contains(QStringLiteral("No quick player available for the view, opening floating view instead")));
    }

    void journals_of_a_player()
    {
        sign_in(QStringLiteral("op"));
        grid_fixture g(private_view, {camera(1), camera(0), camera(2)});
        QSignalSpy events(&g.grid, &VGridView::player_events_requested);
        QSignalSpy bookmarks(&g.grid, &VGridView::player_bookmark_journal_requested);
        emit g.player(1)->events_requested(common::camera::ident());
        emit g.player(0)->events_requested(common::camera::ident(QString(), 1));
        emit g.player(2)->bookmark_journal_requested(common::camera::ident());
        QCOMPARE(events.size(), 2);
        const auto all = events.at(0).at(0).value<common::camera::ident_list>();
        QCOMPARE(all.size(), 2);
        QCOMPARE(all.at(0).id, 1u);
        QCOMPARE(all.at(1).id, 2u);
        QCOMPARE(events.at(1).at(0).value<common::camera::ident_list>().size(), 1);
        QCOMPARE(bookmarks.size(), 1);
        QCOMPARE(bookmarks.first().at(0).value<common::camera::ident_list>().size(), 2);

        // The events button of every player.
        g.grid.set_events_button_visible(false);
        QVERIFY(!g.player(0)->buttons()->is_available(VPlayerButtons::btn_type::events));
        g.grid.set_events_button_visible(true);
        QVERIFY(g.player(2)->buttons()->is_available(VPlayerButtons::btn_type::events));
    }

    void view_options_are_stored_in_views_only_data()
    {
        QTest::addColumn<tag_t>("tag");
        QTest::addColumn<bool>("stored");
        QTest::newRow("private view") << private_view << true;
        QTest::newRow("common view") << common_view << true;
        QTest::newRow("map") << tag_t(node::maps_and_plans_map, 2) << true;
        QTest::newRow("camera group") << tag_t(node::cameras_dir, 2) << false;
    }

    void view_options_are_stored_in_views_only()
    {
        QFETCH(tag_t, tag);
        QFETCH(bool, stored);
        sign_in(QStringLiteral("op"));
        grid_fixture g(tag, {camera(1), camera(2)});
        QSignalSpy changed(&g.grid, &VGridView::view_data_changed);
        emit g.player(1)->quality_changed(false);
        emit g.player(1)->ratio_changed(true);
        emit g.player(1)->show_analytics_changed(true);
        QCOMPARE(changed.size(), stored ? 3 : 0);
        const common::camera::data data = g.grid.view().cells.at(1).camera.data;
        QCOMPARE(data.light, !stored);
        QCOMPARE(data.ratio, stored);
        QCOMPARE(data.show_analytics, stored);
        QVERIFY(g.grid.view().cells.at(0).camera.data.light);
    }

    void a_rotation_lands_in_the_user_settings()
    {
        sign_in(QStringLiteral("op"));
        settings::manager::instance()->set_current_account(
            settings::account(server.address(), QStringLiteral("op"), QStringLiteral("p&ss w+rd%")));
        grid_fixture g(private_view, {camera(3)});
        QSignalSpy changed(&g.grid, &VGridView::view_data_changed);
        emit g.player(0)->rotation_angle_changed(common::camera::angle::ccw90);
        QCOMPARE(changed.size(), 0);
        QFile file(settings::manager::platform_locations().config_dir + QStringLiteral("/velunar.user.json"));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QByteArray text = file.readAll();
        QVERIFY2(holds_rotation(QJsonDocument::fromJson(text).object(), 3), text.left(3000).constData());

        grid_fixture other(common_view, {camera(4), camera(3)});
        QCOMPARE(other.player(1)->player_data().rotation, int(common::camera::angle::ccw90));
        QCOMPARE(other.player(0)->player_data().rotation, int(common::camera::angle::none));
    }

    void player_commands_become_grid_signals()
    {
        sign_in(QStringLiteral("op"));
        grid_fixture g(private_view, {camera(0), camera(1)});
        QSignalSpy closed(&g.grid, &VGridView::player_closed);
        QSignalSpy unfocused(&g.grid, &VGridView::camera_unfocused);
        QSignalSpy menu(&g.grid, &VGridView::menu_triggered);
        QSignalSpy buttons(&g.grid, &VGridView::buttons_interacted);
        QSignalSpy download(&g.grid, &VGridView::video_download_requested);
        emit g.player(1)->closed();
        emit g.player(1)->menu_triggered();
        emit g.player(0)->buttons_interacted();
        const QDateTime at(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);
        emit g.player(1)->video_download_requested(common::camera::ident(QString(), 1), at, 30);
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed.first().at(0).toUInt(), 1u);
        // Not in focus mode: nothing to leave.
        QCOMPARE(unfocused.size(), 0);
        QCOMPARE(menu.size(), 1);
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(download.size(), 1);
        QCOMPARE(download.first().at(1).toDateTime(), at);
        QCOMPARE(download.first().at(2).toUInt(), 30u);
        // Without a time: the timeline bar's, the player having no timeline of its own.
        emit g.player(1)->video_download_requested(common::camera::ident(QString(), 1), QDateTime(), 10);
        QCOMPARE(download.size(), 2);
        QCOMPARE(download.last().at(1).toDateTime(), g.grid.timeline_bar()->translation_time());

        // The commands for every cell at once.
        g.grid.set_alarm_monitor_mode(1);
        QCOMPARE(g.player(0)->alarm_monitor_mode(), 1);
        g.grid.set_player_buttons_visible(false);
        QVERIFY(!g.player(1)->bar_visible());
        QVERIFY(g.player(1)->buttons()->isHidden());
        g.grid.show_event_info(1, at, QStringLiteral("Тревога"), QPixmap(), QStringLiteral("Движение"));
        g.grid.show_event_info(0, at, QStringLiteral("Тревога"), QPixmap(), QString());
        QVERIFY(g.player(1)->event_info());
        QVERIFY(!g.player(0)->event_info());
        g.grid.hide_event_info(1);
        QVERIFY(!g.player(1)->event_info());
        QCOMPARE(g.grid.grid_cameras().size(), 1);
        QVERIFY(g.grid.has_camera(common::camera::ident(QString(), 1)));
        QVERIFY(!g.grid.has_camera(common::camera::ident(QString(), 2)));
    }

    // reopen_camera touches only a camera the view holds, not one a quick player shows.
    void reopening_a_camera()
    {
        sign_in(QStringLiteral("op"));
        grid_fixture g(private_view, {key_cell(storage::map, 1), key_cell(storage::quick_player, 0), camera(1)});
        auto* map = qobject_cast<VGridMap*>(g.grid.widget_at_slot(0));
        emit map->open_floating_cameras(map, {common::camera::ident(QString(), 2)});
        PlayerThread* quick_thread = g.player(1)->thread();
        PlayerThread* thread = g.player(2)->thread();
        QVERIFY(quick_thread);
        g.grid.reopen_camera(common::camera::ident(QString(), 2), false);
        QCOMPARE(g.player(1)->thread(), quick_thread);
        g.grid.reopen_camera(common::camera::ident(QString(), 1), false);
        QVERIFY(g.player(2)->thread() != thread);
    }

    void an_unknown_plan_of_a_zone_control()
    {
        sign_in(QStringLiteral("op"));
        grid_fixture g(private_view, {key_cell(storage::zone_control, 0)});
        auto* zone = qobject_cast<VZoneControl*>(g.grid.widget_at_slot(0));
        QVERIFY(zone);
        QSignalSpy plan(&g.grid, &VGridView::open_floating_plan);
        const qint64 mark = testsupport::journal_mark();
        emit zone->open_floating_plan(storage::entry_key(QString(), storage::plan, 99));
        QCOMPARE(plan.size(), 0);
        const QStringList messages = messages_since(mark, logs::category::view);
        QVERIFY2(messages.contains(QStringLiteral("Schema основной/план/99 not found")), qPrintable(messages.join('\n')));
    }

    // A plan the store holds goes out as the grid's open_floating_plan with the zone
    // control as parent and the plan's page; nothing is logged as missing.
    void a_known_plan_of_a_zone_control()
    {
        sign_in(QStringLiteral("op"));
        storage::controller* store = storage::controller::instance();
        store->add_server(QString());
        common::schema plan;
        plan.id = 12;
        plan.name = QStringLiteral("Склад");
        plan.server = QString();
        plan.url = QStringLiteral("/account/plan/12");
        store->add_schemas({plan}, true);
        QCOMPARE(store->get_schema(plan.key()).url, plan.url);

        grid_fixture g(private_view, {key_cell(storage::zone_control, 0)});
        auto* zone = qobject_cast<VZoneControl*>(g.grid.widget_at_slot(0));
        QVERIFY(zone);
        QList<QPair<QWidget*, QString>> opened;
        connect(&g.grid, &VGridView::open_floating_plan, this,
                [&opened](QWidget* const parent, QString url) { opened.append({parent, url}); });
        const qint64 mark = testsupport::journal_mark();
        emit zone->open_floating_plan(storage::entry_key(QString(), storage::plan, 12));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().first, static_cast<QWidget*>(zone));
        QCOMPARE(opened.first().second, plan.url);
        const QStringList messages = messages_since(mark, logs::category::view);
        QVERIFY2(!messages.join('\n').contains(QStringLiteral("not found")), qPrintable(messages.join('\n')));
    }

    void filling_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<cell_list>("cells");
        QTest::addColumn<int>("returned");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("changes");

        const cell_list four = {camera(0), camera(4), key_cell(storage::quick_player, 0), camera(0)};
        QTest::newRow("three cameras, two empty players")
            << "cameras" << four << 2 << QStringList{"player:1", "player:4", "quick player:0", "player:2"} << 2;
        QTest::newRow("one camera") << "one camera" << four << 1
                                    << QStringList{"player:1", "player:4", "quick player:0", "player:0"} << 1;
        QTest::newRow("camera key, map key") << "entries" << cell_list{camera(0), camera(0), camera(0)} << 2
                                             << QStringList{"player:0", "map:0", "player:0"} << 1;
        QTest::newRow("quick player key over a showing player") << "quick" << cell_list{camera(4), camera(0)} << 1
                                             << QStringList{"player:4", "quick player:0"} << 1;
        QTest::newRow("invalid camera on an empty slot") << "clear empty" << four << 0
                                                         << QStringList{"player:0", "player:4", "quick player:0", "player:0"}
                                                         << 0;
        QTest::newRow("invalid camera on a showing slot") << "clear showing" << four << 0
                                                          << QStringList{"player:0", "player:0", "quick player:0", "player:0"}
                                                          << 1;
        QTest::newRow("camera into a slot") << "slot camera" << four << 0
                                            << QStringList{"player:0", "player:4", "quick player:0", "player:3"} << 1;
        QTest::newRow("camera into a quick player's slot") << "slot quick" << four << 0
                                                           << QStringList{"player:0", "player:4", "quick player:0", "player:0"}
                                                           << 0;
        QTest::newRow("no server registered") << "reset" << cell_list{camera(1), camera(2, QStringLiteral("{gone}"))} << 0
                                              << QStringList{"player:1", "player:0"} << 0;
    }

    void filling()
    {
        QFETCH(QString, operation);
        QFETCH(cell_list, cells);
        QFETCH(int, returned);
        QFETCH(QStringList, shown);
        QFETCH(int, changes);
        sign_in(QStringLiteral("op"));
        grid_fixture g(private_view, cells);
        // Every camera opens on the main server, the "{gone}" one too.
        g.grid.set_server_lookup([](const common::camera::ident&) { return db::servers::instance()->find(QString()); });
        if (operation == QLatin1String("reset"))
            g.grid.set_slot_camera(1, common::camera::ident(QStringLiteral("{gone}"), 2), QDateTime());
        QSignalSpy changed(&g.grid, &VGridView::view_data_changed);
        int result = 0;
        if (operation == QLatin1String("cameras"))
            result = g.grid.add_cameras({common::camera::ident(QString(), 1), common::camera::ident(QString(), 2),
                                         common::camera::ident(QString(), 3)});
        else if (operation == QLatin1String("one camera"))
            result = g.grid.add_cameras({common::camera::ident(QString(), 1)});
        else if (operation == QLatin1String("entries"))
            result = g.grid.add_entries(
                {storage::entry_key(QString(), storage::camera, 2), storage::entry_key(QString(), storage::map, 1)});
        else if (operation == QLatin1String("quick"))
            result = g.grid.add_entries({storage::entry_key(QString(), storage::quick_player, 0)});
        else if (operation == QLatin1String("clear empty"))
            g.grid.set_slot_camera(0, common::camera::ident(), QDateTime());
        else if (operation == QLatin1String("clear showing"))
            g.grid.set_slot_camera(1, common::camera::ident(), QDateTime());
        else if (operation == QLatin1String("slot camera"))
            g.grid.set_slot_camera(3, common::camera::ident(QString(), 3), QDateTime());
        else if (operation == QLatin1String("slot quick"))
            g.grid.set_slot_camera(2, common::camera::ident(QString(), 3), QDateTime());
        else if (operation == QLatin1String("reset")) {
            QCOMPARE(g.shown().at(1), QStringLiteral("player:2"));
            sign_in(QString());
            g.grid.reset_players_without_server();
        }
        QCOMPARE(result, returned);
        QCOMPARE(g.shown(), shown);
        QCOMPARE(changed.size(), changes);
        if (changes > 0) {
            const common::view v = changed.last().at(1).value<common::view>();
            for (int slot = 0; slot < cells.size(); ++slot)
                QCOMPARE(v.cells.at(slot), g.grid.widget_at_slot(static_cast<uint>(slot))->data());
        }
        sign_in(QStringLiteral("op"));
    }

    void deinit_all_shows_the_text()
    {
        sign_in(QStringLiteral("op"));
        grid_fixture g(private_view, {camera(1), camera(2)});
        QVERIFY(g.player(0)->thread());
        const QString before = g.player(0)->renderer()->text();
        g.grid.deinit_all(QString());
        QCOMPARE(g.player(0)->renderer()->text(), before);
        g.grid.deinit_all(QStringLiteral("Сеанс завершён"));
        QCOMPARE(g.player(0)->renderer()->text(), QStringLiteral("Сеанс завершён"));
        QCOMPARE(g.player(1)->renderer()->text(), QStringLiteral("Сеанс завершён"));
        // The cells hold no cameras any more: none counted, none restarted by going
        // live, and the cells free for new ones.
        QVERIFY(!g.player(0)->camera().is_valid());
        QVERIFY(!g.player(0)->thread());
        QVERIFY(g.grid.grid_cameras().isEmpty());
        g.grid.timelineDateTimeSelected(QDateTime(), false);
        QVERIFY(!g.player(0)->thread());
        QVERIFY(!g.player(1)->thread());
        QCOMPARE(g.grid.add_cameras({common::camera::ident(QString(), 3)}), 1);
        QCOMPARE(g.player(0)->camera(), common::camera::ident(QString(), 3));
    }
};

VELUNAR_TEST(grid_commands_test)
#include "test_grid_commands.moc"
