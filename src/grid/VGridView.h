// A saved view shown as a grid of cells: the view's positions, merged spans and
// slots laid out in a QGridLayout of cell widgets.
#pragma once

#include "core/mixins/logging/writer.h"
#include "archive/bookmark_action.h"
#include "common/sidenav_tags.h"
#include "storage/entry.h"
#include "storage/schema.h"
#include "common/view.h"

#include <QtCore/QDateTime>
#include <QtCore/QMutex>
#include <QtCore/QPair>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class PlayerThread;
class QEvent;
class QAction;
class QGridLayout;
class QLabel;
class QMenu;
class QRubberBand;
class QStackedWidget;
class QVBoxLayout;
class VGridPlayer;
class VGridWidget;
class VTimeline;

namespace db {
class server;
}

class VGridView : public QWidget, public mixins::logging::writer
{
    Q_OBJECT

public:
    explicit VGridView(QWidget* parent = nullptr);
    ~VGridView() override;

    // Shows a view; an invalid start means live. Cells of a view with the same grid
    // as the shown one are kept, reset and reopened. With another grid, a cell that
    // shows the same content in the new view moves to its new place and is reset
    // and reopened; the others are made anew or deleted. A call made while another
    // open runs on this thread (a nested event loop) runs after it.
    void open_view(sidenav_tags::tag_compound tag, const common::view& view, QDateTime start);
    // Opens an empty view: one empty player cell.
    void close_view();
    // The account's map alone (one map cell, no slot) at the bounds.
    void open_map(sidenav_tags::tag_compound tag, const QString& bounds);
    // A building plan alone (one plan cell, no slot).
    void open_plan(sidenav_tags::tag_compound tag, const common::schema& plan);
    common::view view() const { return m_view; }
    void set_clear_on_hide(bool on) { clear_on_hide = on; }
    bool is_clear_on_hide() const { return clear_on_hide; }
    bool is_edit_mode() const { return edit_mode; }

    // Every cell of the layout, in layout order (the focused cell too when asked).
    void for_each_cell(bool include_focused, const std::function<void(VGridWidget*)>& fn) const;
    // The first cell of the layout with that slot, or null.
    VGridWidget* widget_at_slot(uint slot) const;
    // Creates, opens and places the cell of one position; false when the position
    // lies inside a span and uses up no slot.
    bool setup_grid_widget(bool reuse, int column, int row, uint slot);
    // The cell for a view cell by its key type; null for kinds no cell shows.
    VGridWidget* create_cell(const common::view::cell& cell, uint slot);
    // Opens a camera of the registry in a player cell; with update_view the view's
    // cell of that slot becomes the camera and view_data_changed is emitted.
    void open_player(VGridPlayer* player, const common::camera::ident& camera, const QDateTime& time,
                     bool update_view);
    // The user setting "ratio" (or "va_type") for a camera whose own flag is given:
    // 0 on for every camera, 1 the camera's flag, anything else off.
    static bool setting_for_camera(int setting, bool camera_flag);
    // Where open_player finds a camera's server (the program's registry by default).
    using server_lookup = std::function<db::server*(const common::camera::ident& camera)>;
    void set_server_lookup(server_lookup lookup) { find_server = std::move(lookup); }
    // How the player cells made or reopened in another grid from now on make their
    // threads (tests hand in fakes; empty: the cells' own).
    void set_player_thread_factory(std::function<PlayerThread*(const common::camera::ident&, QLabel*)> factory)
    {
        player_threads = std::move(factory);
    }
    // Limits the cell to its share of the grid.
    void update_cell_size(VGridWidget* cell);
    QGridLayout* layout_of_cells() const { return grid_layout; }
    VTimeline* timeline_bar() const { return timeline; }

