#include "core/logs/record.h"
#include "core/utils/widgets.h"
#include "archive/VTimeline.h"
#include "grid/VGridPlayer.h"
#include "grid/VGridQuickPlayer.h"
#include "grid/VGridView.h"
#include "grid/VGridWidget.h"
#include "grid/menu_item.h"
#include "settings/manager.h"
#include "settings/structures/stream_url_app.h"
#include "recorded_opens.h"
#include "support/test_support.h"

#include <QtTest/QtTest>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QVBoxLayout>

namespace {

QStringList messages_since(qint64 id, int category)
{
    QStringList out;
    for (const logs::record& r : testsupport::journal_records_since(id, category))
        out += r.lines.join(QLatin1Char('\n'));
    return out;
}

common::view camera_view(int w, int h, int cameras, const QList<common::view::grid_config::span>& spans = {})
{
    common::view v;
    v.view_type = 1;
    v.grid = common::view::grid_config(static_cast<quint64>(w), static_cast<quint64>(h));
    v.grid.spans = spans;
    for (int i = 0; i < cameras; ++i)
        v.cells.append(common::view::cell(common::camera::ident(QStringLiteral("{gone}"), static_cast<uint>(i + 1))));
    v.count = static_cast<quint64>(cameras);
    return v;
}

const sidenav_tags::tag_compound private_view(sidenav_tags::node_tag::private_views_element, 7);

// A shown grid in edit mode, without a server for its cameras.
struct edit_grid {
    VGridView grid;

    explicit edit_grid(const common::view& view, bool edit = true)
    {
        grid.set_server_lookup([](const common::camera::ident&) { return nullptr; });
        grid.resize(600, 600);
        grid.set_timeline_enabled(false);
        grid.show();
        grid.open_view(private_view, view, QDateTime());
        grid.set_edit_mode(edit);
        settle();
    }
    // Lets new cells show and take their places.
    void settle()
    {
        QApplication::processEvents();
        grid.layout_of_cells()->activate();
    }
    ~edit_grid()
    {
        if (grid.context_menu())
            grid.context_menu()->hide();
    }

    QPoint centre(uint slot) const
    {
        VGridWidget* cell = grid.widget_at_slot(slot);
        return cell->mapTo(&grid, cell->rect().center());
    }

