#include "archive/VTimeline.h"
#include "grid/VGrid.h"
#include "grid/VGridPanel.h"
#include "grid/VGridView.h"
#include "common/grid/data_struct.h"
#include "grid/VGridWidget.h"
#include "settings/structures/floating_window.h"
#include "support/test_support.h"

#include <QtCore/QPointer>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

using record = settings::structures::floating_window;

namespace {

common::view::cell key_cell(storage::entry_type type, quint64 id)
{
    common::view::cell cell;
    cell.key = storage::entry_key(QString(), type, id);
    return cell;
}

// A 2 × 2 view of the given cells (empty camera cells by default).
common::view square_view(QList<common::view::cell> cells = {})
{
    while (cells.size() < 4)
        cells.append(common::view::cell());
    common::view v;
    v.view_type = 1;
    v.grid = common::view::grid_config(2, 2);
    v.cells = cells;
    v.count = 4;
    return v;
}

QList<VGridWidget*> cells_of(const VGridView& grid)
{
    QList<VGridWidget*> out;
    grid.for_each_cell(true, [&](VGridWidget* c) { out.append(c); });
    return out;
}

bool transparent(const VGrid& grid)
{
    return grid.panel()->property("transparent").toBool();
}

const sidenav_tags::tag_compound view_tag(sidenav_tags::node_tag::common_views_element, 12);

} // namespace