    // One slot, no spans, and no cell or a camera cell first.
    bool is_single_camera_view() const;
    // Enabled, a grid view, not full screen, edit or focus mode, not one camera.
    bool timeline_should_show() const;
    // The rule itself: enabled, a view type other than 2, 3 and 4, and none of the rest.
    static bool timeline_rule(bool enabled, int view_type, bool fullscreen, bool edit, bool focus,
                              bool single_camera);
    // Shows or hides the timeline by that rule and resizes every cell.
    void update_timeline_visibility();
    void set_timeline_enabled(bool on);
    void set_fullscreen(bool on);
    bool in_focus_mode() const { return focus_mode; }
    // A view of more than this many positions opens over several turns of the event
    // loop: at most open_turn_cells cells a turn, and no more once a turn has taken
    // open_turn_budget_ms. Opens, maps and plans asked for meanwhile follow it.
    static constexpr int open_at_once_cells = 16;
    static constexpr int open_turn_cells = 8;
    static constexpr int open_turn_budget_ms = 6;
    // A large view is still setting up its cells.
    bool is_opening() const { return open_pending; }
    VGridWidget* focused_widget() const { return focused_cell; }
    // Shows the cell alone over the grid (leaving another focus first). Live, a focused
    // player plays its full stream; with "stop_view_cameras_on_focus" the others stop.
    void enter_focus_mode(VGridWidget* cell);
    // Puts the focused cell back into the grid; nothing outside focus mode.
    void exit_focus_mode();
    // Whether the timeline offers its full-screen button.
    void set_fullscreen_button_visible(bool visible);
    // The valid cameras of the player cells of the layout, in layout order.
    common::camera::ident_list grid_cameras() const;

    // The grid's handlers of the timeline's commands.
    void on_timeline_pause();
    void on_timeline_play();
    // Speeds of 0 or less are ignored.
    void on_timeline_speed_changed(double speed);
    void on_timeline_bookmark_action(widgets::timeline::bookmark_action_type type, common::camera::ident camera,
                                     QDateTime timestamp, uint64_t event_id);

    // The playback state: the translation time ("now" of the playback), its timer's
    // interval (1000 ms divided by the speed), and the timeline's camera slot (-1: all).
    QDateTime current_translation_time() const { return translation_time; }
    int translation_interval() const { return translation_timer.interval(); }
    double playback_speed() const { return speed; }
    bool is_paused() const { return grid_paused; }
    bool is_online() const { return online; }
    bool is_reverse() const { return reverse; }
    int timeline_camera_slot() const { return timeline_slot; }
    // The current time of a server (empty ident: the main server); the registry's by default.
    using server_time_fn = std::function<QDateTime(const QString& server)>;
    void set_server_time_source(server_time_fn fn) { server_time_of = std::move(fn); }
    // The signals of a new cell of that slot, wired to the grid.
    void connect_widget_signals(VGridWidget* cell, uint slot);

    // Commands for every cell at once. The alarm monitor's mode reaches the players
    // of the layout (not a focused one) and the cells made later.
    void set_alarm_monitor_mode(int mode);
    void set_player_buttons_visible(bool visible);
    // The events button of the timeline bar and of every player.
    void set_events_button_visible(bool visible);
    // Whether players made from now on store and show previews.
    void set_use_previews(bool on) { use_previews = on; }
    // The alarm event's panel on the player of a slot that shows a camera.
    void show_event_info(uint slot, const QDateTime& time, const QString& title, const QPixmap& image,
                         const QString& text);
    void hide_event_info(uint slot);
    bool has_camera(const common::camera::ident& camera) const;
    // Reopens the players showing the camera, when the view holds it.
    void reopen_camera(const common::camera::ident& camera, bool store_preview);

    // Editing. Edit mode is mirrored into every cell and hides the timeline.
    void set_edit_mode(bool on);
    // Drops and swaps: a private view, or a main server whose user is an account
    // administrator.
    bool may_edit_view() const;
    void handle_dropped_entry(VGridWidget* cell, const storage::entry& entry);
    void handle_replace_request(VGridWidget* target, uint source_slot);
    // Exchanges the two cells' places and slots.
    void swap_widgets(VGridWidget* a, VGridWidget* b);
    // A new, unopened cell of the type in the old cell's place; null when none.
    VGridWidget* replace_with(int type, VGridWidget* cell);
    // The cell whose rectangle holds the point (grid coordinates), or null.
    VGridWidget* cell_at(const QPoint& point) const;
    // The grid positions of the cells the right-button band touches, ascending.
    QList<int> selected_cells() const;
    void show_cell_menu(const QPoint& point);
    void on_cell_menu_action(QAction* action);
    void clear_merge_marks();
    QMenu* context_menu() const { return cell_menu; }

