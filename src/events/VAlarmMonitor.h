// The alarm monitor screen: a square grid of 1, 4 or 9 camera slots fed from a
// queue of the alarm events its configuration accepts. Events wait in three
// priority buckets (0 high, 1 normal, 2 low) and move into free slots, the highest
// priority first; a slot plays its camera live or from the archive shortly before
// the event, and frees after the display time. Also a floating window (kind 1).
#pragma once

#include "core/mixins/logging/writer.h"
#include "common/alarm_monitor.h"
#include "common/camera/ident.h"
#include "common/view.h"
#include "db/events/event.h"
#include "settings/notify.h"
#include "settings/reader.h"
#include "widgets/VFullscreenableWidget.h"
#include "widgets/floating_window.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QMutex>
#include <QtCore/QVariant>

#include <cstddef>
#include <functional>

class VAlarmMonitorPanel;
class VGridView;

namespace utils {
class clock;
class sound_player;
}

class VAlarmMonitor : public VFullscreenableWidget,
                      public mixins::floating_window,
                      public settings::reader,
                      public mixins::logging::writer
{
    Q_OBJECT

public:
    struct queue_entry {
        QDateTime queued_at; // local time of the clock
        db::events::event_ptr event;
        qint64 bytes = 0; // what the entry holds in memory, roughly
    };

    struct slot_state {
        QDateTime shown_at; // null while the slot is free
        bool online = false;
    };

    // Runs the settings window (parent, page, data, pages it may show) and gives
    // its result. The main window installs one: this folder never reaches the
    // settings window itself.
    using settings_runner =
        std::function<int(QWidget* parent, int page, const QVariant& data, const QList<int>& pages)>;

    static constexpr int bucket_count = 3;
    // The queue holds at most this many events and this much of their memory (the
    // three buckets together); past either the oldest of the lowest priority go.
    static constexpr int max_queued_events = 1000;
    static constexpr qint64 max_queued_bytes = 16LL * 1024 * 1024;
    static constexpr int refresh_interval_ms = 1000;
    // An event at most this much older than its server's clock plays live.
    static constexpr int live_lag_s = 10;
    // Archive playback starts this long before the event.
    static constexpr int archive_lead_s = 3;
    // The settings window's page of the alarm monitors.
    static constexpr int settings_page = 3;

    // clock: the refresh ticks and the queue and slot times (nullptr: the system clock).
    explicit VAlarmMonitor(QWidget* parent = nullptr, utils::clock* clock = nullptr);
    ~VAlarmMonitor() override;

    // The player whose lost sound the panel tells (until a sound plays again); the
    // process's player from construction on. nullptr: none.
    void watch_sound(utils::sound_player* player);

    // Replaces the process-wide settings runner; returns the previous one.
    static settings_runner set_settings_runner(settings_runner runner);

    // A grid side other than 1, 2 or 3 is ignored. The grid is rebuilt with free
    // slots; queued events stay queued.
    void set_alarm_monitor(const common::alarm_monitor& monitor);
    common::alarm_monitor alarm_monitor() const { return config; }

    VGridView* grid() const { return grid_view; }
    VAlarmMonitorPanel* panel() const { return top_panel; }
    QList<slot_state> slot_list() const { return slot_states; }
    common::view shown_view() const { return view; }
    // The sum of the three bucket sizes.
    qint64 queued_count();
    // The events the full queue let go since it was last cleared.
    qint64 dropped_count() const { return dropped; }
    // The sizes of the buckets, high priority first.
    QList<int> bucket_sizes();
    bool is_refresh_timer_active() const { return timer_running; }

    // The floating window.
    bool is_fullscreen() const override;
    void restore(const ::settings::structures::floating_window& record) override;
    void set_fullscreen(bool fullscreen) override;
    ::settings::structures::floating_window save() const override;

public slots:
    void sse_event(QString server, db::events::event_ptr event);
    void sse_connection(QString server, bool connected);
    void settings_updated(settings::notify kind) override;

signals:
    void bookmark_journal_requested(common::camera::ident_list cameras);
    void player_bookmark_journal_requested(common::camera::ident_list cameras);
    void player_events_requested(common::camera::ident_list cameras);
    void video_download_requested(common::camera::ident camera, QDateTime timestamp, uint duration_s);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void on_grid_camera_focused(uint slot, common::camera::ident camera);
    void on_grid_camera_unfocused(uint slot, common::camera::ident camera);
    void on_grid_player_closed(uint slot);
    void f_panel_clear_events();
    void f_panel_display_time_changed(uint seconds);
    void f_panel_fullscreen(bool enter);
    void f_panel_grid_changed(size_t side);
    void f_panel_next_events();
    void f_panel_settings();

private:
    // One event taken out of a bucket for a slot: placed anew, or refreshing the
    // slot that shows its camera live.
    struct placement {
        int slot = 0;
        queue_entry entry;
        bool update = false;
    };

    static settings_runner& installed_runner();

    // A tick: refresh, then the queue count.
    void on_refresh_timer();

    void start_refresh_timer();
    void stop_refresh_timer();
    void schedule_tick(quint64 generation);

    // Frees expired slots and fills free ones, `passes` fill passes (as many as
    // refreshes after that many admitted events would make). A refresh asked for
    // while one runs (a player's open may run a nested event loop) runs right after it.
    void refresh(int passes = 1);
    bool may_fill() const;
    void refresh_pass(int passes);
    // The queue back within max_queued_events and max_queued_bytes: the oldest
    // entries of the lowest priority go first (queue_mutex held by the caller).
    void trim_queue();
    // An entry leaves its bucket (queue_mutex held by the caller).
    queue_entry take_head(QList<queue_entry>& bucket);
    // The panel's queue and dropped counts.
    void show_queue_counts();
    // Filters, sound and queue of one event; false when it is dropped.
    bool admit(const db::events::event_ptr& event);
    // The events of the last pass of the event loop, admitted, then one refresh.
    void take_pending();
    void expire_queue();
    // Takes heads out of the bucket for the slots (queue_mutex held by the caller);
    // the slots' records change at once, the grid later.
    void fill_slots(QList<queue_entry>& bucket, QList<placement>& out);
    void add_camera(int slot, const queue_entry& entry);
    void update_camera(int slot, const queue_entry& entry);
    // The event's time, subject, picture and description on the slot, texts cut.
    void show_event_info(int slot, const db::events::event& event);
    void free_slot(int slot);
    // Free slots and an open grid with them (steps shared with next events).
    void rebuild_slots();
    // The bucket of a filter priority; one outside 0 to 2 is clamped with a warning.
    int bucket_of(int priority, const db::events::event_ptr& event) const;
    // The stored monitor of config.id after the change, or false (with the box).
    bool store(const std::function<void(common::alarm_monitor&)>& change, common::alarm_monitor& stored);

    utils::clock* clock;
    QMetaObject::Connection sound_lost_link;
    QMetaObject::Connection sound_back_link;
    common::alarm_monitor config;
    VGridView* grid_view = nullptr;
    QList<slot_state> slot_states;
    VAlarmMonitorPanel* top_panel = nullptr;
    QList<QList<queue_entry>> queue;
    QMutex queue_mutex;
    qint64 queued_bytes = 0; // of every bucket's entries
    qint64 dropped = 0;
    bool timer_running = false;
    quint64 timer_generation = 0;
    common::view view;
    QList<db::events::event_ptr> pending;
    bool pending_queued = false;
    bool refreshing = false;
    bool refresh_again = false;
    // Bumped by every rebuild of the slots: placements of an older layout are dropped.
    quint64 layout_generation = 0;
};
