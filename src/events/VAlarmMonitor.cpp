#include "events/VAlarmMonitor.h"

#include "core/utils/accessibility.h"
#include "core/utils/clock.h"
#include "core/utils/sound_player.h"
#include "core/utils/text_format.h"
#include "core/utils/widgets.h"
#include "common/sidenav_tags.h"
#include "db/events/manager.h"
#include "db/servers.h"
#include "events/VAlarmMonitorPanel.h"
#include "grid/VGridView.h"
#include "settings/manager.h"
#include "settings/structures/floating_window.h"
#include "settings/user_settings.h"
#include "widgets/dialog_runners.h"

#include <QtCore/QDebug>
#include <QtCore/QMutexLocker>
#include <QtCore/QVector>
#include <QtGui/QCloseEvent>
#include <QtGui/QHideEvent>
#include <QtGui/QShowEvent>
#include <QtWidgets/QMessageBox>

using record = ::settings::structures::floating_window;

namespace {

// What a queued event holds: its decoded picture, its texts and the entry itself.
qint64 entry_bytes(const db::events::event& event)
{
    constexpr qint64 entry_overhead = 512;
    const QSize picture = event.image_size();
    const qint64 picture_bytes = picture.isValid() ? qint64(4) * picture.width() * picture.height() : 0;
    const qint64 texts = event.description().size() + event.subject_name.size() + event.name.size()
        + event.message2.size();
    return entry_overhead + picture_bytes + texts * qint64(sizeof(QChar));
}

} // namespace

VAlarmMonitor::VAlarmMonitor(QWidget* parent, utils::clock* clock)
    : VFullscreenableWidget(parent)
    , mixins::logging::writer(logs::category::events, QStringLiteral("VAlarmMonitor"))
    , clock(utils::clock::or_system(clock))
{
    setStyleSheet(utils::load_stylesheet(QStringLiteral("VAlarmMonitor"), true));
    utils::accessibility::set_identity(this, QStringLiteral("alarm_monitor"), QStringLiteral("Тревожный мониторинг"),
                                       QString());

    top_panel = new VAlarmMonitorPanel(body());
    top_panel->setStyleSheet(utils::load_stylesheet(QStringLiteral("VAlarmMonitorPanel"), true));
    utils::accessibility::set_accessible(top_panel, QStringLiteral("Панель управления мониторингом"), QString());

    for (int i = 0; i < bucket_count; ++i)
        queue.append(QList<queue_entry>());

    grid_view = new VGridView(body());
    grid_view->set_timeline_enabled(false);
    grid_view->set_alarm_monitor_mode(1);
    grid_view->setObjectName(QStringLiteral("grid"));

    connect(grid_view, &VGridView::bookmark_journal_requested, this, &VAlarmMonitor::bookmark_journal_requested);
    connect(grid_view, &VGridView::player_bookmark_journal_requested, this,
            &VAlarmMonitor::player_bookmark_journal_requested);
    connect(grid_view, &VGridView::player_events_requested, this, &VAlarmMonitor::player_events_requested);
    connect(grid_view, &VGridView::video_download_requested, this, &VAlarmMonitor::video_download_requested);

    set_content(grid_view);
    set_panel(top_panel);
    QMetaObject::connectSlotsByName(this);

    connect(top_panel, &VAlarmMonitorPanel::clear_events, this, &VAlarmMonitor::f_panel_clear_events);
    connect(top_panel, &VAlarmMonitorPanel::display_time_changed, this, &VAlarmMonitor::f_panel_display_time_changed);
    connect(top_panel, &VAlarmMonitorPanel::fullscreen, this, &VAlarmMonitor::f_panel_fullscreen);
    connect(top_panel, &VAlarmMonitorPanel::grid_changed, this, &VAlarmMonitor::f_panel_grid_changed);
    connect(top_panel, &VAlarmMonitorPanel::next_events, this, &VAlarmMonitor::f_panel_next_events);
    connect(top_panel, &VAlarmMonitorPanel::settings, this, &VAlarmMonitor::f_panel_settings);

    db::events::manager* events = db::events::manager::instance();
    connect(events, &db::events::manager::sse_connection, this, &VAlarmMonitor::sse_connection, Qt::QueuedConnection);
    // An event is looked at in a later pass (filling the grid may run a nested event
    // loop); without a monitor set up nothing is queued, so that a flood of events
    // costs no wake-up of the event loop apiece.
    // The events of one pass are taken together: each admitted as it came, then one
    // refresh for them all (a burst of tens of thousands a second would otherwise
    // refresh the grid for each).
    connect(events, &db::events::manager::sse_event, this, [this](QString, db::events::event_ptr event) {
        if (config.id == 0 || !event)
            return;
        pending.append(event);
        if (pending_queued)
            return;
        pending_queued = true;
        QMetaObject::invokeMethod(
            this, [this] { take_pending(); }, Qt::QueuedConnection);
    });
    settings::manager::instance()->subscribe(this);
    watch_sound(utils::sound_player::instance());
}