// The grid window: what it records, its panel's transparency, and full screen as the
// grid and its panel see it.
class GridWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        register_grid_widget_meta_types();
        common::register_schema_meta_type();
    }

    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void the_panel_form()
    {
        VGridPanel panel;
        QCOMPARE(panel.objectName(), QStringLiteral("VGridPanel"));
        QCOMPARE(panel.windowTitle(), QStringLiteral("Form"));
        QToolButton* button = panel.findChild<QToolButton*>(QStringLiteral("fullscreen_btn"));
        QVERIFY(button);
        QVERIFY(button->isCheckable());
        QCOMPARE(button->toolTip(), QStringLiteral("Полноэкранный просмотр"));
        QCOMPARE(button->accessibleName(), QStringLiteral("Полноэкранный просмотр"));
        QCOMPARE(button->iconSize(), QSize(24, 24));
        QVERIFY(!button->icon().isNull());
        QVERIFY(panel.findChild<QLabel*>(QStringLiteral("label")));

        QSignalSpy fullscreen(&panel, &VTopFloatingPanel::fullscreen);
        button->click();
        QCOMPARE(fullscreen.size(), 1);
        QCOMPARE(fullscreen.first().first().toBool(), true);
        panel.setFullscreenChecked(false);
        QVERIFY(!button->isChecked());
        QCOMPARE(fullscreen.size(), 1);
    }

    void records_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("ident");
        QTest::newRow("view") << "view" << 8 << "tag:common_views_element:12";
        QTest::newRow("map") << "map" << 4 << "tag:maps_and_plans_map:5";
        QTest::newRow("plan of the main server") << "plan" << 6 << "server:main:7";
        QTest::newRow("cleared") << "clear" << 0 << "";
    }

    void records()
    {
        QFETCH(QString, what);
        QFETCH(int, kind);
        QFETCH(QString, ident);
        VGrid grid;
        grid.open_view(view_tag, square_view(), QDateTime());
        if (what == QLatin1String("map")) {
            grid.open_map(sidenav_tags::tag_compound(sidenav_tags::node_tag::maps_and_plans_map, 5), QStringLiteral("[[1,2],[3,4]]"));
        } else if (what == QLatin1String("plan")) {
            common::schema plan;
            plan.id = 7;
            plan.name = QStringLiteral("Этаж");
            plan.url = QStringLiteral("/account/plan/7");
            grid.open_plan(sidenav_tags::tag_compound(sidenav_tags::node_tag::maps_and_plans_plan, 7), plan);
        } else if (what == QLatin1String("clear")) {
            grid.clear();
        }
        const record saved = grid.save();
        QCOMPARE(saved.type, kind);
        QCOMPARE(saved.ident, ident);
    }

    void the_panel_is_opaque_over_maps_and_plans()
    {
        VGrid grid;
        QSignalSpy changed(&grid, &VGrid::view_data_changed);
        grid.open_view(view_tag, square_view({key_cell(storage::map, 3)}), QDateTime());
        QVERIFY(!transparent(grid));
        grid.open_view(view_tag, square_view(), QDateTime());
        QVERIFY(transparent(grid));
        grid.open_view(view_tag, square_view({key_cell(storage::plan, 4)}), QDateTime());
        QVERIFY(!transparent(grid));

        emit grid.grid()->view_data_changed(view_tag, square_view());
        QVERIFY(transparent(grid));
        emit grid.grid()->view_data_changed(view_tag, square_view({common::view::cell(), key_cell(storage::map, 1)}));
        QVERIFY(!transparent(grid));
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.last().first().value<sidenav_tags::tag_compound>(), view_tag);
    }

    // Leaving by Esc goes past the grid; its timeline comes back all the same.
    void esc_gives_the_grid_its_timeline_back()
    {
        VGrid grid;
        grid.open_view(view_tag, square_view(), QDateTime());
        grid.set_clear_on_hide(true);
        grid.show();
        VTimeline* timeline = grid.grid()->timeline_bar();
        QVERIFY(timeline->isVisibleTo(grid.grid()));
        QVERIFY(!grid.panel()->isVisible());

        grid.panel()->fullscreen_button()->click();
        QVERIFY(grid.is_fullscreen());
        QVERIFY(grid.parent_window());
        QVERIFY(grid.panel()->isVisibleTo(grid.body()));
        QVERIFY(!timeline->isVisibleTo(grid.grid()));
        QVERIFY(!grid.grid()->is_clear_on_hide());
        QCOMPARE(cells_of(*grid.grid()).size(), 4);

        QTest::keyClick(grid.parent_window(), Qt::Key_Escape);
        QVERIFY(!grid.is_fullscreen());
        QVERIFY(timeline->isVisibleTo(grid.grid()));
        QVERIFY(!grid.panel()->fullscreen_button()->isChecked());
        QVERIFY(!grid.panel()->isVisibleTo(grid.body()));
        QVERIFY(grid.grid()->is_clear_on_hide());
        QCOMPARE(cells_of(*grid.grid()).size(), 4);
    }

    void a_hidden_grid_window_drops_its_view_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::newRow("hidden") << false;
        QTest::newRow("shown") << true;
    }

    // A change of full screen while the window is hidden leaves one empty player cell.
    void a_hidden_grid_window_drops_its_view()
    {
        QFETCH(bool, shown);
        VGrid grid;
        if (shown)
            grid.show();
        grid.open_view(view_tag, square_view(), QDateTime());
        QCOMPARE(cells_of(*grid.grid()).size(), 4);
        grid.set_floating_fullscreen(true);
        grid.set_floating_fullscreen(false);
        const QList<VGridWidget*> cells = cells_of(*grid.grid());
        if (shown) {
            QCOMPARE(cells.size(), 4);
        } else {
            QCOMPARE(cells.size(), 1);
            QCOMPARE(cells.first()->type(), int(common::grid::data_struct::player));
            QCOMPARE(cells.first()->key().id, quint64(0));
        }
    }

    void a_restored_record_goes_full_screen_after_its_geometry()
    {
        VGrid grid;
        grid.show();
        record saved;
        saved.type = record::view;
        saved.geometry.rect = QRect(40, 50, 500, 400);
        saved.geometry.fullscreen = true;
        grid.restore(saved);
        QCOMPARE(grid.geometry(), QRect(40, 50, 500, 400));
        QVERIFY(grid.is_fullscreen());
        QVERIFY(grid.parent_window());
        QVERIFY(!grid.grid()->timeline_bar()->isVisibleTo(grid.grid()));
        QVERIFY(grid.save().geometry.fullscreen);
        grid.set_fullscreen(false);
        QVERIFY(!grid.is_fullscreen());
    }

    void closing_is_announced()
    {
        VGrid grid;
        grid.show();
        QSignalSpy closing(&grid, &VGrid::closing);
        grid.close();
        QCOMPARE(closing.size(), 1);
    }
};

VELUNAR_TEST(GridWindowTest)
#include "test_grid_window.moc"