    // A right-button band from one point to another, then the release there.
    void band(const QPoint& from, const QPoint& to)
    {
        QTest::mousePress(&grid, Qt::RightButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(&grid, &move);
        QTest::mouseRelease(&grid, Qt::RightButton, {}, to);
    }

    QStringList texts() const
    {
        QStringList out;
        if (!grid.context_menu() || !grid.context_menu()->isVisible())
            return out;
        for (QAction* action : grid.context_menu()->actions())
            out += action->isSeparator() ? QStringLiteral("-") : action->text();
        return out;
    }

    QAction* action(const QString& text) const
    {
        for (QAction* a : grid.context_menu()->actions()) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    }
};

common::menu_item item_of(QAction* action)
{
    return action->data().value<common::menu_item>();
}

// Where each cell of the layout sits and how large it may grow: slot, kind, row,
// column, rows, columns, maximum width and height.
QList<QList<int>> placements(const VGridView& grid)
{
    QList<QList<int>> out;
    QGridLayout* layout = grid.layout_of_cells();
    grid.for_each_cell(false, [&](VGridWidget* cell) {
        int row = 0, column = 0, rows = 0, columns = 0;
        layout->getItemPosition(layout->indexOf(cell), &row, &column, &rows, &columns);
        out.append({cell->slot(), cell->type(), row, column, rows, columns, cell->maximumWidth(),
                    cell->maximumHeight()});
    });
    return out;
}

} // namespace

class grid_editing_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }

    void edit_mode_marks_the_grid_and_hides_the_timeline()
    {
        VGridView grid;
        grid.set_server_lookup([](const common::camera::ident&) { return nullptr; });
        grid.open_view(private_view, camera_view(2, 2, 4), QDateTime());
        QVERIFY(!grid.timeline_bar()->isHidden());
        grid.set_edit_mode(true);
        QVERIFY(grid.property("edit_mode").toBool());
        QVERIFY(grid.timeline_bar()->isHidden());
        QCOMPARE(grid.layout_of_cells()->contentsMargins(), QMargins(3, 3, 3, 3));
        grid.for_each_cell(true, [](VGridWidget* cell) { QVERIFY(cell->edit_mode()); });
        grid.set_edit_mode(false);
        QVERIFY(!grid.property("edit_mode").toBool());
        QCOMPARE(grid.layout_of_cells()->contentsMargins(), QMargins(0, 0, 0, 0));
        QVERIFY(!grid.timeline_bar()->isHidden());
    }

    // The shared sheet frames the cells of a grid in edit mode, and only then.
    void edit_mode_draws_a_green_frame()
    {
        QWidget window;
        window.setStyleSheet(utils::load_stylesheet(QStringLiteral("global"), false));
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* grid = new VGridView(&window);
        layout->addWidget(grid);
        grid->set_server_lookup([](const common::camera::ident&) { return nullptr; });
        grid->open_view(private_view, camera_view(2, 2, 4), QDateTime());
        window.resize(640, 480);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QColor green(QStringLiteral("#00bb77"));
        const auto edge = [grid] {
            const QImage image = grid->grab().toImage();
            return QList<QColor>{image.pixelColor(1, image.height() / 4), image.pixelColor(image.width() / 2, 1)};
        };
        for (const QColor& c : edge())
            QVERIFY(c != green);
        // The frame takes effect once the stack has laid its pages out again.
        grid->set_edit_mode(true);
        QTRY_COMPARE_WITH_TIMEOUT(edge().first().name(), green.name(), testsupport::event_deadline_ms);
        QCOMPARE(edge().last().name(), green.name());
        grid->set_edit_mode(false);
        QTRY_VERIFY_WITH_TIMEOUT(edge().first() != green, testsupport::event_deadline_ms);
        QVERIFY(edge().last() != green);
    }

    void selecting_every_cell_offers_no_merge()
    {
        edit_grid g(camera_view(2, 2, 4));
        g.band(QPoint(10, 10), QPoint(590, 590));
        QCOMPARE(g.grid.selected_cells(), (QList<int>{0, 1, 2, 3}));
        const QStringList texts = g.texts();
        QCOMPARE(texts.value(0), QStringLiteral("Нельзя объединять все ячейки"));
        QVERIFY(!g.grid.context_menu()->actions().first()->isEnabled());
        QVERIFY(!texts.contains(QStringLiteral("Разделить все объединённые ячейки")));
        QCOMPARE(texts.last(), QStringLiteral("Открытие камеры с карты/плана"));
        // Closing the menu clears the marks.
        g.grid.context_menu()->hide();
    }

    // 3 × 3 with positions 0, 1, 3 and 4 chosen: one 2 × 2 span at 0; the three
    // covered positions' worth of cells at the end become empty.
    void merging_four_cells_of_nine()
    {
        edit_grid g(camera_view(3, 3, 9));
        g.band(g.centre(0), g.centre(4));
        QCOMPARE(g.grid.selected_cells(), (QList<int>{0, 1, 3, 4}));
        QAction* merge = g.action(QStringLiteral("Объединить ячейки (4)"));
        QVERIFY(merge);
        QVERIFY(merge->isEnabled());
        QCOMPARE(item_of(merge).id, 3);

        QSignalSpy changed(&g.grid, &VGridView::view_data_changed);
        merge->trigger();
        QCOMPARE(changed.size(), 1);
        QVERIFY(!g.grid.context_menu()->isVisible());
        const common::view v = changed.first().at(1).value<common::view>();
        QCOMPARE(changed.first().at(0).value<sidenav_tags::tag_compound>(), private_view);
        QCOMPARE(v.grid.spans, (QList<common::view::grid_config::span>{common::view::grid_config::span(0, 2, 2)}));
        QCOMPARE(v.cells.size(), 9);
        for (int i = 0; i < 9; ++i)
            QCOMPARE(v.cells.at(i).camera.id, i < 6 ? uint(i + 1) : 0u);

        // The grid was reopened with it: cells 1 to 5 at positions 2, 5, 6, 7, 8.
        QCOMPARE(g.grid.view().grid.spans, v.grid.spans);
        const QList<int> positions = {2, 5, 6, 7, 8};
        QGridLayout* layout = g.grid.layout_of_cells();
        for (int slot = 1; slot <= 5; ++slot) {
            int row = 0, column = 0, rows = 0, columns = 0;
            layout->getItemPosition(layout->indexOf(g.grid.widget_at_slot(static_cast<uint>(slot))), &row,
                                    &column, &rows, &columns);
            QCOMPARE(row * 3 + column, positions.at(slot - 1));
        }
        int row = 0, column = 0, rows = 0, columns = 0;
        layout->getItemPosition(layout->indexOf(g.grid.widget_at_slot(0)), &row, &column, &rows, &columns);
        QCOMPARE(QSize(columns, rows), QSize(2, 2));
    }

    // A merge or split leaves the cells that keep their content alone: the same
    // widgets, still playing their cameras, moved to the places a grid opened anew
    // with the edited view gives them. Cells the view no longer shows go, new
    // positions get new cells.
    void merging_and_splitting_keep_the_cells_that_stay_data()
    {
        QTest::addColumn<bool>("merge");
        QTest::newRow("merge") << true;
        QTest::newRow("split") << false;
    }

    void merging_and_splitting_keep_the_cells_that_stay()
    {
        QFETCH(bool, merge);
        const common::view::grid_config::span span(0, 2, 2);
        edit_grid g(merge ? camera_view(3, 3, 9) : camera_view(3, 3, 9, {span}));
        QMap<int, QPointer<VGridWidget>> before;
        QMap<int, PlayerThread*> threads;
        g.grid.for_each_cell(false, [&](VGridWidget* cell) {
            auto* player = qobject_cast<VGridPlayer*>(cell);
            player->set_thread_factory([](const VGridPlayer::player_data_struct& data, QLabel*) {
                return new grid_test::idle_thread(data.camera);
            });
            auto data = std::make_shared<VGridPlayer::player_data_struct>();
            data->camera = g.grid.view().cells.at(cell->slot()).camera;
            player->open(storage::entry_key(data->camera.server, storage::camera, data->camera.id), data);
            before.insert(cell->slot(), cell);
            threads.insert(cell->slot(), player->thread());
        });
        QCOMPARE(before.size(), merge ? 9 : 6);
        QVERIFY(!threads.values().contains(nullptr));

        if (merge) {
            g.band(g.centre(0), g.centre(4));
            g.action(QStringLiteral("Объединить ячейки (4)"))->trigger();
        } else {
            QTest::mousePress(&g.grid, Qt::RightButton, {}, g.centre(0));
            QTest::mouseRelease(&g.grid, Qt::RightButton, {}, g.centre(0));
            g.action(QStringLiteral("Разделить объединённые ячейки"))->trigger();
        }
        g.settle();
        const common::view edited = g.grid.view();
        QCOMPARE(edited.grid.spans.isEmpty(), !merge);

        for (int slot = 0; slot < 6; ++slot) {
            auto* player = qobject_cast<VGridPlayer*>(g.grid.widget_at_slot(static_cast<uint>(slot)));
            QCOMPARE(player, before.value(slot).data());
            QCOMPARE(player->thread(), threads.value(slot));
            QCOMPARE(player->camera(), edited.cells.at(slot).camera);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (int slot = 6; slot < 9; ++slot) {
            if (merge) {
                QVERIFY(before.value(slot).isNull());
            } else {
                VGridWidget* cell = g.grid.widget_at_slot(static_cast<uint>(slot));
                QVERIFY(cell);
                QVERIFY(!before.values().contains(cell));
            }
        }

        // The same places, spans and sizes as the edited view opened from nothing.
        VGridView fresh;
        fresh.set_server_lookup([](const common::camera::ident&) { return nullptr; });
        fresh.resize(g.grid.size());
        fresh.set_timeline_enabled(false);
        fresh.open_view(private_view, edited, QDateTime());
        QCOMPARE(placements(g.grid), placements(fresh));
    }

    // Archive playback goes on through a merge: the grid keeps its position rather
    // than going back to the time the view was opened at.
    void a_merge_keeps_the_playback_position()
    {
        edit_grid g(camera_view(3, 3, 9));
        const QDateTime start(QDate(2026, 3, 1), QTime(12, 0));
        g.grid.open_view(private_view, camera_view(3, 3, 9), start);
        g.grid.translationTimeChanged(start.addSecs(3600));
        g.settle();
        g.band(g.centre(0), g.centre(4));
        g.action(QStringLiteral("Объединить ячейки (4)"))->trigger();
        QCOMPARE(g.grid.view().grid.spans.size(), 1);
        QCOMPARE(g.grid.current_translation_time(), start.addSecs(3600));
        QVERIFY(!g.grid.is_online());
    }

    void a_selection_touching_a_span()
    {
        edit_grid g(camera_view(3, 3, 6, {common::view::grid_config::span(0, 2, 2)}));
        // The merged cell (slot 0) and the cell at position 2 (slot 1).
        g.band(g.centre(0), g.centre(1));
        QCOMPARE(g.grid.selected_cells(), (QList<int>{0, 2}));
        QCOMPARE(g.texts(), (QStringList{QStringLiteral("Объединение невозможно"),
                                         QStringLiteral("Разделить объединённые ячейки"),
                                         QStringLiteral("Разделить все объединённые ячейки"),
                                         QStringLiteral("Открытие камеры с карты/плана")}));
        QVERIFY(!g.grid.context_menu()->actions().first()->isEnabled());
        QAction* split = g.action(QStringLiteral("Разделить объединённые ячейки"));
        QCOMPARE(item_of(split).id, 5);
        QCOMPARE(item_of(split).argument.value<QList<int>>(), (QList<int>{0, 2}));
        QCOMPARE(item_of(g.action(QStringLiteral("Разделить все объединённые ячейки"))).id, 4);

        QSignalSpy changed(&g.grid, &VGridView::view_data_changed);
        split->trigger();
        QCOMPARE(changed.size(), 1);
        QVERIFY(changed.first().at(1).value<common::view>().grid.spans.isEmpty());
        QVERIFY(g.grid.view().grid.spans.isEmpty());
        QCOMPARE(g.grid.layout_of_cells()->count(), 9);
    }

    // A right click on the merged cell with nothing selected splits that cell only.
    void a_click_on_a_merged_cell_splits_it()
    {
        edit_grid g(camera_view(3, 3, 6, {common::view::grid_config::span(0, 2, 2)}));
        QTest::mousePress(&g.grid, Qt::RightButton, {}, g.centre(0));
        QTest::mouseRelease(&g.grid, Qt::RightButton, {}, g.centre(0));
        QVERIFY(g.grid.selected_cells().isEmpty());
        QAction* split = g.action(QStringLiteral("Разделить объединённые ячейки"));
        QVERIFY(split);
        QCOMPARE(item_of(split).argument.value<QList<int>>(), QList<int>{0});
        QCOMPARE(g.texts().first(), split->text());

        // Another cell: no split of its own, but split-all since the view has spans.
        g.grid.context_menu()->hide();
        QTest::mousePress(&g.grid, Qt::RightButton, {}, g.centre(3));
        QTest::mouseRelease(&g.grid, Qt::RightButton, {}, g.centre(3));
        QCOMPARE(g.texts(), (QStringList{QStringLiteral("Разделить все объединённые ячейки"),
                                         QStringLiteral("Открытие камеры с карты/плана")}));
    }

    void outside_edit_mode_an_empty_menu_is_not_shown()
    {
        edit_grid g(camera_view(2, 1, 2), false);
        QTest::mousePress(&g.grid, Qt::RightButton, {}, g.centre(0));
        QTest::mouseRelease(&g.grid, Qt::RightButton, {}, g.centre(0));
        QVERIFY(g.grid.selected_cells().isEmpty());
        QVERIFY(!g.grid.context_menu() || !g.grid.context_menu()->isVisible());
        // Nor outside every cell.
        g.grid.set_edit_mode(true);
        g.grid.resize(600, 600);
        QTest::mouseRelease(&g.grid, Qt::RightButton, {}, QPoint(599, 599) + QPoint(50, 50));
        QVERIFY(!g.grid.context_menu() || !g.grid.context_menu()->isVisible());
    }

    // Outside edit mode the menu holds only what the cell adds (a quick player's
    // behind a separator): no merge, split or conversion entries, even with spans
    // and a selection left from edit mode.
    void outside_edit_mode_only_the_cells_entries()
    {
        common::view v = camera_view(2, 2, 0, {common::view::grid_config::span(2, 2, 1)});
        common::view::cell map;
        map.key = storage::entry_key(QString(), storage::map, 3);
        v.cells = {map, common::view::cell::make_quick_player(),
                   common::view::cell(common::camera::ident(QStringLiteral("{gone}"), 1))};
        v.count = 3;
        edit_grid g(v);
        QCOMPARE(g.grid.widget_at_slot(0)->type(), int(common::grid::data_struct::map));
        QCOMPARE(g.grid.widget_at_slot(1)->type(), int(common::grid::data_struct::quick_player));
        g.band(QPoint(10, 10), QPoint(590, 590));
        QCOMPARE(g.grid.selected_cells().size(), 3);
        QVERIFY(g.texts().contains(QStringLiteral("Разделить все объединённые ячейки")));
        g.grid.context_menu()->hide();
        g.grid.set_edit_mode(false);
        g.settle();

        const auto right_click = [&](uint slot) {
            if (g.grid.context_menu())
                g.grid.context_menu()->hide();
            QTest::mousePress(&g.grid, Qt::RightButton, {}, g.centre(slot));
            QTest::mouseRelease(&g.grid, Qt::RightButton, {}, g.centre(slot));
            return g.texts();
        };
        // The map in a saved view: its reset entry alone.
        QCOMPARE(right_click(0), QStringList{QStringLiteral("Сбросить положение карты")});
        QCOMPARE(g.grid.context_menu()->property("widget").value<VGridWidget*>(), g.grid.widget_at_slot(0));
        // The quick player: the separator first, then the player's own entries. With
        // no entries of its own (extended debugging off), a separator alone counts as
        // empty and no menu shows.
        QVERIFY(right_click(1).isEmpty());
        QStringList quick;
        for (QAction* action : g.grid.context_menu()->actions())
            quick += action->isSeparator() ? QStringLiteral("-") : action->text();
        QCOMPARE(quick, QStringList{QStringLiteral("-")});
        // The merged player: its own entries only, none here, so no menu.
        QVERIFY(right_click(2).isEmpty());
        QVERIFY(g.grid.context_menu()->actions().isEmpty());
    }

    // With extended debugging the players have entries of their own: outside edit
    // mode a quick player's menu is a separator and then those entries, a plain
    // player's menu those entries alone.
    void outside_edit_mode_the_players_own_entries()
    {
        settings::manager* manager = settings::manager::instance();
        settings::debug_settings debug = manager->debug_settings();
        settings::structures::stream_url_app viewer;
        viewer.name = QStringLiteral("Просмотр");
        viewer.path = QStringLiteral("/usr/bin/true");
        viewer.args = QStringList{QStringLiteral("%url%")};
        debug.cameras.stream_url_apps = {viewer};
        manager->set_debug_settings(debug);
        manager->set_extended_debug(true);
        QVERIFY(manager->extended_debug());

        common::view v = camera_view(2, 1, 0);
        v.cells = {common::view::cell::make_quick_player(),
                   common::view::cell(common::camera::ident(QStringLiteral("{gone}"), 1))};
        v.count = 2;
        edit_grid g(v, false);
        QCOMPARE(g.grid.widget_at_slot(0)->type(), int(common::grid::data_struct::quick_player));
        QCOMPARE(g.grid.widget_at_slot(1)->type(), int(common::grid::data_struct::player));
        for (uint slot : {0u, 1u})
            QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<VGridPlayer*>(g.grid.widget_at_slot(slot))->extended_debug_enabled(),
                                     testsupport::event_deadline_ms);

        const auto right_click = [&](uint slot) {
            if (g.grid.context_menu())
                g.grid.context_menu()->hide();
            QTest::mousePress(&g.grid, Qt::RightButton, {}, g.centre(slot));
            QTest::mouseRelease(&g.grid, Qt::RightButton, {}, g.centre(slot));
            return g.texts();
        };
        const QStringList own{QStringLiteral("Копировать URL потока"), QStringLiteral("Открыть поток в приложении")};
        QCOMPARE(right_click(0), QStringList{QStringLiteral("-")} + own);
        QCOMPARE(g.grid.context_menu()->property("widget").value<VGridWidget*>(), g.grid.widget_at_slot(0));
        QCOMPARE(right_click(1), own);
        QCOMPARE(g.grid.context_menu()->property("widget").value<VGridWidget*>(), g.grid.widget_at_slot(1));

        g.grid.context_menu()->hide();
        debug.cameras.stream_url_apps.clear();
        manager->set_debug_settings(debug);
        manager->set_extended_debug(false);
    }

    // A player becomes the view's quick player and back, each time an empty cell.
    void quick_player_and_back()
    {
        edit_grid g(camera_view(2, 1, 2));
        QSignalSpy changed(&g.grid, &VGridView::view_data_changed);
        g.grid.show_cell_menu(g.centre(0));
        QAction* to_quick = g.action(QStringLiteral("Открытие камеры с карты/плана"));
        QVERIFY(to_quick);
        QCOMPARE(item_of(to_quick).id, 7);
        to_quick->trigger();
        auto* quick = qobject_cast<VGridQuickPlayer*>(g.grid.widget_at_slot(0));
        QVERIFY(quick);
        QVERIFY(quick->edit_mode());
        QCOMPARE(quick->alarm_monitor_mode(), 1);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(g.grid.view().cells.at(0).key.type, int(storage::quick_player));
        g.settle();

        g.grid.show_cell_menu(g.centre(0));
        // The quick player's entries follow a separator.
        QCOMPARE(g.texts(), (QStringList{QStringLiteral("-"), QStringLiteral("Убрать открытие камеры с карты/плана")}));
        QAction* back = g.action(QStringLiteral("Убрать открытие камеры с карты/плана"));
        QCOMPARE(item_of(back).id, 6);
        back->trigger();
        VGridWidget* player = g.grid.widget_at_slot(0);
        QVERIFY(player);
        QCOMPARE(player->type(), int(common::grid::data_struct::player));
        QCOMPARE(changed.size(), 2);
        QCOMPARE(g.grid.view().cells.at(0).key.type, int(storage::camera));
        QVERIFY(!g.grid.view().cells.at(0).camera.is_valid());
        QVERIFY(g.grid.view().cells.at(0).camera.data.light);
    }

    void replacing_by_an_unknown_kind()
    {
        edit_grid g(camera_view(1, 1, 1));
        VGridWidget* cell = g.grid.widget_at_slot(0);
        const qint64 mark = testsupport::journal_mark();
        QCOMPARE(g.grid.replace_with(0, cell), nullptr);
        QCOMPARE(g.grid.replace_with(3, nullptr), nullptr);
        QCOMPARE(g.grid.widget_at_slot(0), cell);
        const QStringList messages = messages_since(mark, logs::category::view);
        QVERIFY2(messages.contains(QStringLiteral("Unhandled type, invalid")), qPrintable(messages.join('\n')));
        QVERIFY(messages.contains(QStringLiteral("No widget")));
    }

    // Without a main server only private views take drops.
    void without_a_main_server_only_private_views_are_edited()
    {
        VGridView grid;
        grid.set_server_lookup([](const common::camera::ident&) { return nullptr; });
        grid.open_view(private_view, camera_view(1, 1, 1), QDateTime());
        QVERIFY(grid.may_edit_view());
        grid.open_view(sidenav_tags::tag_compound(sidenav_tags::node_tag::common_views_element, 3),
                       camera_view(1, 1, 1), QDateTime());
        QVERIFY(!grid.may_edit_view());
    }
};

VELUNAR_TEST(grid_editing_test)
#include "test_grid_editing.moc"