VAlarmMonitor::~VAlarmMonitor()
{
    stop_refresh_timer();
    grid_view->disconnect(this);
    top_panel->disconnect(this);
}

void VAlarmMonitor::watch_sound(utils::sound_player* player)
{
    disconnect(sound_lost_link);
    disconnect(sound_back_link);
    top_panel->set_sound_lost(player && player->sound_is_lost());
    if (!player)
        return;
    // The player tells a loss once and its end once: the notice stays in between.
    sound_lost_link = connect(player, &utils::sound_player::sound_lost, this, [this] { top_panel->set_sound_lost(true); });
    sound_back_link = connect(player, &utils::sound_player::sound_back, this, [this] { top_panel->set_sound_lost(false); });
}

VAlarmMonitor::settings_runner& VAlarmMonitor::installed_runner()
{
    static settings_runner runner;
    return runner;
}

VAlarmMonitor::settings_runner VAlarmMonitor::set_settings_runner(settings_runner runner)
{
    settings_runner previous = std::move(installed_runner());
    installed_runner() = std::move(runner);
    return previous;
}

qint64 VAlarmMonitor::queued_count()
{
    QMutexLocker lock(&queue_mutex);
    qint64 count = 0;
    for (const QList<queue_entry>& bucket : queue)
        count += bucket.size();
    return count;
}

QList<int> VAlarmMonitor::bucket_sizes()
{
    QMutexLocker lock(&queue_mutex);
    QList<int> sizes;
    for (const QList<queue_entry>& bucket : queue)
        sizes.append(bucket.size());
    return sizes;
}

// --- Configuration ---

void VAlarmMonitor::set_alarm_monitor(const common::alarm_monitor& monitor)
{
    if (monitor.grid_side < 1 || monitor.grid_side > 3)
        return;
    config = monitor;
    set_ident(record::alarm_monitor,
              record::tag_ident(sidenav_tags::tag_compound(sidenav_tags::node_tag::alarm_monitor,
                                                           static_cast<quint32>(monitor.id))));
    top_panel->set_selection(uint(monitor.grid_side), uint(monitor.display_time));
    rebuild_slots();
    top_panel->set_sse_status(db::events::manager::instance()->all_sse_connected());
}

void VAlarmMonitor::rebuild_slots()
{
    ++layout_generation;
    const int count = config.grid_side * config.grid_side;
    view.count = quint64(count);
    view.cells.clear();
    slot_states.clear();
    for (int i = 0; i < count; ++i) {
        view.cells.append(common::view::cell());
        slot_states.append(slot_state());
    }
    // A refresh asked for while the grid opens (its players may run a nested event
    // loop) waits for the open.
    const bool outer = !refreshing;
    refreshing = true;
    grid_view->open_view(sidenav_tags::tag_compound(), view, QDateTime());
    if (outer) {
        refreshing = false;
        if (refresh_again)
            refresh();
    }
}

void VAlarmMonitor::settings_updated(settings::notify kind)
{
    if (kind != settings::notify::alarm_monitors || config.id == 0)
        return;
    const settings::user_settings user = settings::manager::instance()->user_settings();
    const int index = user.alarm_monitor_index(config.id);
    if (index == -1)
        return;
    const common::alarm_monitor& found = user.alarm_monitors.at(index);
    if (found != config)
        set_alarm_monitor(found);
}

bool VAlarmMonitor::store(const std::function<void(common::alarm_monitor&)>& change, common::alarm_monitor& stored)
{
    settings::manager* manager = settings::manager::instance();
    settings::user_settings user = manager->user_settings();
    const int index = user.alarm_monitor_index(config.id);
    if (index == -1) {
        widgets::dialog_runners::run_message(this, QMessageBox::Critical, QStringLiteral("Ошибка"),
                                             QStringLiteral("Тревожный экран недоступен"));
        return false;
    }
    change(user.alarm_monitors[index]);
    stored = user.alarm_monitors.at(index);
    manager->set_user_settings(manager->current_account(), user);
    return true;
}

