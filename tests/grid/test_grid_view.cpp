#include "core/logs/record.h"
#include "archive/VTimeline.h"
#include "archive/VTimelineFlow.h"
#include "grid/VGridMap.h"
#include "grid/VGridPlan.h"
#include "grid/VGridPlayer.h"
#include "grid/VGridQuickPlayer.h"
#include "grid/VGridView.h"
#include "grid/VGridWidget.h"
#include "grid/VZoneControl.h"
#include "support/test_support.h"

#include <QtCore/QElapsedTimer>
#include <QtTest/QtTest>
#include <QtWidgets/QGridLayout>

#include <algorithm>

using speed_limits = QMap<QString, int>;

namespace {

QStringList view_messages_since(qint64 id, int category)
{
    QStringList out;
    for (const logs::record& r : testsupport::journal_records_since(id, category))
        out += r.lines.join(QLatin1Char('\n'));
    return out;
}

// A 3 × 3 view with a 2 × 2 span at position 0, holding n map cells 1..n (maps
// keep their keys without a server registry), or camera cells.
common::view spanned_view(int n, storage::entry_type type = storage::map)
{
    common::view v;
    v.view_type = 1;
    v.grid = common::view::grid_config(3, 3);
    v.grid.spans.append(common::view::grid_config::span(0, 2, 2));
    for (int i = 0; i < n; ++i) {
        common::view::cell cell(common::camera::ident(QString(), static_cast<uint>(i + 1)));
        if (type == storage::map)
            cell.key = storage::entry_key(QString(), storage::map, static_cast<quint64>(i + 1));
        v.cells.append(cell);
    }
    v.count = static_cast<quint64>(n);
    return v;
}

struct placement {
    int row, column, row_span, column_span;
};

placement placement_of(const VGridView& grid, VGridWidget* cell)
{
    QGridLayout* layout = grid.layout_of_cells();
    placement p{};
    layout->getItemPosition(layout->indexOf(cell), &p.row, &p.column, &p.row_span, &p.column_span);
    return p;
}

QList<VGridWidget*> cells_of(const VGridView& grid)
{
    QList<VGridWidget*> out;
    grid.for_each_cell(true, [&](VGridWidget* c) { out.append(c); });
    return out;
}

// A view of w × h positions holding the given cells.
common::view grid_view(int w, int h, const QList<common::view::cell>& cells)
{
    common::view v;
    v.view_type = 1;
    v.grid = common::view::grid_config(w, h);
    v.cells = cells;
    v.count = static_cast<quint64>(cells.size());
    return v;
}

common::view::cell key_cell(storage::entry_type type, quint64 id, const QString& server = QString())
{
    common::view::cell cell;
    cell.key = storage::entry_key(server, type, id);
    return cell;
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

} // namespace

class grid_view_test : public QObject
{
    Q_OBJECT

private slots:
    void a_span_takes_one_slot_and_the_rest_follow_in_row_order()
    {
        VGridView grid;
        grid.resize(900, 900);
        grid.open_view({}, spanned_view(6), QDateTime());

        const QList<placement> expected = {{0, 0, 2, 2}, {0, 2, 1, 1}, {1, 2, 1, 1},
                                           {2, 0, 1, 1}, {2, 1, 1, 1}, {2, 2, 1, 1}};
        QCOMPARE(cells_of(grid).size(), 6);
        for (int slot = 0; slot < 6; ++slot) {
            VGridWidget* cell = grid.widget_at_slot(static_cast<uint>(slot));
            QVERIFY(cell);
            const placement p = placement_of(grid, cell);
            QCOMPARE(p.row, expected.at(slot).row);
            QCOMPARE(p.column, expected.at(slot).column);
            QCOMPARE(p.row_span, expected.at(slot).row_span);
            QCOMPARE(p.column_span, expected.at(slot).column_span);
            // The view's cell i shows at slot i.
            QCOMPARE(cell->key().id, quint64(slot + 1));
        }
        // The span's cell may take two thirds of each side, under the timeline when it shows.
        QVERIFY(grid.timeline_bar()->isVisibleTo(&grid));
        const int bar = grid.timeline_bar()->height();
        QVERIFY(bar > 0);
        QCOMPARE(grid.widget_at_slot(0)->maximumSize(), QSize(600, (900 - bar) / 3 * 2));
        grid.set_timeline_enabled(false);
        QCOMPARE(grid.widget_at_slot(0)->maximumSize(), QSize(600, 600));
        QCOMPARE(grid.widget_at_slot(1)->maximumSize(), QSize(300, 300));
    }

