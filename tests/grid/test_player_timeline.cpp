// The player cell's own timeline: showing and hiding it, its connections, the state
// it starts from and the commands of its bookmark menu.
#include "../app/startup/modal_answers.h"
#include "core/utils/manual_clock.h"
#include "archive/VPlayerTimeline.h"
#include "archive/VTimelineController.h"
#include "archive/bookmark_action.h"
#include "grid/VGridPlayer.h"
#include "grid/VPlayerButtons.h"
#include "player/player_thread.h"
#include "support/test_support.h"

#include <QtCore/QSemaphore>
#include <QtTest/QtTest>
#include <QtWidgets/QPushButton>

using startup_test::modal_answers;

namespace {

// A fake player thread that runs until it is told to stop.
class held_thread : public PlayerThread
{
public:
    explicit held_thread(const common::camera::ident& camera)
        : PlayerThread(camera, QDateTime(), false, nullptr, false, QJsonObject(), 1.0, false, false)
    {
    }

protected:
    void run() override { gate.acquire(); }
    void stopRequested() override { gate.release(); }

private:
    QSemaphore gate;
};

const QDateTime server_now(QDate(2026, 5, 6), QTime(10, 0));

// A cell whose opens are recorded, its camera server's time fixed.
struct timeline_cell {
    utils::manual_clock clock{server_now};
    VGridPlayer cell{nullptr, &clock};
    QList<VGridPlayer::player_data_struct> opens;

    timeline_cell()
    {
        cell.set_thread_factory([this](const VGridPlayer::player_data_struct& data, QLabel*) {
            opens << data;
            return new held_thread(data.camera);
        });
        cell.set_server_time_source([](const common::camera::ident&) { return server_now; });
    }
    bool open(uint id, const QDateTime& start = QDateTime(), bool reverse = false, double speed = 1.0)
    {
        auto data = std::make_shared<VGridPlayer::player_data_struct>();
        data->camera = common::camera::ident(QString(), id);
        data->name = QStringLiteral("Камера %1").arg(id);
        data->start_time = start;
        data->live = start.isNull();
        data->reverse = reverse;
        data->speed = speed;
        return cell.open(storage::entry_key(QString(), storage::camera, id), data);
    }
    VPlayerButtons* bar() const { return cell.buttons(); }
    VPlayerTimeline* timeline() const { return cell.buttons()->timeline(); }
};

} // namespace

