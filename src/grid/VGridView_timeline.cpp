// The grid's shared timeline: when it shows, its live time, speed, pause and play,
// rewinding and events, and the players it starts at a chosen time.
#include "grid/VGridView.h"

#include "api/client.h"
#include "api/user_info.h"
#include "core/logs/record.h"
#include "core/mixins/collapsible_buttons.h"
#include "styling/facility.h"
#include "core/utils/accessibility.h"
#include "archive/VTimeline.h"
#include "archive/archive_bookmarks.h"
#include "common/grid/data_struct.h"
#include "db/events/ident.h"
#include "db/events/manager.h"
#include "db/records.h"
#include "db/server.h"
#include "db/servers.h"
#include "grid/VGridMap.h"
#include "grid/VGridPlan.h"
#include "grid/VGridPlayer.h"
#include "grid/VGridQuickPlayer.h"
#include "grid/VGridWidget.h"
#include "grid/VPlayerButtons.h"
#include "grid/VZoneControl.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "storage/controller.h"
#include "storage/map_info.h"

#include <QtGui/QHideEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <limits>

int VGridView::max_archive_speed(const common::view& view, const speed_limit_fn& limit_of)
{
    QSet<QString> servers;
    for (const common::camera::ident& camera : view.cameras(true))
        servers.insert(camera.server);
    servers.insert(QString());
    std::optional<int> smallest;
    for (const QString& server : servers) {
        const std::optional<int> limit = limit_of ? limit_of(server) : std::nullopt;
        if (!limit)
            continue;
        const int m = *limit == 0 ? default_max_archive_speed : *limit;
        if (!smallest || m < *smallest)
            smallest = m;
    }
    return smallest.value_or(default_max_archive_speed);
}

bool VGridView::is_single_camera_view() const
{
    if (!m_view.is_single() || !m_view.grid.spans.isEmpty())
        return false;
    return m_view.cells.isEmpty() || m_view.cells.first().key.type == storage::camera;
}

bool VGridView::timeline_should_show() const
{
    return timeline_rule(timeline_enabled, m_view.view_type, in_fullscreen, edit_mode, focus_mode,
                         is_single_camera_view());
}

void VGridView::update_timeline_visibility()
{
    timeline->setVisible(timeline_should_show());
    for_each_cell(true, [this](VGridWidget* cell) { update_cell_size(cell); });
}

void VGridView::set_timeline_enabled(bool on)
{
    timeline_enabled = on;
    update_timeline_visibility();
}

bool VGridView::timeline_rule(bool enabled, int view_type, bool fullscreen, bool edit, bool focus,
                              bool single_camera)
{
    return enabled && view_type != 2 && view_type != 3 && view_type != 4 && !fullscreen && !edit && !focus
           && !single_camera;
}

void VGridView::touchTimeline()
{
    if (grid_layout->count() > 1 || grid_layout->count() == 0 || timeline->isHidden())
        return;
    auto* player = qobject_cast<VGridPlayer*>(grid_layout->itemAt(0)->widget());
    if (player && player->camera().is_valid()) {
        timeline_slot = player->slot();
        timeline->set_current_camera(player->camera());
    }
}

void VGridView::update_timeline_live_time()
{
    QString server;
    if (timeline_slot != -1) {
        auto* player = qobject_cast<VGridPlayer*>(widget_at_slot(static_cast<uint>(timeline_slot)));
        if (!player)
            return;
        server = player->camera().server;
    }
    const QDateTime server_now = server_time_of(server);
    // An unknown server leaves the live time as it was.
    if (server_now.isValid())
        timeline->set_translation_time(server_now);
}

void VGridView::translationTimeChanged(QDateTime newTime)
{
    translation_time = newTime;
    timeline->update_datetime(newTime);
    update_timeline_live_time();
}

void VGridView::translationTimerTimeout()
{
    if (grid_paused) {
        // The picture stands still, and so do the translation time and the bar's
        // position (a download or a resynchronisation reads it); the live time moves on.
        update_timeline_live_time();
    } else {
        QDateTime t = translation_time;
        if (speed == 1.0) {
            t = t.addSecs(reverse ? -1 : 1);
        } else {
            VGridPlayer* first = nullptr;
            for_each_cell(true, [&first](VGridWidget* cell) {
                auto* player = qobject_cast<VGridPlayer*>(cell);
                if (!first && player && player->type() == common::grid::data_struct::player
                    && !player->is_timeline_shown())
                    first = player;
            });
            if (first)
                t = first->current_translation_timestamp();
        }
        translationTimeChanged(t);
    }
    for_each_cell(true, [](VGridWidget* cell) {
        if (auto* player = qobject_cast<VGridPlayer*>(cell))
            player->update_timeline_time();
    });
}

void VGridView::on_timeline_speed_changed(double x)
{
    // A speed of 0 or less would leave the timer without an interval.
    if (!(x > 0))
        return;
    speed = x;
    translation_timer.setInterval(static_cast<int>(std::min(1000 / x, double(std::numeric_limits<int>::max()))));
    for_each_cell(true, [x](VGridWidget* cell) {
        if (auto* player = qobject_cast<VGridPlayer*>(cell))
            player->set_grid_speed(x);
    });
}