    void missing_cells_leave_their_positions_empty()
    {
        VGridView grid;
        const qint64 mark = testsupport::journal_mark();
        grid.open_view({}, spanned_view(4), QDateTime());
        QCOMPARE(cells_of(grid).size(), 4);
        const QStringList messages = view_messages_since(mark, logs::category::view);
        QCOMPARE(messages.filter(QStringLiteral("out of bounds")),
                 QStringList({QStringLiteral("Index 4 is out of bounds for view's element list size, 4!"),
                              QStringLiteral("Index 5 is out of bounds for view's element list size, 4!")}));
    }

    void the_same_grid_keeps_its_cells()
    {
        VGridView grid;
        grid.open_view({}, spanned_view(6), QDateTime());
        const QList<VGridWidget*> before = cells_of(grid);

        common::view other_cameras = spanned_view(6);
        other_cameras.cells[3].key.id = 40;
        grid.open_view({}, other_cameras, QDateTime());
        QCOMPARE(cells_of(grid), before);
        QCOMPARE(grid.widget_at_slot(3)->key().id, quint64(40));
    }

    // Another grid: a cell whose content the new view shows again moves to its new
    // place (the one of its own slot first); the others are made anew or deleted.
    // The grid ends as one opened with the new view from nothing.
    void another_grid_moves_the_cells_that_stay_data()
    {
        QTest::addColumn<common::view>("next");
        common::view other_spans = spanned_view(6);
        other_spans.grid.spans.first() = common::view::grid_config::span(4, 2, 2);
        other_spans.cells[5].key.id = 50;
        QTest::newRow("other spans") << other_spans;
        const QList<common::view::cell> maps = spanned_view(6).cells;
        QTest::newRow("larger, reordered")
            << grid_view(4, 2, {maps.at(2), key_cell(storage::map, 70), maps.at(0),
                                key_cell(storage::quick_player, 0), maps.at(5)});
        QTest::newRow("one cell") << grid_view(1, 1, {maps.at(1)});
    }

    void another_grid_moves_the_cells_that_stay()
    {
        QFETCH(common::view, next);
        const common::view first = spanned_view(6);
        VGridView grid;
        grid.resize(900, 900);
        grid.open_view({}, first, QDateTime());
        QMap<quint64, QPointer<VGridWidget>> by_map;
        for (VGridWidget* cell : cells_of(grid))
            by_map.insert(cell->key().id, cell);

        grid.open_view({}, next, QDateTime());
        VGridView fresh;
        fresh.resize(900, 900);
        fresh.open_view({}, next, QDateTime());
        const QList<VGridWidget*> after = cells_of(grid);
        const QList<VGridWidget*> expected = cells_of(fresh);
        QCOMPARE(after.size(), expected.size());
        for (int i = 0; i < after.size(); ++i) {
            VGridWidget* cell = after.at(i);
            const placement p = placement_of(grid, cell);
            const placement q = placement_of(fresh, expected.at(i));
            QCOMPARE(cell->slot(), expected.at(i)->slot());
            QCOMPARE(cell->type(), expected.at(i)->type());
            QCOMPARE(cell->key(), expected.at(i)->key());
            QCOMPARE(QList<int>({p.row, p.column, p.row_span, p.column_span}),
                     QList<int>({q.row, q.column, q.row_span, q.column_span}));
            QCOMPARE(cell->maximumSize(), expected.at(i)->maximumSize());
            const bool was_shown = cell->type() == common::grid::data_struct::map && by_map.contains(cell->key().id);
            QCOMPARE(cell == by_map.value(cell->key().id), was_shown);
        }
        // The cells the new view does not show again are gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (auto it = by_map.cbegin(); it != by_map.cend(); ++it)
            QCOMPARE(it.value().isNull(), !after.contains(it.value().data()));
    }