class player_timeline_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        qRegisterMetaType<common::camera::ident>();
    }

    void shown_twice_it_reopens_once_per_choice()
    {
        timeline_cell t;
        QVERIFY(t.open(1));
        QSignalSpy syncs(&t.cell, &VGridPlayer::sync_to_grid_timeline);
        emit t.bar()->timeline(true);
        QVERIFY(t.cell.is_timeline_shown());
        emit t.bar()->timeline(false);
        QVERIFY(!t.cell.is_timeline_shown());
        QCOMPARE(syncs.size(), 1);
        QCOMPARE(t.bar()->mode(), 0);
        emit t.bar()->timeline(true);
        QVERIFY(t.cell.is_timeline_shown());
        QCOMPARE(syncs.size(), 1);

        t.opens.clear();
        const QDateTime chosen = server_now.addSecs(-600);
        emit t.timeline()->date_time_selected(chosen, false);
        QCOMPARE(t.opens.size(), 1);
        QCOMPARE(t.opens.at(0).start_time, chosen);
        QVERIFY(!t.opens.at(0).live);
    }

    void shown_with_the_cells_state()
    {
        {
            timeline_cell t;
            QVERIFY(t.open(1));
            emit t.bar()->timeline(true);
            QVERIFY(t.timeline()->controller()->is_online());
            QCOMPARE(t.timeline()->controller()->current_camera().id, 1u);
            QCOMPARE(t.timeline()->controller()->cameras().size(), 1);
            QCOMPARE(t.bar()->mode(), 1);
            QVERIFY(t.bar()->is_available(VPlayerButtons::btn_type::calendar));
            QVERIFY(t.bar()->is_available(VPlayerButtons::btn_type::events));
        }
        {
            timeline_cell t;
            const QDateTime start = server_now.addSecs(-3600);
            QVERIFY(t.open(2, start, true, 4.0));
            const int opened = t.opens.size();
            emit t.bar()->timeline(true);
            VTimelineController* controller = t.timeline()->controller();
            QVERIFY(!controller->is_online());
            QCOMPARE(controller->current_date_time(), start);
            QVERIFY(controller->is_playing());
            QVERIFY(controller->is_reverse());
            QCOMPARE(controller->speed(), 4.0);
            // Showing it plays nothing anew.
            QCOMPARE(t.opens.size(), opened);
        }
    }

    void closed_by_button_or_left_on_a_camera_change()
    {
        timeline_cell t;
        QVERIFY(t.open(1));
        QSignalSpy syncs(&t.cell, &VGridPlayer::sync_to_grid_timeline);
        emit t.bar()->timeline(true);
        emit t.bar()->timeline(false);
        QCOMPARE(syncs.size(), 1);
        QCOMPARE(t.bar()->mode(), 0);
        QVERIFY(!t.bar()->is_available(VPlayerButtons::btn_type::calendar));
        QVERIFY(!t.bar()->is_available(VPlayerButtons::btn_type::events));

        emit t.bar()->timeline(true);
        QVERIFY(t.open(2));
        QVERIFY(!t.cell.is_timeline_shown());
        QCOMPARE(t.bar()->mode(), 0);
        QVERIFY(!t.bar()->is_checked(VPlayerButtons::btn_type::timeline));
        QCOMPARE(syncs.size(), 1);

        // The same camera opened again keeps it.
        emit t.bar()->timeline(true);
        QVERIFY(t.open(2));
        QVERIFY(t.cell.is_timeline_shown());
    }

    void bookmark_commands()
    {
        using action = widgets::timeline::bookmark_action_type;
        timeline_cell t;
        QVERIFY(t.open(1));
        emit t.bar()->timeline(true);
        const QDateTime at = server_now.addSecs(-120);
        const common::camera::ident other(QStringLiteral("elsewhere"), 9);

        QSignalSpy downloads(&t.cell, &VGridPlayer::video_download_requested);
        emit t.timeline()->bookmark_action(action::download, other, at, 5);
        QCOMPARE(downloads.size(), 1);
        QCOMPARE(downloads.at(0).at(0).value<common::camera::ident>().id, 1u);
        QCOMPARE(downloads.at(0).at(1).toDateTime(), at);
        QCOMPARE(downloads.at(0).at(2).toUInt(), 60u);

        QSignalSpy journals(&t.cell, &VGridPlayer::bookmark_journal_requested);
        emit t.timeline()->bookmark_action(action::journal, other, at, 5);
        QCOMPARE(journals.size(), 1);
        QCOMPARE(journals.at(0).at(0).value<common::camera::ident>(), other);

        // Opened in the archive in the current direction.
        QVERIFY(t.open(1, server_now.addSecs(-3600), true));
        t.opens.clear();
        emit t.timeline()->bookmark_action(action::open, other, at, 5);
        QCOMPARE(t.opens.size(), 1);
        QCOMPARE(t.opens.at(0).start_time, at);
        QVERIFY(t.opens.at(0).reverse);
        QCOMPARE(t.opens.at(0).camera.id, 1u);

        // Add, edit and remove open their windows (edit finds no server for the
        // bookmark's camera and says so).
        modal_answers answers({QStringLiteral("reject"), QStringLiteral("ok"), QStringLiteral("no")});
        emit t.timeline()->bookmark_action(action::add, other, at, 0);
        emit t.timeline()->bookmark_action(action::edit, common::camera::ident(QStringLiteral("{s}"), 2), at, 41);
        emit t.timeline()->bookmark_action(action::remove, other, at, 41);
        QCOMPARE(answers.seen.size(), 3);
        QCOMPARE(answers.seen.at(0).class_name, QStringLiteral("VArchiveBookmarkDialog"));
        QCOMPARE(answers.seen.at(1).title, QStringLiteral("Ошибка редактирования"));
        QCOMPARE(answers.seen.at(2).title, QStringLiteral("Удаление закладки"));
    }

    void forced_and_grid_requests()
    {
        timeline_cell t;
        QVERIFY(t.open(1));
        t.cell.force_timeline(true);
        QVERIFY(t.cell.is_timeline_shown());
        QCOMPARE(t.bar()->mode(), 1);
        QVERIFY(!t.bar()->is_available(VPlayerButtons::btn_type::timeline));
        t.cell.show_timeline(false);
        QVERIFY(t.cell.is_timeline_shown());

        // The grid hides only what it showed.
        timeline_cell g;
        QVERIFY(g.open(1));
        QSignalSpy syncs(&g.cell, &VGridPlayer::sync_to_grid_timeline);
        g.cell.show_timeline(true);
        QVERIFY(g.cell.is_timeline_shown());
        QVERIFY(g.bar()->is_checked(VPlayerButtons::btn_type::timeline));
        QCOMPARE(g.bar()->mode(), 1);
        g.cell.show_timeline(false);
        QVERIFY(!g.cell.is_timeline_shown());
        QCOMPARE(g.bar()->mode(), 0);
        QVERIFY(!g.bar()->is_checked(VPlayerButtons::btn_type::timeline));
        emit g.bar()->timeline(true);
        g.cell.show_timeline(false);
        QVERIFY(g.cell.is_timeline_shown());
        QCOMPARE(syncs.size(), 0);

        // Without a camera the grid's request does nothing.
        timeline_cell empty;
        empty.cell.show_timeline(true);
        QVERIFY(!empty.cell.is_timeline_shown());
    }

    void the_grids_tick_moves_a_playing_timeline()
    {
        timeline_cell t;
        const QDateTime start = server_now.addSecs(-3600);
        QVERIFY(t.open(1, start));
        emit t.bar()->timeline(true);
        QVERIFY(t.timeline()->is_playing());
        // Five seconds of frames played.
        t.cell.on_frame_pts(1000);
        t.cell.on_frame_pts(6000);
        QCOMPARE(t.cell.current_translation_timestamp(), start.addSecs(5));
        t.cell.update_timeline_time();
        QCOMPARE(t.timeline()->controller()->current_date_time(), start.addSecs(5));

        // Hidden, the tick leaves it alone.
        emit t.bar()->timeline(false);
        t.cell.on_frame_pts(11000);
        t.cell.update_timeline_time();
        QCOMPARE(t.timeline()->controller()->current_date_time(), start.addSecs(5));
    }
};

VELUNAR_TEST(player_timeline_test)
#include "test_player_timeline.moc"