void VGridView::on_timeline_pause()
{
    if (grid_paused)
        return;
    grid_paused = true;
    for_each_cell(true, [](VGridWidget* cell) {
        auto* player = qobject_cast<VGridPlayer*>(cell);
        if (player && !player->is_timeline_shown())
            player->pause();
    });
    emit paused(true);
}

void VGridView::on_timeline_play()
{
    if (!grid_paused)
        return;
    grid_paused = false;
    emit paused(false);
}

void VGridView::timelineDateTimeSelected(QDateTime dateTime, bool reversed)
{
    debug(QStringLiteral("timelineDateTimeSelected"), QStringLiteral("Timestamp: %1, reversed: %2")
                                                          .arg(dateTime.toString(Qt::TextDate))
                                                          .arg(reversed ? 1 : 0));
    reverse = reversed;
    if (dateTime.isNull()) {
        reverse = false;
        translation_time = server_time_of(QString());
        online = true;
        if (timeline_slot != -1) {
            if (auto* player = qobject_cast<VGridPlayer*>(widget_at_slot(static_cast<uint>(timeline_slot))))
                translationTimeChanged(server_time_of(player->camera().server));
        }
        // Live always plays: the bar shows it playing, so the grid unpauses too and
        // the next click on the bar pauses.
        if (grid_paused) {
            grid_paused = false;
            emit paused(false);
        }
        startPlayers(false, false, QDateTime());
        return;
    }
    online = false;
    translationTimeChanged(dateTime);
    if (grid_paused) {
        timeline->set_date_time(dateTime);
        // Each paused player shows its still picture at that time.
        timelineRewindMode(true);
        timelineRewindProcess(dateTime);
        timelineRewindMode(false);
    } else {
        startPlayers(false, false, translation_time);
    }
}

void VGridView::startPlayers(bool, bool, QDateTime dateTime)
{
    grid_paused = false;
    const bool stop_others = stop_cameras_on_focus();
    for_each_cell(true, [this, dateTime, stop_others](VGridWidget* cell) {
        auto* player = qobject_cast<VGridPlayer*>(cell);
        if (!player || player->is_timeline_shown())
            return;
        if (stop_others && focus_mode && cell != focused_cell) {
            // Stopped while another cell is focused: it starts there when focus mode ends.
            player->set_start_time(dateTime);
            return;
        }
        const common::camera::ident camera = player->camera();
        if (!camera.is_valid())
            return;
        QDateTime start = dateTime;
        if (!online) {
            const QDateTime server_now = server_time_of(camera.server);
            if (server_now.isValid() && server_now < dateTime) {
                // Nothing is recorded past the server's own time yet.
                if (!reverse) {
                    player->pause();
                    player->clear_picture();
                    return;
                }
                start = server_now;
            }
        }
        auto data = std::make_shared<VGridPlayer::player_data_struct>(player->player_data());
        data->camera = camera;
        data->start_time = start;
        data->speed = speed;
        data->live = online;
        data->reverse = reverse;
        player->open(storage::entry_key(camera.server, storage::camera, camera.id), data);
    });
}

void VGridView::timelineRewindMode(bool value)
{
    for_each_cell(true, [value](VGridWidget* cell) {
        auto* player = qobject_cast<VGridPlayer*>(cell);
        if (player && player->camera().is_valid())
            player->onRewindMode(value);
    });
}

void VGridView::timelineRewindProcess(QDateTime timestamp)
{
    for_each_cell(true, [timestamp](VGridWidget* cell) {
        auto* player = qobject_cast<VGridPlayer*>(cell);
        if (player && player->camera().is_valid())
            player->onRewindProcess(timestamp);
    });
}

void VGridView::timelineEvents(common::camera::ident_list cameras)
{
    if (cameras.isEmpty() || !cameras.first().is_valid())
        cameras = grid_cameras();
    emit eventsButtonClicked(cameras);
}

void VGridView::on_timeline_bookmark_action(widgets::timeline::bookmark_action_type type,
                                            common::camera::ident camera, QDateTime timestamp, uint64_t event_id)
{
    using action = widgets::timeline::bookmark_action_type;
    db::events::ident event;
    event.server = camera.server;
    event.id = event_id;
    switch (type) {
    case action::add: archive::add_bookmark_dialog(camera, timestamp, this); break;
    case action::download: emit video_download_requested(camera, timestamp, 60); break;
    case action::edit: archive::edit_bookmark_dialog(event, this); break;
    case action::journal: emit bookmark_journal_requested({camera}); break;
    case action::open:
        timelineDateTimeSelected(timestamp, reverse);
        if (!timestamp.isNull())
            emit switched_offline();
        break;
    case action::remove: archive::delete_bookmark_dialog(event, this); break;
    }
}

std::optional<int> VGridView::registry_speed_limit(const QString& server)
{
    db::server* found = db::servers::instance()->find(server);
    if (!found || !found->api())
        return std::nullopt;
    return found->api()->getUserInfo().max_archive_speed;
}