    // Filling the cells in place. A null time means live; an invalid camera clears.
    void set_slot_camera(uint slot, const common::camera::ident& camera, const QDateTime& time);
    void clear_slot(uint slot);
    // Fills empty players (not quick players) in layout order; how many were placed.
    int add_cameras(const common::camera::ident_list& cameras);
    // Maps, plans and quick players into empty players; the number of keys used up.
    int add_entries(const QList<storage::entry_key>& keys);
    // Resets the players whose camera's server is no longer registered.
    void reset_players_without_server();
    // Stops every cell; players show the text when it is not empty.
    void deinit_all(const QString& text);

    // The fastest archive play a server allows its user ("MaxArchiveSpeed"), or
    // nothing when the server is not known.
    using speed_limit_fn = std::function<std::optional<int>(const QString& server)>;
    static constexpr int default_max_archive_speed = 16;
    // The smallest limit over the servers of the view's valid cameras (the main
    // server's empty ident included), a limit of 0 counting as 16; 16 when no server
    // is known.
    static int max_archive_speed(const common::view& view, const speed_limit_fn& limit_of);
    // The limits of the program's server registry.
    static std::optional<int> registry_speed_limit(const QString& server);
    // The server limits the next open takes the maximum archive speed from (the
    // registry's by default).
    void set_speed_limit_source(speed_limit_fn limits) { speed_limit_of = std::move(limits); }

    // The rotation the user gave the camera (the user settings' per-camera list), none
    // when the list does not hold it.
    static common::camera::angle stored_rotation(const common::camera::ident& camera);

    // The timeline's fixed height.
    static constexpr int timeline_height = 139;
    // The time span the timeline's scale first shows, in seconds.
    static constexpr uint scale_span_s = 86400;

public slots:
    // Makes the timeline follow the grid's only camera.
    void touchTimeline();
    // Moves playback to a time (a null time: live) in a direction.
    void timelineDateTimeSelected(QDateTime dateTime, bool reverse);
    // A player's double click: focus mode on or off.
    void onPlayerDoubleClick();
    // A player's press: it becomes (or stops being) the timeline's camera.
    void playerEventFilter(QEvent* event);
    void translationTimerTimeout();
    void translationTimeChanged(QDateTime newTime);
    void timelineEvents(common::camera::ident_list cameras);
    void timelineRewindProcess(QDateTime timestamp);
    void timelineRewindMode(bool value);
    // (Re)starts every player at the time; the first two arguments are not used.
    void startPlayers(bool isFullscreen, bool resetTranslationSpeed, QDateTime dateTime);
    void openFullScreen();

signals:
    // Those the grid does not emit yet come with the cells' own commands.
    void bookmark_journal_requested(common::camera::ident_list cameras);
    void buttons_interacted();
    void camera_focused(uint slot, common::camera::ident camera);
    void camera_unfocused(uint slot, common::camera::ident camera);
    void map_bounds_changed(QString bounds);
    void open_floating_cameras(QWidget* const parent, common::camera::ident_list cameras);
    void open_floating_plan(QWidget* const parent, QString url);
    void eventsButtonClicked(common::camera::ident_list cameras);
    void player_bookmark_journal_requested(common::camera::ident_list cameras);
    void player_events_requested(common::camera::ident_list cameras);
    void fullscreen(bool entered);
    void menu_triggered();
    void paused(bool paused);
    void player_closed(uint slot);
    void switched_offline();
    void switched_online();
    void video_download_requested(common::camera::ident camera, QDateTime timestamp, uint duration_s);
    void view_data_changed(sidenav_tags::tag_compound tag, common::view view);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // With keep_running (a merge or split of the shown view), the cells whose
    // content stays keep playing untouched and the timeline keeps its time.
    void open_view_locked(const sidenav_tags::tag_compound& tag, const common::view& view,
                          const QDateTime& start, bool keep_running);
    // Takes every item out of the layout; the cells that may be reused wait in
    // spare_cells with the view cell they show, the rest are deleted.
    void take_out_cells(const common::view& old_view, bool reusable);
    // The spare cell showing that view cell (the one of that slot first), or null.
    VGridWidget* take_spare_cell(const common::view::cell& view_cell, uint slot);
    // Resets and deletes the spare cells no position took.
    void drop_spare_cells();
    // Takes every item out of the grid, deleting the widgets without a reset.
    void remove_all_cells();
    void open_web_cell_locked(const sidenav_tags::tag_compound& tag, int view_type, VGridWidget* cell);
    // Shows the view a merge or split made of the shown one: cells move to their new
    // places, and only those whose content changes are made anew or deleted.
    void reopen_edited(const common::view& edited);
    // Runs the call now, or after the open that holds view_mutex or is still
    // setting up its cells.
    void run_serialised(std::function<void()> call);
    void run_deferred_opens();
    // The steps of an open after the old cells are out: the cells of `count` more
    // positions, one turn's worth of a large view, and what follows the last cell.
    void set_up_cells(int count);
    void continue_open();
    void finish_open();
    // The timeline's live time: the server time of the timeline camera's server, or
    // of the main server when it follows every camera.
    void update_timeline_live_time();
    static bool stop_cameras_on_focus();
    // Handlers of the cells' signals.
    void on_player_closed(VGridPlayer* player);
    void on_cameras_from_page(const common::camera::ident_list& cameras);
    void on_download_requested(VGridPlayer* player, const common::camera::ident& camera,
                               const QDateTime& timestamp, uint duration_s);
    enum class view_option { light_stream, keep_ratio, show_analytics };
    void store_view_option(VGridPlayer* player, view_option option, bool value);
    void store_rotation(VGridPlayer* player, common::camera::angle angle);
    void resynchronise(VGridPlayer* player);
    common::camera::ident_list journal_cameras(const common::camera::ident& camera) const;
    // The view's cell of the slot, when the view has one, becomes the given cell.
    bool set_view_cell(int slot, const common::view::cell& cell);
    // The player makes its threads with the grid's factory, when one is set.
    void apply_thread_factory(VGridPlayer* player);
    // A new player cell with the grid's thread factory.
    void prepare_player(VGridPlayer* player, int alarm_mode);
    // Puts the new cell into the old one's place, deleting the old one.
    void put_in_place(VGridWidget* old_cell, VGridWidget* new_cell);
    // The old cell of an edit, or its replacement of the type (null: stop).
    VGridWidget* cell_of_type(int type, VGridWidget* cell);
    static common::view::cell empty_camera_cell();