    void cells_of_views_and_empty_keys_are_not_built()
    {
        VGridView grid;
        common::view v;
        v.view_type = 1;
        v.grid = common::view::grid_config(2, 1);
        common::view::cell inner_view;
        inner_view.key = storage::entry_key(QString(), storage::common_view, 3);
        common::view::cell map;
        map.key = storage::entry_key(QString(), storage::map, 2);
        v.cells = {inner_view, map};
        v.count = 2;
        const qint64 mark = testsupport::journal_mark();
        grid.open_view({}, v, QDateTime());
        QVERIFY(view_messages_since(mark, logs::category::view)
                    .contains(QStringLiteral("Unsupported type with enum index 2 for index 0, will return nullptr!")));
        // The empty position still used up its slot.
        QVERIFY(!grid.widget_at_slot(0));
        QVERIFY(grid.widget_at_slot(1));
        QCOMPARE(grid.widget_at_slot(1)->type(), int(common::grid::data_struct::map));
        QCOMPARE(grid.widget_at_slot(1)->key(), map.key);
    }

    void max_archive_speed_data()
    {
        QTest::addColumn<speed_limits>("limits"); // known servers and their limits
        QTest::addColumn<int>("speed");
        QTest::newRow("no known server") << speed_limits() << 16;
        QTest::newRow("only zeros") << speed_limits{{"", 0}, {"{b}", 0}} << 16;
        QTest::newRow("the smallest") << speed_limits{{"", 8}, {"{b}", 4}} << 4;
        QTest::newRow("zero counts as 16") << speed_limits{{"", 0}, {"{b}", 32}} << 16;
        QTest::newRow("servers without cameras count not") << speed_limits{{"", 8}, {"{c}", 2}} << 8;
    }

    void max_archive_speed()
    {
        QFETCH(speed_limits, limits);
        QFETCH(int, speed);
        common::view v;
        v.view_type = 1;
        v.grid = common::view::grid_config(2, 1);
        v.cells = {common::view::cell(common::camera::ident(QString(), 1)),
                   common::view::cell(common::camera::ident(QStringLiteral("{b}"), 2))};
        v.count = 2;
        const int result = VGridView::max_archive_speed(v, [&](const QString& server) -> std::optional<int> {
            if (!limits.contains(server))
                return std::nullopt;
            return limits.value(server);
        });
        QCOMPARE(result, speed);
    }

    // The grid's timeline shows for grid views of more than one camera only.
    void the_timeline_rule_data()
    {
        QTest::addColumn<common::view>("view");
        QTest::addColumn<bool>("single_camera");
        QTest::addColumn<bool>("shown");
        const common::view::cell camera(common::camera::ident(QString(), 1));
        QTest::newRow("two cameras") << grid_view(2, 1, {camera, camera}) << false << true;
        QTest::newRow("one camera") << grid_view(1, 1, {camera}) << true << false;
        QTest::newRow("one empty position") << grid_view(1, 1, {}) << true << false;
        QTest::newRow("one map") << grid_view(1, 1, {key_cell(storage::map, 2)}) << false << true;
        QTest::newRow("one quick player") << grid_view(1, 1, {key_cell(storage::quick_player, 0)}) << false << true;
        common::view spanned = grid_view(2, 1, {camera});
        spanned.grid.spans.append(common::view::grid_config::span(0, 2, 1));
        QTest::newRow("one camera over a span") << spanned << false << true;
        common::view map_type = grid_view(2, 1, {camera, camera});
        map_type.view_type = 2;
        QTest::newRow("a map view") << map_type << false << false;
    }