void VAlarmMonitor::f_panel_display_time_changed(uint seconds)
{
    common::alarm_monitor stored;
    if (store([seconds](common::alarm_monitor& m) { m.display_time = int(seconds); }, stored))
        config = stored;
}

void VAlarmMonitor::f_panel_grid_changed(size_t side)
{
    common::alarm_monitor stored;
    if (!store([side](common::alarm_monitor& m) { m.grid_side = int(side); }, stored))
        return;
    set_alarm_monitor(stored);
    refresh();
    top_panel->set_queue_count(queued_count());
}

void VAlarmMonitor::f_panel_settings()
{
    const settings_runner run = installed_runner();
    if (!run) {
        warning(QStringLiteral("f_panel_settings"), QStringLiteral("No settings window to run"));
        return;
    }
    run(body(), settings_page, QVariant(config.id), QList<int>{settings_page});
}

// --- Events ---

int VAlarmMonitor::bucket_of(int priority, const db::events::event_ptr& event) const
{
    if (priority >= 0 && priority < bucket_count)
        return priority;
    const int clamped = priority < 0 ? 0 : bucket_count - 1;
    warning(QStringLiteral("sse_event"),
            QStringLiteral("Monitor %1: priority %2 of subject %3, camera %4 is out of range, queued as %5")
                .arg(config.id)
                .arg(priority)
                .arg(event->subject_id)
                .arg(event->camera.to_string())
                .arg(clamped));
    return clamped;
}

void VAlarmMonitor::sse_event(QString server, db::events::event_ptr event)
{
    Q_UNUSED(server)
    if (!admit(event))
        return;
    refresh();
    show_queue_counts();
}

bool VAlarmMonitor::admit(const db::events::event_ptr& event)
{
    if (config.id == 0 || !event)
        return false;
    if (!common::alarm_monitor::filter_enabled(config.filter, event->subject_id, event->camera))
        return false;
    if (!db::events::manager::instance()->is_subject_known(event))
        return false;
    // The player starts no sound while one plays: a burst costs a check apiece.
    if (isVisible())
        config.play_sound();
    const int bucket =
        bucket_of(common::alarm_monitor::filter_priority(config.filter, event->subject_id, event->camera), event);
    QMutexLocker lock(&queue_mutex);
    queue[bucket].append(queue_entry{clock->now(), event, entry_bytes(*event)});
    queued_bytes += queue[bucket].last().bytes;
    trim_queue();
    return true;
}

VAlarmMonitor::queue_entry VAlarmMonitor::take_head(QList<queue_entry>& bucket)
{
    queue_entry entry = bucket.takeFirst();
    queued_bytes -= entry.bytes;
    return entry;
}

void VAlarmMonitor::trim_queue()
{
    qint64 count = 0;
    for (const QList<queue_entry>& bucket : queue)
        count += bucket.size();
    const qint64 before = dropped;
    for (int b = bucket_count - 1; b >= 0 && (count > max_queued_events || queued_bytes > max_queued_bytes); --b) {
        QList<queue_entry>& bucket = queue[b];
        while (!bucket.isEmpty() && (count > max_queued_events || queued_bytes > max_queued_bytes)) {
            take_head(bucket);
            --count;
            ++dropped;
        }
    }
    if (before == 0 && dropped > 0)
        warning(QStringLiteral("sse_event"),
                QStringLiteral("Monitor %1: the queue is full (%2 events, %3 bytes), its oldest events are dropped")
                    .arg(config.id)
                    .arg(count)
                    .arg(queued_bytes));
}

void VAlarmMonitor::show_queue_counts()
{
    top_panel->set_queue_count(queued_count());
    top_panel->set_dropped_count(dropped);
}

void VAlarmMonitor::take_pending()
{
    pending_queued = false;
    const QList<db::events::event_ptr> taken = std::move(pending);
    pending.clear();
    int admitted = 0;
    for (const db::events::event_ptr& event : taken) {
        if (admit(event))
            ++admitted;
    }
    if (admitted == 0)
        return;
    // As many fill passes as a refresh after each event would have made.
    refresh(admitted);
    show_queue_counts();
}

void VAlarmMonitor::sse_connection(QString server, bool connected)
{
    Q_UNUSED(server)
    Q_UNUSED(connected)
    // Every server's state counts: one server's recovery must not hide another's loss.
    top_panel->set_sse_status(db::events::manager::instance()->all_sse_connected());
}

