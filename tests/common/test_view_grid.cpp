#include "core/logs/journal.h"
#include "common/view.h"
#include "storage/map_info.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

using common::view;
using storage::entry_key;
using cell = common::view::cell;
using grid_config = common::view::grid_config;
using span = common::view::grid_config::span;
using ident = common::camera::ident;

namespace {

view grid_view(quint64 width, quint64 height, QList<span> spans = {})
{
    view v;
    v.grid = grid_config(width, height);
    v.grid.spans = spans;
    v.count = width * height;
    v.fill_to_capacity();
    return v;
}

cell map_cell(quint64 id)
{
    return cell(storage::map_info{entry_key(QString(), storage::map, id), QString(), QStringLiteral("m")});
}

} // namespace

class view_grid_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { logs::journal::instance()->set_stdout_enabled(false); }

    void square_grid_for_a_camera_count_data()
    {
        QTest::addColumn<quint64>("cameras");
        QTest::addColumn<quint64>("side");
        const QList<QPair<quint64, quint64>> table{{0, 1},  {1, 1},  {2, 2},  {4, 2},  {5, 3},   {9, 3},
                                                   {10, 4}, {16, 4}, {17, 5}, {36, 6}, {49, 7},  {50, 8},
                                                   {64, 8}, {65, 10}, {81, 10}, {100, 10}, {1000000, 10}};
        for (const auto& [cameras, side] : table)
            QTest::addRow("%llu", cameras) << cameras << side;
    }
    void square_grid_for_a_camera_count()
    {
        QFETCH(quint64, cameras);
        QFETCH(quint64, side);
        const grid_config g = grid_config::from_camera_count(cameras);
        QCOMPARE(g.width, side);
        QCOMPARE(g.height, side);
        QVERIFY(g.spans.isEmpty());
        QVERIFY(g.slot_map.isEmpty());
    }

    void span_of_a_three_by_three_grid()
    {
        view v = grid_view(3, 3, {span(0, 2, 2)});
        QCOMPARE(v.capacity(), quint64(6));
        QCOMPARE(v.cell_count(), quint64(9));
        QCOMPARE(v.cells.size(), 6);
        QVERIFY(v.grid.slot_map.isEmpty());
        QCOMPARE(v.grid.slot_of_cell(1), 1); // no map yet: the slot itself
        v.grid.rebuild_slots();
        const QMap<int, int> expected{{0, 0}, {2, 1}, {5, 2}, {6, 3}, {7, 4}, {8, 5}};
        QCOMPARE(v.grid.slot_map, expected);
        QCOMPARE(v.grid.slot_of_cell(0), 0);
        QCOMPARE(v.grid.slot_of_cell(1), 2);
        QCOMPARE(v.grid.slot_of_cell(2), 5);
        QCOMPARE(v.grid.slot_of_cell(17), 17);

        for (int p : {0, 1, 3, 4})
            QVERIFY(v.grid.is_spanned(p));
        for (int p : {2, 5, 6, 8, -1, 9})
            QVERIFY(!v.grid.is_spanned(p));
        QVERIFY(v.grid.any_spanned({8, 4}));
        QVERIFY(!v.grid.any_spanned({}));
        QCOMPARE(v.grid.span_size(0), QSize(2, 2));
        QCOMPARE(v.grid.span_size(4), QSize(1, 1));
        QCOMPARE(v.grid_icon_name(), QStringLiteral(":svg/cam_view/grid_merged.svg"));
        QVERIFY(!v.is_single());
    }

    void slots_follow_the_row_order()
    {
        // 4 × 3 with a tall span at column 1 and a wide one at the bottom right.
        grid_config g(4, 3);
        g.spans = {span(1, 1, 3), span(10, 2, 1)};
        g.rebuild_slots();
        const QMap<int, int> expected{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {6, 5}, {7, 6}, {8, 7}, {10, 8}};
        QCOMPARE(g.slot_map, expected);
        QCOMPARE(g.span_size(10), QSize(2, 1));

        // An invalid grid has no slots and no spanned positions.
        grid_config invalid(0, 3);
        invalid.spans = {span(0, 1, 1)};
        invalid.rebuild_slots();
        QVERIFY(invalid.slot_map.isEmpty());
        QVERIFY(!invalid.is_spanned(0));
        QCOMPARE(invalid.span_size(0), QSize(1, 1));
    }

    void fits_checks_a_new_span()
    {
        grid_config g(4, 3);
        QVERIFY(g.fits(span(0, 4, 3)));
        QVERIFY(!g.fits(span(3, 2, 1))); // wraps past the row end
        QVERIFY(!g.fits(span(4, 1, 3))); // leaves the grid at the bottom
        QVERIFY(!g.fits(span(0, 0, 1)));
        g.spans = {span(5, 2, 2)};
        QVERIFY(!g.fits(span(0, 2, 2)));
        QVERIFY(g.fits(span(0, 1, 3)));
        QVERIFY(g.fits(span(3, 1, 3)));
        QVERIFY(!grid_config().fits(span(0, 1, 1)));
    }

    void sizes_and_icons_data()
    {
        QTest::addColumn<quint64>("width");
        QTest::addColumn<quint64>("height");
        QTest::addColumn<quint64>("count");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<quint64>("cells");
        QTest::addColumn<quint64>("capacity");
        QTest::addColumn<QString>("icon");
        const QString merged = QStringLiteral(":svg/cam_view/grid_merged.svg");
        QTest::newRow("no grid, 7") << quint64(0) << quint64(0) << quint64(7) << QSize(2, 2) << quint64(4) << quint64(7)
                                    << merged;
        QTest::newRow("no grid, 9") << quint64(0) << quint64(0) << quint64(9) << QSize(3, 3) << quint64(9) << quint64(9)
                                    << ":svg/cam_view/grid3.svg";
        QTest::newRow("no grid, 1") << quint64(0) << quint64(0) << quint64(1) << QSize(1, 1) << quint64(1) << quint64(1)
                                    << ":svg/cam_view/grid1.svg";
        QTest::newRow("no grid, 0") << quint64(0) << quint64(0) << quint64(0) << QSize(0, 0) << quint64(0) << quint64(0)
                                    << QString();
        QTest::newRow("4x4, 16") << quint64(4) << quint64(4) << quint64(16) << QSize(4, 4) << quint64(16)
                                 << quint64(16) << ":svg/cam_view/grid4.svg";
        QTest::newRow("4x4, stale 15") << quint64(4) << quint64(4) << quint64(15) << QSize(4, 4) << quint64(16)
                                       << quint64(16) << QString();
        QTest::newRow("8x8") << quint64(8) << quint64(8) << quint64(64) << QSize(8, 8) << quint64(64) << quint64(64)
                             << ":svg/cam_view/grid8.svg";
        QTest::newRow("10x10") << quint64(10) << quint64(10) << quint64(100) << QSize(10, 10) << quint64(100)
                               << quint64(100) << QString();
        QTest::newRow("not square") << quint64(3) << quint64(2) << quint64(6) << QSize(3, 2) << quint64(6) << quint64(6)
                                    << merged;
    }
    void sizes_and_icons()
    {
        QFETCH(quint64, width);
        QFETCH(quint64, height);
        QFETCH(quint64, count);
        view v;
        v.grid = grid_config(width, height);
        v.count = count;
        QTEST(v.grid_size(), "size");
        QTEST(v.cell_count(), "cells");
        QTEST(v.capacity(), "capacity");
        QTEST(v.grid_icon_name(), "icon");
        if (v.grid_icon_name().isEmpty())
            QVERIFY(v.grid_icon().isNull());
    }

    void capacity_and_fills_stay_bounded()
    {
        // Spans set by hand that overlap may claim more than the grid holds.
        view v;
        v.grid = grid_config(2, 2);
        v.grid.spans = {span(0, 2, 2), span(0, 2, 2), span(0, 2, 2)};
        QCOMPARE(v.capacity(), quint64(0));
        v.fill_to_capacity();
        QVERIFY(v.cells.isEmpty());

        // A count far beyond any grid fills no further than the largest grid.
        view counted;
        counted.count = quint64(1) << 40;
        counted.fill_to_capacity();
        QCOMPARE(quint64(counted.cells.size()), grid_config::max_cells);
        counted.cells.clear();
        counted.fill_empty_cells();
        QCOMPARE(quint64(counted.cells.size()), grid_config::max_cells);

        // Filling never removes cells.
        view full = grid_view(2, 2);
        full.cells << cell() << cell();
        full.fill_to_capacity();
        full.fill_empty_cells();
        QCOMPARE(full.cells.size(), 6);
    }

    void removing_spans_refills()
    {
        view v = grid_view(3, 3, {span(0, 2, 2), span(7, 2, 1)});
        QCOMPARE(v.cells.size(), 5);
        v.remove_span(4); // inside the first span, not its origin: nothing removed
        QCOMPARE(v.grid.spans.size(), 2);
        QCOMPARE(v.cells.size(), 5);
        v.remove_span(7);
        QCOMPARE(v.grid.spans, (QList<span>{span(0, 2, 2)}));
        QCOMPARE(v.cells.size(), 6);
        v.clear_spans();
        QVERIFY(v.grid.spans.isEmpty());
        QCOMPARE(v.cells.size(), 9);
    }

    void cameras_are_placed_in_free_cells()
    {
        view v = grid_view(2, 2);
        const ident a(QString(), 1), b(QStringLiteral("srv"), 1);
        QVERIFY(v.add_camera(a));
        QVERIFY(!v.add_camera(a)); // shown already
        QVERIFY(v.add_camera(b));
        QVERIFY(v.add_cell(map_cell(5)));
        QCOMPARE(v.index_of_camera(b), 1);
        QCOMPARE(v.index_of_camera(ident(QString(), 9)), -1);
        QVERIFY(v.contains_camera(ident())); // one empty camera cell is left
        QVERIFY(v.add_camera(ident(QString(), 2)));
        QVERIFY(!v.contains_camera(ident()));

        // Full within its capacity: an empty camera cell beyond it does not count.
        v.cells << cell();
        QVERIFY(!v.add_camera(ident(QString(), 3)));
        QCOMPARE(v.cells.last(), cell());

        // A cell of no kind is free as well, once some empty camera cell exists.
        view w = grid_view(1, 2);
        w.cells[0].key = entry_key();
        QVERIFY(w.add_cell(map_cell(1)));
        QCOMPARE(w.cells.at(0), map_cell(1));

        QCOMPARE(v.cameras(false).size(), 4);
        QCOMPARE(v.cameras(true), (common::camera::ident_list{a, b, ident(QString(), 2)}));
        QVERIFY(v.has_cell_type({storage::map, storage::plan}));
        QVERIFY(!v.has_cell_type({storage::plan}));

        v.set_camera(-1, ident(QString(), 8));
        v.set_camera(v.cells.size(), ident(QString(), 8));
        QVERIFY(!v.contains_camera(ident(QString(), 8)));
        v.set_camera(2, ident(QString(), 8));
        QCOMPARE(v.cells.at(2), cell(ident(QString(), 8)));

        const int n = v.cells.size();
        v.clear_cells();
        QCOMPARE(v.cells.size(), n);
        QVERIFY(v.cameras(true).isEmpty());
    }

    void quick_players_rotate()
    {
        view v = grid_view(2, 2);
        QCOMPARE(view().next_quick_player(), -1);
        QCOMPARE(v.next_quick_player(), -1);
        QCOMPARE(v.quick_player_cursor, -1);
        v.cells[2] = cell::make_quick_player();
        QCOMPARE(v.next_quick_player(), 2);
        QCOMPARE(v.next_quick_player(), 2);
        v.cells[1] = cell::make_quick_player();
        v.cells[2] = cell();
        v.cells[3] = cell::make_quick_player();
        v.quick_player_cursor = -1;
        QCOMPARE(v.next_quick_player(), 1);
        QCOMPARE(v.next_quick_player(), 3);
        QCOMPARE(v.next_quick_player(), 1);
        v.quick_player_cursor = 40; // stale: starts over from the first cell
        QCOMPARE(v.next_quick_player(), 1);
    }

    void same_grid_rules()
    {
        const view a = grid_view(2, 2, {span(0, 2, 1)});
        view b = a;
        QVERIFY(a.same_grid(b));
        b.cells[1] = map_cell(3);
        QVERIFY(!a.same_grid(b)); // a map where the other has an empty cell
        b = a;
        b.cells << cell(); // a missing cell counts as an empty camera cell
        QVERIFY(a.same_grid(b));
        b.cells.last() = map_cell(1);
        QVERIFY(!a.same_grid(b));
        b = a;
        b.grid.spans = {span(2, 2, 1)};
        QVERIFY(!a.same_grid(b));
        b = a;
        b.view_type = 1;
        QVERIFY(!a.same_grid(b));

        view c, d;
        c.count = 4;
        d.count = 9;
        QVERIFY(!c.same_grid(d));
        d.count = 4;
        QVERIFY(c.same_grid(d));
        QVERIFY(!c.same_grid(a));
    }

    void single_camera_view()
    {
        const ident camera(QStringLiteral("srv"), 5);
        const view v = view::from_camera(camera);
        QCOMPARE(v.count, quint64(1));
        QCOMPARE(v.grid.width, quint64(1));
        QCOMPARE(v.grid.height, quint64(1));
        QCOMPARE(v.cells, QList<cell>{cell(camera)});
        QCOMPARE(v.view_type, 0);
        QVERIFY(v.is_single());
        QCOMPARE(v.grid_icon_name(), QStringLiteral(":svg/cam_view/grid1.svg"));
    }
};

VELUNAR_TEST(view_grid_test)
#include "test_view_grid.moc"