    QVBoxLayout* focus_layout = nullptr;
    QGridLayout* grid_layout = nullptr;
    QWidget* focus_page = nullptr;
    QWidget* grid_page = nullptr;
    QWidget* focus_substitute = nullptr;
    QStackedWidget* stack = nullptr;
    bool timeline_enabled = true;
    VTimeline* timeline = nullptr;
    QVBoxLayout* timeline_box = nullptr;
    bool in_fullscreen = false;
    bool use_previews = true;
    bool clear_on_hide = false;
    int timeline_slot = -1;
    QDateTime start_time;
    bool edit_mode = false;
    bool focus_mode = false;
    VGridWidget* focused_cell = nullptr;
    int alarm_monitor_mode = 0;
    bool online = true;
    // The timeline paused the grid (the signal of that name tells so).
    bool grid_paused = false;
    bool reverse = false;
    double speed = 1.0;
    QDateTime translation_time;
    QTimer translation_timer;
    server_time_fn server_time_of;
    QPoint band_origin;
    QRubberBand* rubber_band = nullptr;
    QMenu* cell_menu = nullptr;
    QMutex view_mutex;
    QList<std::function<void()>> deferred_opens;
    // The open in progress: where its cell setup stands.
    struct pending_open {
        bool same = false;
        bool keep_running = false;
        int old_timeline_slot = -1;
        QDateTime start;
        int position = 0;
        uint slot = 0;
    };
    pending_open opening;
    bool open_pending = false;
    QList<QPair<common::view::cell, VGridWidget*>> spare_cells;
    bool keep_spare_cells_running = false;
    server_lookup find_server;
    speed_limit_fn speed_limit_of;
    std::function<PlayerThread*(const common::camera::ident&, QLabel*)> player_threads;
    sidenav_tags::tag_compound tag;
    common::view m_view;
};
