// The grid's focus mode, its timeline rule and the choice of the timeline's camera
// by a press on a player.
#include "recorded_opens.h"

#include "archive/VTimeline.h"
#include "archive/VPlayerTimeline.h"
#include "grid/VPlayerButtons.h"
#include "playback_controls/VPlaybackControls.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "support/test_support.h"

#include <QtTest/QtTest>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>

using namespace grid_test;

namespace {

const common::camera::ident camera_1(QString(), 1);
const common::camera::ident camera_2(QString(), 2);

void set_stop_on_focus(bool on)
{
    settings::manager* manager = settings::manager::instance();
    settings::user_settings user = manager->user_settings();
    user.common.stop_view_cameras_on_focus = on;
    manager->set_user_settings(manager->current_account(), user);
}

QString current_page(const VGridView& grid)
{
    auto* stack = grid.findChild<QStackedWidget*>();
    return stack && stack->currentWidget() ? stack->currentWidget()->objectName() : QString();
}

// A pixel of a cell as its shown window draws it.
QColor pixel(QWidget* cell, int x, int y)
{
    QWidget* window = cell->window();
    return window->grab().toImage().pixelColor(cell->mapTo(window, QPoint(x, y)));
}

} // namespace

class grid_focus_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
    }

    void cleanup()
    {
        set_stop_on_focus(false);
    }

    void timeline_rule_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("view_type");
        QTest::addColumn<bool>("fullscreen");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("focus");
        QTest::addColumn<bool>("single_camera");
        QTest::addColumn<bool>("shown");
        QTest::newRow("a camera grid") << true << 1 << false << false << false << false << true;
        QTest::newRow("disabled") << false << 1 << false << false << false << false << false;
        QTest::newRow("a map") << true << 2 << false << false << false << false << false;
        QTest::newRow("a plan") << true << 3 << false << false << false << false << false;
        QTest::newRow("type 4") << true << 4 << false << false << false << false << false;
        QTest::newRow("full screen") << true << 1 << true << false << false << false << false;
        QTest::newRow("edit mode") << true << 1 << false << true << false << false << false;
        QTest::newRow("focus mode") << true << 1 << false << false << true << false << false;
        QTest::newRow("one camera") << true << 1 << false << false << false << true << false;
    }

    void timeline_rule()
    {
        QFETCH(bool, enabled);
        QFETCH(int, view_type);
        QFETCH(bool, fullscreen);
        QFETCH(bool, edit);
        QFETCH(bool, focus);
        QFETCH(bool, single_camera);
        QFETCH(bool, shown);
        QCOMPARE(VGridView::timeline_rule(enabled, view_type, fullscreen, edit, focus, single_camera), shown);
    }

    // One camera over a span and a map alone are no single-camera views; one camera is,
    // and there a double click does nothing.
    void single_camera_views()
    {
        recording_grid g;
        common::view spanned = grid_view(2, 1, {camera_cell(1)});
        spanned.grid.spans.append(common::view::grid_config::span(0, 2, 1));
        g.open(spanned);
        QVERIFY(!g.grid.is_single_camera_view());
        QVERIFY(g.grid.timeline_bar()->isVisibleTo(&g.grid));

        common::view::cell map;
        map.key = storage::entry_key(QString(), storage::map, 2);
        g.open(grid_view(1, 1, {map}));
        QVERIFY(!g.grid.is_single_camera_view());

        g.open(grid_view(1, 1, {camera_cell(1)}));
        QVERIFY(g.grid.is_single_camera_view());
        QVERIFY(!g.grid.timeline_bar()->isVisibleTo(&g.grid));
        VGridPlayer* only = g.player(0);
        QVERIFY(only && only->camera().is_valid());
        // Its own timeline is forced on, so the grid's commands pass it by.
        QVERIFY(only->is_timeline_shown());
        QSignalSpy focused(&g.grid, &VGridView::camera_focused);
        QTest::mouseDClick(only, Qt::LeftButton);
        QVERIFY(!g.grid.in_focus_mode());
        QCOMPARE(focused.size(), 0);
    }

    // Live: a double click focuses the player on its full stream, the next one puts it
    // back on its light stream; in archive the streams stay.
    void a_double_click_focuses_a_player()
    {
        recording_grid g;
        g.grid.resize(800, 600);
        g.open(grid_view(2, 1, {camera_cell(1), camera_cell(2)}));
        VGridPlayer* first = g.player(0);
        VGridPlayer* second = g.player(1);
        QVERIFY(first && second);
        QVERIFY(g.grid.timeline_bar()->isVisibleTo(&g.grid));
        QSignalSpy focused(&g.grid, &VGridView::camera_focused);
        QSignalSpy unfocused(&g.grid, &VGridView::camera_unfocused);

        QTest::mouseDClick(second, Qt::LeftButton);
        QVERIFY(g.grid.in_focus_mode());
        QCOMPARE(g.grid.focused_widget(), second);
        QCOMPARE(focused.size(), 1);
        QCOMPARE(focused.at(0).at(0).toUInt(), 1u);
        QCOMPARE(focused.at(0).at(1).value<common::camera::ident>(), camera_2);
        QCOMPARE(current_page(g.grid), QStringLiteral("focus_mode_widget"));
        QCOMPARE(second->parentWidget()->objectName(), QStringLiteral("focus_mode_widget"));
        QVERIFY(!g.grid.timeline_bar()->isVisibleTo(&g.grid));
        QVERIFY(first->isHidden());
        QCOMPARE(second->focus_state(), 1);
        QCOMPARE(first->focus_state(), 0);
        QCOMPARE(second->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        QCOMPARE(g.grid.timeline_bar()->current_camera(), camera_2);
        // The focused cell is out of the layout, its place held.
        QVERIFY(!g.grid.widget_at_slot(1));
        QCOMPARE(g.opens.size(), 1);
        QCOMPARE(g.opens.at(0).camera, camera_2);
        QVERIFY(!g.opens.at(0).light);
        QVERIFY(g.opens.at(0).start.isNull());

        // Any player's double click leaves focus mode.
        QTest::mouseDClick(second, Qt::LeftButton);
        QVERIFY(!g.grid.in_focus_mode());
        QCOMPARE(unfocused.size(), 1);
        QCOMPARE(unfocused.at(0).at(0).toUInt(), 1u);
        QCOMPARE(unfocused.at(0).at(1).value<common::camera::ident>(), camera_2);
        QCOMPARE(current_page(g.grid), QStringLiteral("grid_mode_widget"));
        QCOMPARE(g.grid.widget_at_slot(1), second);
        QCOMPARE(g.grid.layout_of_cells()->indexOf(second), 1);
        QVERIFY(g.grid.timeline_bar()->isVisibleTo(&g.grid));
        QVERIFY(!first->isHidden());
        QCOMPARE(second->focus_state(), 0);
        QCOMPARE(g.opens.size(), 2);
        QVERIFY(g.opens.at(1).light);

        // Archive: focusing reopens nothing.
        const QDateTime start(QDate(2024, 3, 5), QTime(12, 0));
        g.open(grid_view(2, 1, {camera_cell(1), camera_cell(2)}), start);
        QTest::mouseDClick(g.player(0), Qt::LeftButton);
        QVERIFY(g.grid.in_focus_mode());
        QTest::mouseDClick(g.player(1), Qt::LeftButton);
        QVERIFY(!g.grid.in_focus_mode());
        QCOMPARE(g.opens.size(), 0);
    }

    void a_player_without_a_camera_is_not_focused()
    {
        recording_grid g;
        g.open(grid_view(2, 1, {camera_cell(1), common::view::cell()}));
        VGridPlayer* empty = g.player(1);
        QVERIFY(empty && !empty->camera().is_valid());
        QSignalSpy focused(&g.grid, &VGridView::camera_focused);
        emit empty->mouse_double_click();
        QVERIFY(!g.grid.in_focus_mode());
        // Nor is a cell of another grid.
        VGridPlayer stray;
        g.grid.enter_focus_mode(&stray);
        QVERIFY(!g.grid.in_focus_mode());
        QCOMPARE(focused.size(), 0);
    }

    // Closing the focused player leaves focus mode first: camera_unfocused, then
    // player_closed, both for its slot.
    void closing_the_focused_player()
    {
        recording_grid g;
        g.open(grid_view(2, 1, {camera_cell(1), camera_cell(2)}));
        VGridPlayer* first = g.player(0);
        VGridPlayer* second = g.player(1);
        QStringList order;
        connect(&g.grid, &VGridView::camera_unfocused, this,
                [&](uint slot, common::camera::ident camera) {
                    order += QStringLiteral("unfocused %1 camera %2").arg(slot).arg(camera.id);
                });
        connect(&g.grid, &VGridView::player_closed, this,
                [&](uint slot) { order += QStringLiteral("closed %1").arg(slot); });
        emit second->mouse_double_click();
        QVERIFY(g.grid.in_focus_mode());
        QCOMPARE(g.grid.focused_widget(), second);

        emit second->closed();
        QCOMPARE(order, (QStringList{QStringLiteral("unfocused 1 camera 2"), QStringLiteral("closed 1")}));
        QVERIFY(!g.grid.in_focus_mode());
        QCOMPARE(current_page(g.grid), QStringLiteral("grid_mode_widget"));
        QCOMPARE(g.grid.widget_at_slot(1), second);
        QVERIFY(!first->isHidden());

        // A player closed outside focus mode only reports itself.
        order.clear();
        emit first->closed();
        QCOMPARE(order, QStringList{QStringLiteral("closed 0")});
    }

    // The close button of a focused player: the camera is gone before the player
    // reports its closing, so leaving focus mode opens nothing for it again.
    void close_button_of_the_focused_player()
    {
        recording_grid g;
        g.open(grid_view(2, 1, {camera_cell(1), camera_cell(2)}));
        VGridPlayer* first = g.player(0);
        VGridPlayer* second = g.player(1);
        QStringList order;
        connect(&g.grid, &VGridView::camera_unfocused, this,
                [&](uint slot, common::camera::ident camera) {
                    order += QStringLiteral("unfocused %1 valid %2").arg(slot).arg(camera.is_valid());
                });
        connect(&g.grid, &VGridView::player_closed, this,
                [&](uint slot) { order += QStringLiteral("closed %1").arg(slot); });
        QTest::mouseDClick(second, Qt::LeftButton);
        QVERIFY(g.grid.in_focus_mode());
        QCOMPARE(g.grid.focused_widget(), second);
        g.opens.clear();

        QPushButton* close = second->buttons()->button(VPlayerButtons::btn_type::close);
        QVERIFY(close && close->isEnabled());
        close->click();
        QApplication::processEvents();
        for (const opened& o : qAsConst(g.opens))
            QVERIFY2(!(o.camera == camera_2), "the closed camera was opened again");
        QVERIFY(g.opens.isEmpty());
        QCOMPARE(order, (QStringList{QStringLiteral("unfocused 1 valid 0"), QStringLiteral("closed 1")}));
        QVERIFY(!g.grid.in_focus_mode());
        QCOMPARE(current_page(g.grid), QStringLiteral("grid_mode_widget"));
        QCOMPARE(g.grid.widget_at_slot(1), second);
        QVERIFY(!second->camera().is_valid());
        QVERIFY(!second->thread());
        QVERIFY(!first->isHidden());
    }

    // With "stop_view_cameras_on_focus" the other cells stop, keep a time chosen
    // meanwhile and start there when focus mode ends.
    void focus_can_stop_the_other_cameras()
    {
        set_stop_on_focus(true);
        recording_grid g;
        g.open(grid_view(2, 1, {camera_cell(1), camera_cell(2)}));
        VGridPlayer* first = g.player(0);
        VGridPlayer* second = g.player(1);
        emit first->mouse_double_click();
        QVERIFY(g.grid.in_focus_mode());
        QCOMPARE(second->state(), VGridPlayer::play_state::idle);
        QVERIFY(!second->thread());
        g.opens.clear();

        // The focused player follows its own timeline; the stopped one keeps the time.
        const QDateTime chosen(QDate(2024, 3, 5), QTime(9, 30));
        g.grid.timelineDateTimeSelected(chosen, false);
        QVERIFY(first->is_timeline_shown());
        QVERIFY(g.opens.isEmpty());
        QCOMPARE(second->player_data().start_time, chosen);
        QVERIFY(!second->thread());

        emit first->mouse_double_click();
        QVERIFY(!g.grid.in_focus_mode());
        QVERIFY(!first->is_timeline_shown());
        QCOMPARE(g.opens.size(), 1);
        QCOMPARE(g.opens.at(0).camera, camera_2);
        QCOMPARE(g.opens.at(0).start, chosen);
    }

    // Without it the others keep playing hidden.
    void focus_keeps_the_other_cameras_playing()
    {
        recording_grid g;
        g.open(grid_view(2, 1, {camera_cell(1), camera_cell(2)}));
        emit g.player(0)->mouse_double_click();
        QCOMPARE(g.player(1)->state(), VGridPlayer::play_state::playing);
        QVERIFY(g.player(1)->isHidden());
    }

    // The grid shows and hides a cell's own timeline only where the cell lets it.
    void the_grid_request_for_an_own_timeline()
    {
        VGridPlayer empty;
        empty.show_timeline(true);
        QVERIFY(!empty.is_timeline_shown());

        recording_grid g;
        g.open(grid_view(2, 1, {camera_cell(1), camera_cell(2)}));
        VGridPlayer* player = g.player(0);
        player->show_timeline(false);
        QVERIFY(!player->is_timeline_shown());
        player->show_timeline(true);
        QVERIFY(player->is_timeline_shown());
        player->show_timeline(false);
        QVERIFY(!player->is_timeline_shown());

        // Forced by its owner: the grid neither hides nor shows it.
        player->force_timeline(true);
        QVERIFY(player->is_timeline_shown());
        player->show_timeline(false);
        QVERIFY(player->is_timeline_shown());
        // Focus mode leaves it open too.
        emit player->mouse_double_click();
        emit player->mouse_double_click();
        QVERIFY(!g.grid.in_focus_mode());
        QVERIFY(player->is_timeline_shown());
    }

    // A camera shown alone (a one-cell view) has its own timeline: the playback
    // controls centred above the scale, both in the bar below the picture.
    void a_single_camera_has_its_timeline_below_the_picture()
    {
        recording_grid g;
        g.grid.resize(1280, 720);
        g.grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g.grid));
        g.open(common::view::from_camera(camera_1));
        VGridPlayer* player = g.player(0);
        QVERIFY(player);
        QVERIFY(player->is_timeline_shown());
        auto* bar = player->findChild<VPlayerButtons*>(QStringLiteral("bottom_panel"));
        QVERIFY(bar);
        auto* controls = bar->findChild<VPlaybackControls*>(QStringLiteral("playback_controls"));
        QVERIFY(controls);
        QWidget* picture = player->findChild<QWidget*>(QStringLiteral("video-label"));
        QVERIFY(picture);
        VPlayerTimeline* scale = bar->timeline();
        // Once the layouts have settled.
        QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible() && picture->geometry().bottom() < bar->geometry().top()
                                     && controls->geometry().bottom() < scale->geometry().top(),
                                 20000);
        QVERIFY(controls->isVisible());
        QVERIFY(!controls->is_compact());
        QVERIFY(scale->isVisible());
        for (const char* name : {"play_pause_btn", "rev_play_btn", "speed_btn", "online_btn"}) {
            auto* button = controls->findChild<QPushButton*>(QLatin1String(name));
            QVERIFY2(button && button->isVisible(), name);
        }
        // Centred in the bar, above the scale; the bar at the cell's bottom, under the picture.
        QVERIFY(qAbs(controls->geometry().center().x() - bar->width() / 2) <= 1);
        QVERIFY(controls->geometry().top() >= 0);
        QCOMPARE(bar->geometry().bottom(), player->height() - 1);
        QCOMPARE(picture->geometry().top(), 0);
        QCOMPARE(picture->width(), player->width());
        QVERIFY(picture->height() > player->height() / 2);

        // Back in a grid of two, the cell's picture takes the whole cell again.
        g.open(grid_view(2, 1, {camera_cell(1), camera_cell(2)}));
        VGridPlayer* first = g.player(0);
        QVERIFY(!first->is_timeline_shown());
        QWidget* first_picture = first->findChild<QWidget*>(QStringLiteral("video-label"));
        QTRY_COMPARE_WITH_TIMEOUT(first_picture->geometry(), first->rect(), 20000);
    }

    // A press selects a player for the timeline, a second press deselects it.
    void a_press_selects_the_timeline_camera()
    {
        recording_grid g;
        g.server_now = QDateTime(QDate(2024, 3, 5), QTime(12, 0), Qt::OffsetFromUTC, 3 * 3600);
        g.grid.resize(800, 600);
        g.open(grid_view(2, 1, {camera_cell(1), camera_cell(2)}));
        VGridPlayer* first = g.player(0);
        VGridPlayer* second = g.player(1);
        g.grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g.grid));
        VTimeline* bar = g.grid.timeline_bar();

        QTest::mousePress(second, Qt::LeftButton, {}, QPoint(50, 50));
        QVERIFY(second->is_selected());
        QVERIFY(!first->is_selected());
        QCOMPARE(g.grid.timeline_camera_slot(), 1);
        QCOMPARE(bar->current_camera(), camera_2);
        QCOMPARE(bar->translation_time(), g.server_now);
        QCOMPARE(pixel(second, 0, 0), QColor(QStringLiteral("#0795df")));
        QCOMPARE(pixel(second, second->width() - 1, second->height() - 1), QColor(QStringLiteral("#0795df")));
        QVERIFY(pixel(second, second->width() / 2, second->height() / 2) != QColor(QStringLiteral("#0795df")));
        QVERIFY(pixel(first, 0, 0) != QColor(QStringLiteral("#0795df")));

        QTest::mousePress(first, Qt::LeftButton, {}, QPoint(50, 50));
        QVERIFY(first->is_selected());
        QVERIFY(!second->is_selected());
        QCOMPARE(bar->current_camera(), camera_1);

        QTest::mousePress(first, Qt::LeftButton, {}, QPoint(50, 50));
        QVERIFY(!first->is_selected());
        QCOMPARE(g.grid.timeline_camera_slot(), -1);
        QVERIFY(!bar->current_camera().is_valid());
        QVERIFY(pixel(first, 0, 0) != QColor(QStringLiteral("#0795df")));

        // Another button, or a press in focus mode, chooses nothing.
        QTest::mousePress(second, Qt::RightButton, {}, QPoint(50, 50));
        QVERIFY(!second->is_selected());
        emit second->mouse_double_click();
        QTest::mousePress(second, Qt::LeftButton, {}, QPoint(50, 50));
        QCOMPARE(g.grid.timeline_camera_slot(), -1);
    }
};

VELUNAR_TEST(grid_focus_test)
#include "test_grid_focus.moc"
