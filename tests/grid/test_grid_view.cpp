#include "app/logs/record.h"
#include "grid/VGridPlayer.h"
#include "grid/VGridView.h"
#include "grid/VGridWidget.h"
#include "support/test_support.h"

#include <QtTest/QtTest>
#include <QtWidgets/QGridLayout>

using speed_limits = QMap<QString, int>;

namespace {

QStringList messages_since(qint64 id, int category)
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
        // The span's cell may take two thirds of each side.
        QCOMPARE(grid.widget_at_slot(0)->maximumSize(), QSize(600, 600));
        QCOMPARE(grid.widget_at_slot(1)->maximumSize(), QSize(300, 300));
    }

    void missing_cells_leave_their_positions_empty()
    {
        VGridView grid;
        const qint64 mark = testsupport::journal_mark();
        grid.open_view({}, spanned_view(4), QDateTime());
        QCOMPARE(cells_of(grid).size(), 4);
        const QStringList messages = messages_since(mark, logs::category::view);
        QCOMPARE(messages.filter(QStringLiteral("out of bounds")),
                 QStringList({QStringLiteral("Index 4 is out of bounds for view's element list size, 4!"),
                              QStringLiteral("Index 5 is out of bounds for view's element list size, 4!")}));
    }

    void the_same_grid_keeps_its_cells_and_another_rebuilds_them()
    {
        VGridView grid;
        grid.open_view({}, spanned_view(6), QDateTime());
        const QList<VGridWidget*> before = cells_of(grid);

        common::view other_cameras = spanned_view(6);
        other_cameras.cells[3].key.id = 40;
        grid.open_view({}, other_cameras, QDateTime());
        QCOMPARE(cells_of(grid), before);
        QCOMPARE(grid.widget_at_slot(3)->key().id, quint64(40));

        common::view other_spans = spanned_view(6);
        other_spans.grid.spans.first() = common::view::grid_config::span(4, 2, 2);
        QPointer<VGridWidget> old_cell = before.first();
        grid.open_view({}, other_spans, QDateTime());
        const QList<VGridWidget*> after = cells_of(grid);
        QCOMPARE(after.size(), 6);
        for (VGridWidget* cell : after)
            QVERIFY(!before.contains(cell));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(old_cell.isNull());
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
        QVERIFY(messages_since(mark, logs::category::view)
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
        QCOMPARE(messages_since(mark, logs::category::view).count(QStringLiteral("Bad server instance")), 1);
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