    void the_timeline_rule()
    {
        QFETCH(common::view, view);
        QFETCH(bool, single_camera);
        QFETCH(bool, shown);
        VGridView grid;
        grid.set_server_lookup([](const common::camera::ident&) { return nullptr; });
        grid.open_view({}, view, QDateTime());
        QCOMPARE(grid.is_single_camera_view(), single_camera);
        QCOMPARE(grid.timeline_should_show(), shown);
        QCOMPARE(grid.timeline_bar()->isVisibleTo(&grid), shown);
        // Full screen and a disabled timeline hide it; both undone, the rule holds again.
        grid.set_fullscreen(true);
        QVERIFY(!grid.timeline_bar()->isVisibleTo(&grid));
        grid.set_fullscreen(false);
        grid.set_timeline_enabled(false);
        QVERIFY(!grid.timeline_bar()->isVisibleTo(&grid));
        grid.set_timeline_enabled(true);
        QCOMPARE(grid.timeline_bar()->isVisibleTo(&grid), shown);
    }

    // What an open tells the timeline: live or archive, the cameras, the speed limit.
    void the_timeline_follows_the_opened_view()
    {
        VGridView grid;
        grid.set_server_lookup([](const common::camera::ident&) { return nullptr; });
        grid.set_speed_limit_source([](const QString& server) -> std::optional<int> {
            if (server.isEmpty())
                return 8;
            return std::nullopt;
        });
        const common::camera::ident a(QString(), 1);
        const common::camera::ident b(QStringLiteral("{b}"), 2);
        const common::view view = grid_view(3, 1, {common::view::cell(a), common::view::cell(), common::view::cell(b)});
        grid.open_view({}, view, QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
        VTimeline* bar = grid.timeline_bar();
        QVERIFY(bar->is_playing());
        QVERIFY(!bar->is_online());
        QCOMPARE(bar->max_speed(), 8);
        QCOMPARE(bar->cameras(), view.cameras(false));
        QVERIFY(!bar->current_camera().is_valid());
        grid.set_speed_limit_source([](const QString&) -> std::optional<int> { return std::nullopt; });
        grid.open_view({}, view, QDateTime());
        QVERIFY(bar->is_online());
        QCOMPARE(bar->max_speed(), 16);
    }

    // A new grid sets its timeline bar up: folded once, styled as "Таймлайн", its
    // scale a day around now; the grid itself styled as "Сетка вида". The bar's own
    // events button follows set_events_button_visible.
    void construction_sets_up_the_timeline_bar()
    {
        const QDateTime before = QDateTime::currentDateTime();
        VGridView grid;
        VTimeline* bar = grid.timeline_bar();
        QVERIFY(!grid.styleSheet().isEmpty());
        QVERIFY(!bar->styleSheet().isEmpty());
        QCOMPARE(bar->height(), VGridView::timeline_height);
        for (const char* name : {"first_event_btn", "last_event_btn"})
            QVERIFY2(bar->findChild<QWidget*>(QLatin1String(name))->isHidden(), name);
        const qint64 span = bar->flow()->left_time().secsTo(bar->flow()->right_time());
        QCOMPARE(span, qint64(VGridView::scale_span_s));
        QVERIFY(bar->flow()->position() >= before.addSecs(-5) && bar->flow()->position() <= before.addSecs(60));

        QCOMPARE(bar->collapsed_count(), 2);

        auto* events = bar->findChild<QWidget*>(QStringLiteral("events_btn"));
        QVERIFY(events);
        const auto offered = [bar, events] {
            return events->isVisibleTo(bar) || bar->collapsed_buttons().contains(events);
        };
        QVERIFY(offered());
        grid.set_events_button_visible(false);
        QVERIFY(!offered());
        grid.set_events_button_visible(true);
        QVERIFY(offered());
    }

    // A 10 × 10 view in a 1600 × 900 grid: the cells shrink below their own minimum
    // and the timeline stays inside the grid.
    void a_large_grid_keeps_the_timeline_inside()
    {
        VGridView grid;
        grid.set_server_lookup([](const common::camera::ident&) { return nullptr; });
        QList<common::view::cell> cells;
        for (int i = 0; i < 100; ++i)
            cells << common::view::cell();
        grid.open_view({}, grid_view(10, 10, cells), QDateTime());
        grid.resize(1600, 900);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        VTimeline* bar = grid.timeline_bar();
        QVERIFY(bar->isVisible());
        QTRY_VERIFY2_WITH_TIMEOUT(bar->geometry().bottom() < grid.height(),
                                  qPrintable(QStringLiteral("timeline at %1").arg(bar->geometry().bottom())),
                                  testsupport::event_deadline_ms);
        // Larger again, the cells get their own minimum back.
        grid.resize(1920 * 2, 1080 * 2);
        QTRY_COMPARE_WITH_TIMEOUT(grid.widget_at_slot(0)->minimumSize(), QSize(160, 90),
                                  testsupport::event_deadline_ms);
    }

    // Each key kind gets its own cell class, which keeps what it was opened with.
    void every_kind_has_its_cell()
    {
        VGridView grid;
        grid.set_server_lookup([](const common::camera::ident&) { return nullptr; });
        const QList<common::view::cell> cells = {key_cell(storage::map, 2), key_cell(storage::plan, 3),
                                                 key_cell(storage::quick_player, 0),
                                                 key_cell(storage::zone_control, 0, QStringLiteral("{z}")),
                                                 common::view::cell(common::camera::ident(QString(), 5))};
        grid.open_view({}, grid_view(5, 1, cells), QDateTime());
        QVERIFY(qobject_cast<VGridMap*>(grid.widget_at_slot(0)));
        QVERIFY(qobject_cast<VGridPlan*>(grid.widget_at_slot(1)));
        QVERIFY(qobject_cast<VGridQuickPlayer*>(grid.widget_at_slot(2)));
        QVERIFY(qobject_cast<VZoneControl*>(grid.widget_at_slot(3)));
        QVERIFY(qobject_cast<VGridPlayer*>(grid.widget_at_slot(4)));
        QCOMPARE(grid.widget_at_slot(0)->key(), cells.at(0).key);
        QCOMPARE(grid.widget_at_slot(1)->key(), cells.at(1).key);
        QCOMPARE(grid.widget_at_slot(3)->key(), cells.at(3).key);
        for (int slot = 0; slot < 4; ++slot)
            QCOMPARE(grid.widget_at_slot(static_cast<uint>(slot))->data(), cells.at(slot));
        QCOMPARE(grid.widget_at_slot(3)->property("placement").toString(), QStringLiteral("grid"));
    }

    // The same grid reopened: a cell whose camera is gone from the view stops playing.
    void a_reused_cell_without_its_camera_stops()
    {
        VGridView grid;
        grid.set_server_lookup([](const common::camera::ident&) { return nullptr; });
        const common::view::cell camera(common::camera::ident(QString(), 1));
        grid.open_view({}, grid_view(2, 1, {camera, camera}), QDateTime());
        auto* player = qobject_cast<VGridPlayer*>(grid.widget_at_slot(1));
        QVERIFY(player);
        player->set_thread_factory([](const VGridPlayer::player_data_struct& data, QLabel*) {
            return new idle_thread(data.camera);
        });
        auto data = std::make_shared<VGridPlayer::player_data_struct>();
        data->camera = common::camera::ident(QString(), 1);
        QVERIFY(player->open(storage::entry_key(QString(), storage::camera, 1), data));
        QVERIFY(player->thread());

        grid.open_view({}, grid_view(2, 1, {camera, common::view::cell()}), QDateTime());
        QCOMPARE(grid.widget_at_slot(1), player);
        QVERIFY(!player->thread());
        QVERIFY(!player->camera().is_valid());
        QCOMPARE(player->state(), VGridPlayer::play_state::idle);

        // Another grid that shows the same camera keeps the cell and opens it anew,
        // here without a server for the camera.
        grid.open_view({}, grid_view(2, 1, {camera, camera}), QDateTime());
        QVERIFY(player->open(storage::entry_key(QString(), storage::camera, 1), data));
        QVERIFY(player->thread());
        grid.open_view({}, grid_view(2, 2, {camera, camera, common::view::cell()}), QDateTime());
        QCOMPARE(grid.widget_at_slot(1), player);
        QVERIFY(!player->thread());
        QVERIFY(!player->camera().is_valid());
    }

    // A map alone: one map cell without a slot, no timeline; the next view replaces it.
    void a_map_alone()
    {
        VGridView grid;
        grid.set_server_lookup([](const common::camera::ident&) { return nullptr; });
        grid.open_view({}, spanned_view(6), QDateTime());
        QSignalSpy bounds(&grid, &VGridView::map_bounds_changed);
        grid.open_map({}, QStringLiteral("[[55.7,37.6],[55.8,37.7]]"));
        const QList<VGridWidget*> cells = cells_of(grid);
        QCOMPARE(cells.size(), 1);
        auto* map = qobject_cast<VGridMap*>(cells.first());
        QVERIFY(map);
        QCOMPARE(map->slot(), -1);
        QCOMPARE(map->bounds(), QStringLiteral("[[55.7,37.6],[55.8,37.7]]"));
        QCOMPARE(grid.view().view_type, 2);
        QVERIFY(!grid.timeline_bar()->isVisibleTo(&grid));
        QVERIFY(grid.timeline_bar()->cameras().isEmpty());
        emit map->bounds_changed(QStringLiteral("[[1,2],[3,4]]"));
        QCOMPARE(bounds.size(), 1);

        common::schema plan;
        plan.id = 4;
        plan.name = QStringLiteral("Этаж 1");
        plan.url = QStringLiteral("/plans/4");
        grid.open_plan({}, plan);
        QCOMPARE(cells_of(grid).size(), 1);
        auto* plan_cell = qobject_cast<VGridPlan*>(cells_of(grid).first());
        QVERIFY(plan_cell);
        QCOMPARE(plan_cell->url(), plan.url);
        QCOMPARE(grid.view().view_type, 3);

        grid.open_view({}, spanned_view(6), QDateTime());
        QCOMPARE(cells_of(grid).size(), 6);
        QVERIFY(grid.timeline_bar()->isVisibleTo(&grid));
    }

    // A view larger than 4 × 4 makes its cells over several turns of the event loop,
    // a few a turn; every cell is in place at the end, and a view asked for meanwhile
    // opens after it.
    void a_large_view_opens_over_several_turns()
    {
        VGridView grid;
        grid.set_server_lookup([](const common::camera::ident&) { return nullptr; });
        grid.resize(1600, 900);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QList<common::view::cell> cells;
        for (uint i = 1; i <= 100; ++i)
            cells << common::view::cell(common::camera::ident(QString(), i));
        grid.open_view({}, grid_view(10, 10, cells), QDateTime());
        QVERIFY(grid.is_opening());
        QVERIFY(!cells_of(grid).isEmpty());
        QVERIFY(cells_of(grid).size() <= VGridView::open_turn_cells);
        int most = cells_of(grid).size();
        QElapsedTimer waited;
        waited.start();
        while (grid.is_opening() && waited.elapsed() < 60000) {
            const int before = cells_of(grid).size();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            most = std::max(most, cells_of(grid).size() - before);
        }
        QVERIFY(!grid.is_opening());
        QVERIFY(most <= 2 * VGridView::open_turn_cells);
        QCOMPARE(cells_of(grid).size(), 100);
        for (uint slot = 0; slot < 100; ++slot) {
            auto* player = qobject_cast<VGridPlayer*>(grid.widget_at_slot(slot));
            QVERIFY(player);
            const placement p = placement_of(grid, player);
            QCOMPARE(p.row * 10 + p.column, int(slot));
        }
        QCOMPARE(grid.timeline_bar()->isVisible(), grid.timeline_should_show());

        // Another large view, and a small one asked for while it opens: the small one
        // comes after it, and is what the grid shows at the end.
        for (common::view::cell& cell : cells)
            cell = common::view::cell(common::camera::ident(QString(), cell.camera.id + 100));
        grid.open_view({}, grid_view(10, 10, cells), QDateTime());
        QVERIFY(grid.is_opening());
        grid.open_view({}, grid_view(2, 1, {common::view::cell(common::camera::ident(QString(), 301)),
                                            common::view::cell(common::camera::ident(QString(), 302))}),
                       QDateTime());
        QCOMPARE(grid.view().cells.size(), 100);
        QTRY_VERIFY_WITH_TIMEOUT(!grid.is_opening() && grid.view().cells.size() == 2, 60000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(cells_of(grid).size(), 2);
        QCOMPARE(grid.view().cells.at(1).camera.id, 302u);
    }

    void cameras_play_in_player_cells_of_known_servers_only()
    {
        VGridView grid;
        grid.set_server_lookup([](const common::camera::ident&) { return nullptr; });
        const qint64 mark = testsupport::journal_mark();
        grid.open_view({}, spanned_view(6, storage::camera), QDateTime());
        QCOMPARE(cells_of(grid).size(), 6);
        for (VGridWidget* cell : cells_of(grid)) {
            QVERIFY(qobject_cast<VGridPlayer*>(cell));
            QVERIFY(!static_cast<VGridPlayer*>(cell)->thread());
        }
        // Once per camera cell, whether the journal merged the repeats or the cells'
        // own lines stood between them.
        int logged = 0;
        for (const logs::record& r : testsupport::journal_records_since(mark, logs::category::view))
            if (r.lines.join(QLatin1Char('\n')) == QLatin1String("Bad server instance"))
                logged += 1 + static_cast<int>(r.repeats);
        QCOMPARE(logged, 6);
    }

    void ratio_and_analytics_settings_data()
    {
        QTest::addColumn<int>("setting");
        QTest::addColumn<bool>("camera_flag");
        QTest::addColumn<bool>("on");
        QTest::newRow("0, every camera") << 0 << false << true;
        QTest::newRow("1, camera on") << 1 << true << true;
        QTest::newRow("1, camera off") << 1 << false << false;
        QTest::newRow("2, never") << 2 << true << false;
        QTest::newRow("other, never") << 7 << true << false;
    }

    void ratio_and_analytics_settings()
    {
        QFETCH(int, setting);
        QFETCH(bool, camera_flag);
        QFETCH(bool, on);
        QCOMPARE(VGridView::setting_for_camera(setting, camera_flag), on);
    }

    void closing_leaves_one_empty_player_cell()
    {
        VGridView grid;
        grid.set_server_lookup([](const common::camera::ident&) { return nullptr; });
        grid.set_clear_on_hide(true);
        grid.show();
        grid.open_view({}, spanned_view(6), QDateTime());
        grid.hide();
        const QList<VGridWidget*> cells = cells_of(grid);
        QCOMPARE(cells.size(), 1);
        QCOMPARE(cells.first()->type(), int(common::grid::data_struct::player));
        QVERIFY(!cells.first()->key().is_valid() || cells.first()->key().id == 0);
    }
};

VELUNAR_TEST(grid_view_test)
#include "test_grid_view.moc"
