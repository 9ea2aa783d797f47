// The grid's translation time and how the timeline's commands reach its players:
// the timer, speed, pause and play, a chosen time, rewinding, bookmarks, the events
// button and full screen.
#include "../app/startup/modal_answers.h"
#include "recorded_opens.h"

#include "core/logs/record.h"
#include "archive/VTimeline.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

using namespace grid_test;
using startup_test::modal_answers;
using action = widgets::timeline::bookmark_action_type;

namespace {

const common::camera::ident translated_camera_1(QString(), 1);
const common::camera::ident translated_camera_2(QString(), 2);
const common::camera::ident camera_3(QString(), 3);
const QDateTime noon(QDate(2024, 3, 5), QTime(12, 0), Qt::OffsetFromUTC, 3 * 3600);

QStringList view_messages_since(qint64 mark)
{
    QStringList out;
    for (const logs::record& r : testsupport::journal_records_since(mark, logs::category::view))
        out += r.lines.join(QLatin1Char('\n'));
    return out;
}

} // namespace

class grid_translation_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        testsupport::use_russian_locale();
    }

    void timer_interval_follows_the_speed_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<int>("interval");
        QTest::newRow("x1") << 1.0 << 1000;
        QTest::newRow("x2") << 2.0 << 500;
        QTest::newRow("x16") << 16.0 << 62;
        QTest::newRow("x1/2") << 0.5 << 2000;
        QTest::newRow("x1/32") << 1.0 / 32 << 32000;
        // Left as they were.
        QTest::newRow("0") << 0.0 << 1000;
        QTest::newRow("negative") << -2.0 << 1000;
    }

    void timer_interval_follows_the_speed()
    {
        QFETCH(double, speed);
        QFETCH(int, interval);
        recording_grid g;
        QCOMPARE(g.grid.translation_interval(), 1000);
        emit g.grid.timeline_bar()->speed_changed(speed);
        QCOMPARE(g.grid.translation_interval(), interval);
        QCOMPARE(g.grid.playback_speed(), speed > 0 ? speed : 1.0);
    }

    // At x1 a tick moves the translation time by one second, back in reverse.
    void a_tick_at_normal_speed_moves_one_second()
    {
        recording_grid g;
        g.open(grid_view(2, 1, {camera_cell(1), camera_cell(2)}), noon);
        QCOMPARE(g.grid.current_translation_time(), noon);
        g.grid.translationTimerTimeout();
        QCOMPARE(g.grid.current_translation_time(), noon.addSecs(1));
        QCOMPARE(g.grid.timeline_bar()->current_date_time(), noon.addSecs(1));

        emit g.grid.timeline_bar()->date_time_selected(noon, true);
        g.grid.translationTimerTimeout();
        g.grid.translationTimerTimeout();
        QCOMPARE(g.grid.current_translation_time(), noon.addSecs(-2));
    }

    // At other speeds a tick copies the position of the first player without its own
    // timeline; a speed reaches every player but those with their own timeline.
    void other_speeds_follow_the_first_player()
    {
        recording_grid g;
        g.open(grid_view(3, 1, {camera_cell(1), camera_cell(2), camera_cell(3)}), noon);
        VGridPlayer* own = g.player(0);
        VGridPlayer* second = g.player(1);
        VGridPlayer* third = g.player(2);
        own->show_timeline(true);
        QVERIFY(own->is_timeline_shown());
        own->play_from(noon.addSecs(-600), false);
        second->play_from(noon.addSecs(-300), false);
        third->play_from(noon.addSecs(-100), false);

        emit g.grid.timeline_bar()->speed_changed(2.0);
        QCOMPARE(own->player_data().speed, 1.0);
        QCOMPARE(second->player_data().speed, 2.0);
        QCOMPARE(third->player_data().speed, 2.0);
        g.grid.translationTimerTimeout();
        QCOMPARE(g.grid.current_translation_time(), second->current_translation_timestamp());
        QCOMPARE(g.grid.current_translation_time(), noon.addSecs(-300));

        emit g.grid.timeline_bar()->speed_changed(4.0);
        QCOMPARE(own->player_data().speed, 1.0);
        QCOMPARE(second->player_data().speed, 4.0);
        QCOMPARE(third->player_data().speed, 4.0);
        QCOMPARE(g.grid.translation_interval(), 250);
        emit g.grid.timeline_bar()->speed_changed(0.0);
        QCOMPARE(second->player_data().speed, 4.0);
        QCOMPARE(g.grid.translation_interval(), 250);
    }

    void pausing_and_playing()
    {
        recording_grid g;
        g.open(grid_view(2, 1, {camera_cell(1), camera_cell(2)}), noon);
        g.player(0)->show_timeline(true);
        QSignalSpy paused(&g.grid, &VGridView::paused);
        VTimeline* bar = g.grid.timeline_bar();

        emit bar->play();
        QCOMPARE(paused.size(), 0);
        emit bar->pause();
        emit bar->pause();
        QCOMPARE(paused.size(), 1);
        QCOMPARE(paused.at(0).at(0).toBool(), true);
        QVERIFY(g.grid.is_paused());
        QCOMPARE(g.player(1)->state(), VGridPlayer::play_state::paused);
        // The player with its own timeline plays on.
        QCOMPARE(g.player(0)->state(), VGridPlayer::play_state::playing);
        emit bar->play();
        QCOMPARE(paused.size(), 2);
        QCOMPARE(paused.at(1).at(0).toBool(), false);
        QVERIFY(g.opens.isEmpty());
    }

    // While paused the picture stands still: so do the translation time and the bar's
    // position, while the live time moves on.
    void paused_ticks_keep_the_position()
    {
        recording_grid g;
        g.server_now = noon.addSecs(3600);
        g.open(grid_view(2, 1, {camera_cell(1), camera_cell(2)}), noon);
        VTimeline* bar = g.grid.timeline_bar();
        emit bar->pause();
        QCOMPARE(bar->current_date_time(), noon);
        g.server_now = noon.addSecs(3601);
        g.grid.translationTimerTimeout();
        g.grid.translationTimerTimeout();
        QCOMPARE(bar->current_date_time(), noon);
        QCOMPARE(g.grid.current_translation_time(), noon);
        QCOMPARE(bar->translation_time(), noon.addSecs(3601));
        // Playing again, ticks move it.
        emit bar->play();
        g.grid.translationTimerTimeout();
        QCOMPARE(bar->current_date_time(), noon.addSecs(1));
    }

    // A time chosen while playing reopens every player there, at the grid's speed and
    // direction; a null time goes live.
    void a_time_chosen_while_playing()
    {
        recording_grid g;
        g.open(grid_view(3, 1, {camera_cell(1), common::view::cell(), camera_cell(3)}));
        VTimeline* bar = g.grid.timeline_bar();
        QVERIFY(g.grid.is_online());
        emit bar->speed_changed(2.0);
        g.opens.clear();
        const bool light = g.player(0)->player_data().light_stream;
        QSignalSpy offline(&g.grid, &VGridView::switched_offline);
        QSignalSpy online(&g.grid, &VGridView::switched_online);
        const qint64 mark = testsupport::journal_mark();

        const QDateTime chosen = noon.addSecs(-7200);
        emit bar->date_time_selected(chosen, true);
        QCOMPARE(offline.size(), 1);
        QVERIFY(!g.grid.is_online());
        QVERIFY(g.grid.is_reverse());
        QCOMPARE(g.grid.current_translation_time(), chosen);
        QCOMPARE(g.opens.size(), 2);
        QCOMPARE(g.opens.at(0).camera, translated_camera_1);
        QCOMPARE(g.opens.at(1).camera, camera_3);
        for (const opened& o : g.opens) {
            QCOMPARE(o.start, chosen);
            QCOMPARE(o.speed, 2.0);
            QVERIFY(o.reverse);
            QCOMPARE(o.light, light);
        }
        QVERIFY(!g.player(0)->player_data().live);
        QVERIFY(view_messages_since(mark).contains(
            QStringLiteral("Timestamp: %1, reversed: 1").arg(chosen.toString(Qt::TextDate))));

        emit bar->rewind_mode(true);
        QCOMPARE(online.size(), 0);
        emit bar->rewind_mode(false);
        QCOMPARE(online.size(), 1);

        g.opens.clear();
        emit bar->date_time_selected(QDateTime(), true);
        QCOMPARE(offline.size(), 1);
        QVERIFY(g.grid.is_online());
        QVERIFY(!g.grid.is_reverse());
        QCOMPARE(g.opens.size(), 2);
        QVERIFY(g.opens.at(0).start.isNull());
        QVERIFY(!g.opens.at(0).reverse);
        QVERIFY(g.player(0)->player_data().live);
    }

    // In the archive, a download asked without a time and a player that closes its
    // own timeline take the bar's position, not the live time.
    void the_bar_position_for_downloads_and_rejoining()
    {
        recording_grid g;
        g.server_now = noon;
        g.open(grid_view(2, 1, {camera_cell(1), camera_cell(2)}));
        VTimeline* bar = g.grid.timeline_bar();
        const QDateTime chosen = noon.addSecs(-7200);
        emit bar->date_time_selected(chosen, false);
        QCOMPARE(bar->current_date_time(), chosen);
        QSignalSpy download(&g.grid, &VGridView::video_download_requested);
        emit g.player(1)->video_download_requested(translated_camera_2, QDateTime(), 60);
        QCOMPARE(download.size(), 1);
        QCOMPARE(download.first().at(1).toDateTime(), chosen);

        VGridPlayer* own = g.player(0);
        own->set_timeline_shown(true);
        own->play_from(noon.addSecs(-600), false);
        g.opens.clear();
        own->set_timeline_shown(false);
        QCOMPARE(g.opens.size(), 1);
        QCOMPARE(g.opens.first().start, bar->current_date_time());
        QVERIFY(!own->player_data().live);
    }

    // Paused, a chosen time shows each player's still there without a reopen; going
    // live unpauses, so the bar's next click pauses again.
    void a_time_chosen_while_paused()
    {
        recording_grid g;
        g.open(grid_view(2, 1, {camera_cell(1), camera_cell(2)}), noon);
        VTimeline* bar = g.grid.timeline_bar();
        emit bar->pause();
        QSignalSpy stills(g.player(0), &VGridPlayer::needCameraArchiveImage);
        QSignalSpy paused(&g.grid, &VGridView::paused);

        const QDateTime chosen = noon.addSecs(-60);
        g.grid.timelineDateTimeSelected(chosen, false);
        QVERIFY(g.opens.isEmpty());
        QCOMPARE(bar->current_date_time(), chosen);
        QCOMPARE(stills.size(), 1);
        QCOMPARE(stills.at(0).at(1).toDateTime(), chosen);
        QVERIFY(!g.player(0)->in_rewind_mode());
        QCOMPARE(g.player(0)->state(), VGridPlayer::play_state::paused);
        QVERIFY(g.grid.is_paused());

        // A time later than live from the bar's dialog: live, and playing.
        emit bar->date_time_selected(QDateTime(), false);
        QCOMPARE(paused.size(), 1);
        QCOMPARE(paused.at(0).at(0).toBool(), false);
        QVERIFY(!g.grid.is_paused());
        QVERIFY(g.grid.is_online());
        QCOMPARE(g.opens.size(), 2);
        QVERIFY(g.opens.at(0).start.isNull());
        QCOMPARE(g.player(0)->state(), VGridPlayer::play_state::playing);
        emit bar->pause();
        QCOMPARE(paused.size(), 2);
        QCOMPARE(paused.at(1).at(0).toBool(), true);
    }

    // A time past the camera server's own: forward players pause without a picture,
    // reverse ones start at the server's time.
    void a_time_past_the_server_time()
    {
        recording_grid g;
        g.server_now = noon;
        g.open(grid_view(2, 1, {camera_cell(1), camera_cell(2)}), noon.addSecs(-3600));
        const QDateTime future = noon.addSecs(600);
        g.grid.timelineDateTimeSelected(future, false);
        QVERIFY(g.opens.isEmpty());
        QCOMPARE(g.player(0)->state(), VGridPlayer::play_state::paused);
        QCOMPARE(g.player(1)->state(), VGridPlayer::play_state::paused);

        g.grid.timelineDateTimeSelected(future, true);
        QCOMPARE(g.opens.size(), 2);
        QCOMPARE(g.opens.at(0).start, noon);
        QVERIFY(g.opens.at(0).reverse);
    }

    // The bar's rewinding reaches every player directly.
    void rewinding_reaches_the_players()
    {
        recording_grid g;
        g.open(grid_view(2, 1, {camera_cell(1), camera_cell(2)}), noon);
        QSignalSpy stills(g.player(1), &VGridPlayer::needCameraArchiveImage);
        emit g.grid.timeline_bar()->rewind_mode(true);
        QVERIFY(g.player(0)->in_rewind_mode());
        QVERIFY(g.player(1)->in_rewind_mode());
        emit g.grid.timeline_bar()->rewind_process(noon.addSecs(-5));
        QCOMPARE(stills.size(), 1);
        emit g.grid.timeline_bar()->rewind_mode(false);
        QVERIFY(!g.player(1)->in_rewind_mode());
    }

    void bookmark_commands()
    {
        recording_grid g;
        g.open(grid_view(2, 1, {camera_cell(1), camera_cell(2)}));
        VTimeline* bar = g.grid.timeline_bar();
        const QDateTime at = noon.addSecs(-900);
        QSignalSpy downloads(&g.grid, &VGridView::video_download_requested);
        QSignalSpy journals(&g.grid, &VGridView::bookmark_journal_requested);
        QSignalSpy offline(&g.grid, &VGridView::switched_offline);

        emit bar->bookmark_action(action::download, translated_camera_2, at, 7);
        QCOMPARE(downloads.size(), 1);
        QCOMPARE(downloads.at(0).at(0).value<common::camera::ident>(), translated_camera_2);
        QCOMPARE(downloads.at(0).at(1).toDateTime(), at);
        QCOMPARE(downloads.at(0).at(2).toUInt(), 60u);

        emit bar->bookmark_action(action::journal, translated_camera_2, at, 7);
        QCOMPARE(journals.size(), 1);
        QCOMPARE(journals.at(0).at(0).value<common::camera::ident_list>(), common::camera::ident_list{translated_camera_2});

        emit bar->bookmark_action(action::open, translated_camera_2, at, 7);
        QCOMPARE(offline.size(), 1);
        QVERIFY(!g.grid.is_online());
        QCOMPARE(g.grid.current_translation_time(), at);
        QCOMPARE(g.opens.size(), 2);
        QCOMPARE(g.opens.at(1).start, at);

        // Add, edit and remove open their windows (edit finds no server for the
        // bookmark's camera and says so).
        modal_answers answers({QStringLiteral("reject"), QStringLiteral("ok"), QStringLiteral("no")});
        const qint64 mark = testsupport::journal_mark();
        emit bar->bookmark_action(action::add, translated_camera_2, at, 0);
        emit bar->bookmark_action(action::edit, common::camera::ident(QStringLiteral("{s}"), 2), at, 41);
        emit bar->bookmark_action(action::remove, translated_camera_2, at, 41);
        QCOMPARE(answers.seen.size(), 3);
        QCOMPARE(answers.seen.at(0).class_name, QStringLiteral("VArchiveBookmarkDialog"));
        QCOMPARE(answers.seen.at(1).title, QStringLiteral("Ошибка редактирования"));
        QCOMPARE(answers.seen.at(2).title, QStringLiteral("Удаление закладки"));
        bool edit_logged = false;
        for (const logs::record& r : testsupport::journal_records_since(mark, logs::category::core))
            edit_logged = edit_logged || r.lines.join(QString()).contains(QStringLiteral("Failed to edit record {s}/41"));
        QVERIFY(edit_logged);
    }

    // The events button without a valid camera asks for every valid camera of the grid.
    void the_events_button()
    {
        recording_grid g;
        g.open(grid_view(3, 1, {camera_cell(1), common::view::cell(), camera_cell(3)}));
        QSignalSpy events(&g.grid, &VGridView::eventsButtonClicked);
        VTimeline* bar = g.grid.timeline_bar();
        const common::camera::ident_list all{translated_camera_1, camera_3};
        QCOMPARE(g.grid.grid_cameras(), all);
        emit bar->events_button_clicked({});
        emit bar->events_button_clicked({common::camera::ident()});
        emit bar->events_button_clicked({camera_3});
        QCOMPARE(events.size(), 3);
        QCOMPARE(events.at(0).at(0).value<common::camera::ident_list>(), all);
        QCOMPARE(events.at(1).at(0).value<common::camera::ident_list>(), all);
        QCOMPARE(events.at(2).at(0).value<common::camera::ident_list>(), common::camera::ident_list{camera_3});

        QSignalSpy fullscreen(&g.grid, &VGridView::fullscreen);
        emit bar->fullscreen();
        QCOMPARE(fullscreen.size(), 1);
        QCOMPARE(fullscreen.at(0).at(0).toBool(), true);
    }
};

VELUNAR_TEST(grid_translation_test)
#include "test_grid_translation.moc"