void VAlarmMonitor::f_panel_clear_events()
{
    if (queued_count() == 0)
        return;
    const auto answer = widgets::dialog_runners::run_message(this, QMessageBox::Question,
                                                             QStringLiteral("Очередь событий"),
                                                             QStringLiteral("Очистить очередь событий?"),
                                                             QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    {
        QMutexLocker lock(&queue_mutex);
        for (QList<queue_entry>& bucket : queue)
            bucket.clear();
        queued_bytes = 0;
        dropped = 0;
    }
    show_queue_counts();
}

void VAlarmMonitor::f_panel_next_events()
{
    if (queued_count() == 0)
        return;
    rebuild_slots();
    refresh();
    top_panel->set_queue_count(queued_count());
}

// --- Refresh ---

void VAlarmMonitor::refresh(int passes)
{
    expire_queue();
    if (refreshing) {
        refresh_again = true;
        return;
    }
    refreshing = true;
    do {
        refresh_again = false;
        if (!may_fill())
            break;
        refresh_pass(passes);
        passes = 1;
    } while (refresh_again);
    refreshing = false;
}

bool VAlarmMonitor::may_fill() const
{
    return !view.cells.isEmpty() && !isHidden() && !grid_view->in_focus_mode();
}

void VAlarmMonitor::refresh_pass(int passes)
{
    const QDateTime now = clock->now();
    for (int i = 0; i < slot_states.size(); ++i) {
        const QDateTime shown_at = slot_states.at(i).shown_at;
        if (!shown_at.isNull() && shown_at.secsTo(now) > config.display_time)
            free_slot(i);
    }

    // The heads leave their buckets under the lock; the grid opens the players
    // after it, since an open may run a nested event loop that queues more events.
    const quint64 generation = layout_generation;
    QList<placement> placements;
    for (int pass = 0; pass < passes; ++pass) {
        const int before = placements.size();
        QMutexLocker lock(&queue_mutex);
        for (QList<queue_entry>& bucket : queue) {
            if (!bucket.isEmpty())
                fill_slots(bucket, placements);
        }
        if (placements.size() == before)
            break;
    }
    // A slot refreshed again later in the same batch shows only its last event: the
    // earlier ones would be replaced before they were seen.
    QVector<int> last_of_slot(slot_states.size(), -1);
    for (int i = 0; i < placements.size(); ++i) {
        if (placements.at(i).slot >= 0 && placements.at(i).slot < last_of_slot.size())
            last_of_slot[placements.at(i).slot] = i;
    }
    for (int i = 0; i < placements.size(); ++i) {
        const placement& p = placements.at(i);
        // A rebuild meanwhile dropped every shown event, these with them.
        if (generation != layout_generation)
            break;
        if (p.update) {
            if (p.slot < last_of_slot.size() && last_of_slot.at(p.slot) != i)
                continue;
            update_camera(p.slot, p.entry);
        } else {
            add_camera(p.slot, p.entry);
        }
    }
}

void VAlarmMonitor::expire_queue()
{
    if (config.valid_time == 0)
        return;
    const QDateTime now = clock->now();
    QMutexLocker lock(&queue_mutex);
    for (QList<queue_entry>& bucket : queue) {
        while (!bucket.isEmpty() && bucket.first().queued_at.secsTo(now) >= config.valid_time)
            take_head(bucket);
    }
}

namespace {

// The event is at most live_lag_s behind its server's clock as last read (or
// either time is unknown).
bool plays_live(const db::events::event_ptr& event)
{
    const QDateTime server_now = db::servers::instance()->server_time(event->camera);
    const QDateTime event_time = event->server_time();
    const qint64 lag = server_now.isValid() && event_time.isValid() ? event_time.secsTo(server_now) : 0;
    return lag <= VAlarmMonitor::live_lag_s;
}

} // namespace

void VAlarmMonitor::fill_slots(QList<queue_entry>& bucket, QList<placement>& out)
{
    const QDateTime now = clock->now();
    for (int i = 0; i < view.cells.size() && !bucket.isEmpty(); ++i) {
        const common::camera::ident camera = bucket.first().event->camera;
        const int shown = view.index_of_camera(camera);
        if (shown != -1 && shown < slot_states.size() && slot_states.at(shown).online) {
            slot_states[shown].shown_at = now;
            out.append(placement{shown, take_head(bucket), true});
            continue;
        }
        if (view.cells.at(i).camera.is_valid())
            continue;
        queue_entry entry = take_head(bucket);
        slot_states[i] = slot_state{now, plays_live(entry.event)};
        view.cells[i] = common::view::cell(camera);
        out.append(placement{i, entry, false});
    }
}

void VAlarmMonitor::add_camera(int slot, const queue_entry& entry)
{
    const db::events::event_ptr& event = entry.event;
    // Freed meanwhile (a player closed during another open).
    if (slot >= view.cells.size() || view.cells.at(slot).camera != event->camera)
        return;
    const bool online = slot_states.at(slot).online;
    qDebug() << this << "add_camera" << event->camera.to_string() << " @ " << slot << ", online: " << online;
    const quint64 generation = layout_generation;
    grid_view->set_slot_camera(uint(slot), event->camera,
                               online ? QDateTime() : event->server_time().addSecs(-archive_lead_s));
    if (generation != layout_generation)
        return;
    show_event_info(slot, *event);
}

void VAlarmMonitor::show_event_info(int slot, const db::events::event& event)
{
    // Server texts may be megabytes: the slot shows a bounded part of them.
    grid_view->show_event_info(uint(slot), event.time, utils::shown_text(event.subject_name), event.image(),
                               utils::shown_text(event.description()));
}

void VAlarmMonitor::update_camera(int slot, const queue_entry& entry)
{
    const db::events::event_ptr& event = entry.event;
    qDebug() << this << "update_camera" << event->camera.to_string() << " @ " << slot << ", online: false";
    show_event_info(slot, *event);
}

void VAlarmMonitor::free_slot(int slot)
{
    if (slot < 0 || slot >= slot_states.size())
        return;
    view.cells[slot] = common::view::cell();
    slot_states[slot] = slot_state();
    grid_view->hide_event_info(uint(slot));
    grid_view->clear_slot(uint(slot));
}

void VAlarmMonitor::on_grid_player_closed(uint slot)
{
    free_slot(int(slot));
    refresh();
    top_panel->set_queue_count(queued_count());
}

void VAlarmMonitor::on_grid_camera_focused(uint slot, common::camera::ident camera)
{
    Q_UNUSED(slot)
    Q_UNUSED(camera)
    grid_view->set_timeline_enabled(false);
}

void VAlarmMonitor::on_grid_camera_unfocused(uint slot, common::camera::ident camera)
{
    Q_UNUSED(slot)
    Q_UNUSED(camera)
    grid_view->set_timeline_enabled(false);
}

// --- Timer ---

void VAlarmMonitor::on_refresh_timer()
{
    refresh();
    top_panel->set_queue_count(queued_count());
}

void VAlarmMonitor::start_refresh_timer()
{
    if (timer_running)
        return;
    timer_running = true;
    schedule_tick(++timer_generation);
}

void VAlarmMonitor::stop_refresh_timer()
{
    timer_running = false;
    ++timer_generation;
}

void VAlarmMonitor::schedule_tick(quint64 generation)
{
    clock->single_shot(refresh_interval_ms, this, [this, generation] {
        if (generation != timer_generation)
            return;
        // The next tick is due before this one's work, which may nest an event loop.
        schedule_tick(generation);
        on_refresh_timer();
    });
}

// --- Window ---

void VAlarmMonitor::showEvent(QShowEvent* event)
{
    VFullscreenableWidget::showEvent(event);
    if (!event->spontaneous())
        start_refresh_timer();
}

void VAlarmMonitor::hideEvent(QHideEvent* event)
{
    VFullscreenableWidget::hideEvent(event);
    if (!event->spontaneous())
        stop_refresh_timer();
}

void VAlarmMonitor::closeEvent(QCloseEvent* event)
{
    if (VFullscreenableWidget::is_fullscreen()) {
        VFullscreenableWidget::set_fullscreen(false);
        event->ignore();
        return;
    }
    notify_closed();
    VFullscreenableWidget::closeEvent(event);
}

void VAlarmMonitor::f_panel_fullscreen(bool enter)
{
    VFullscreenableWidget::set_fullscreen(enter);
}

bool VAlarmMonitor::is_fullscreen() const
{
    return VFullscreenableWidget::is_fullscreen();
}

void VAlarmMonitor::restore(const record& saved)
{
    restore_geometry(window(), saved);
    if (saved.geometry.fullscreen != is_fullscreen())
        VFullscreenableWidget::set_fullscreen(saved.geometry.fullscreen);
}

void VAlarmMonitor::set_fullscreen(bool fullscreen)
{
    if (fullscreen != is_fullscreen())
        VFullscreenableWidget::set_fullscreen(fullscreen);
}

record VAlarmMonitor::save() const
{
    return to_settings(window(), is_fullscreen());
}
