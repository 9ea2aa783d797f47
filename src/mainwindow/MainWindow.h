// The client's single top-level window: the side-navigation tree with the camera
// tree of every signed-in server, the central stack of sections, the top panel in
// the frameless title bar, the subscriptions to the server registry, the event
// service, the displays and the desktop session, and the screen recorder, whose state
// its tray icon shows.
#pragma once

#include "api/password_change_context.h"
#include "core/mixins/logging/writer.h"
#include "common/camera/group.h"
#include "common/camera/ident.h"
#include "common/view.h"
#include "db/events/event.h"
#include "db/events/event_filter.h"
#include "db/events/ident.h"
#include "mainwindow/camera_list_recovery.h"
#include "mainwindow/main_window_environment.h"
#include "mainwindow/sse_notices.h"
#include "mainwindow/tree_menu.h"
#include "mainwindow/views_exit_state.h"
#include "settings/account.h"
#include "settings/notify.h"
#include "settings/reader.h"
#include "settings_ui/page_ident.h"
#include "sidenav/VSideNav.h"
#include "sidenav/sidenav_model.h"
#include "storage/entry_key.h"
#include "storage/map_info.h"
#include "widgets/VFramelessWindow.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QPair>
#include <QtCore/QStringList>
#include <QtCore/QUuid>
#include <QtCore/QVariant>

#include <functional>
#include <optional>
#include <set>

class QAction;
class QCheckBox;
class QMenu;
class QMessageBox;
class QSplitter;
class QSystemTrayIcon;
class QStackedWidget;
class ServersDialog;
class SettingsWindow;
class VAlarmMonitor;
class VDownloads;
class VGrid;
class VSideNav;
class VSideNavBottomPanel;
class VEvents;
class VEventsDebug;
class VMessages;
class VPlayAudioDialog;
class VPopupPanel;
class VScreens;
class VTopPanel;
class VZoneControl;
class session_monitor;
class sidenav_expansion;
class sidenav_proxy;
class web_view;

namespace db {
class server;
}

namespace debug {
class VAppParamsWindow;
}

namespace displays {
class layout;
class profiles_menu;
} // namespace displays

namespace mixins {
class floating_window;
}

namespace settings {
class manager;
class user_settings;
namespace structures {
class assignment;
class floating_window;
}
} // namespace settings

namespace utils {
class clock;
class engineering_menu;
} // namespace utils

// The state of some responsibilities lives in small structs of their own, inherited
// privately so that the parts' files use their members as the window's own.
class MainWindow : public VFramelessWindow,
                   public mixins::logging::writer,
                   public settings::reader,
                   private mainwindow::sse_notices,
                   private mainwindow::camera_list_recovery,
                   private mainwindow::views_exit_state
{
    Q_OBJECT

public:
    // Where the top panel's back button returns.
    enum back_targets : int { back_none = 0, back_monitoring = 1, back_main_grid = 2, back_journal = 3 };

    // One camera group of a server, nested by parent number.
    struct group {
        QString name;
        int id = 0;
        int parent_id = 0;
        QList<int> camera_ids;
        QList<group> children;
    };

    // What the window takes from outside (main_window_environment.h).
    using environment = mainwindow::environment;

    // Runs a question box modally and gives the pressed button; tests answer it.
    using box_runner = std::function<int(QMessageBox* box)>;
    // Runs the password change a server demands; true, with the new password, when
    // it was changed. Start-up's default is the login dialog's; tests answer it.
    using password_change_runner =
        std::function<bool(const api::password_change_context& context, QString& new_password, QWidget* parent)>;

    // The tree menus' entries (tree_menu.h): the action, an entry's data, a monitor
    // and placement.
    using menu = mainwindow::menu;
    using menu_tag = mainwindow::menu_tag;
    using monitor_target = mainwindow::monitor_target;

    static constexpr int default_sidenav_width = 260;
    static constexpr int max_sidenav_width = 500;
    // Draws of a random id for a new element before its batch is given up.
    static constexpr int max_random_draws = 100;
    // Camera records built between two passes of the event loop while the window is
    // built (a pass after the top-level group that reaches the count).
    static constexpr int cameras_per_pass = 2000;
    // After each show by the program, the event streams not connected by then are
    // announced as lost, on the window's clock; a stream whose first connection
    // attempt is still under way is left to that attempt's own report.
    static constexpr int sse_check_delay_ms = 50;
    // The structure version of the server copy of views and maps this program
    // writes and reads.
    static constexpr int cloud_structure_version = 3;
    // Report items of one area section taken; the rest is left out with a warning.
    static constexpr int max_report_items = 10000;

    // Builds everything and returns with the window hidden; start-up shows it.
    MainWindow();
    explicit MainWindow(const environment& env);
    ~MainWindow() override;

    // Camera tree (MainWindow_cameras.cpp).
    // The camera group tree of the first server for the monitoring section.
    common::camera::group screens_camera_groups() const;

    // Content of the other roots (MainWindow_content.cpp).
    // The icon of a grid view's element: ":svg/cam_view/gridN.svg" for a square grid
    // without merged cells (N the side, at most 8), else ":svg/cam_view/grid_merged.svg".
    static QString view_grid_icon(const common::view& view);
    // (name, address) of every report element, in tree order.
    QList<QPair<QString, QString>> report_links() const;
    // The element that shows a display-profile assignment; the zero tag when none.
    sidenav_model::tag_compound tag_for_assignment(const settings::structures::assignment& assignment) const;
    // The first report element whose address is the given one; the zero tag when none.
    sidenav_model::tag_compound find_report_tag(const QString& address) const;
    // Plan events (413 to 415) of a known server reload the plans and reopen the
    // plan shown, or show the empty page when it is gone.
    void on_sse_event(QString server, db::events::event_ptr event);

    // Server copy of views and maps (MainWindow_presets.cpp).
    // Writes the common (account administrators only) and private objects. Until the
    // server has taken both, the user file carries the views' unconfirmed mark, and a
    // refusal is told in the system messages.
    void save_cloud_data();
    void set_cloud_unconfirmed(bool on);
    // The structure test of a server object: "version" and a "views" array.
    bool check_cloud_object(const QJsonObject& object, const QString& name);

    // Navigation (MainWindow_navigation.cpp).
    // Stores the tag of the element at the model index as the selected view.
    void remember_selected_view(const QModelIndex& index);
    // Whether a view or map element is in the stored lists (any other element: true).
    bool is_stored_element(const sidenav_model::tag_compound& tag) const;
    // Selects the tag in the tree and shows it as a click does.
    void activate_tag(const sidenav_model::tag_compound& tag);
    // Adds the cameras below a server or group element, or the camera of a camera
    // element, to the view at the model index; the main grid takes the ones placed
    // when is_current.
    void add_cameras_to_view(const sidenav_model::tag_compound& source, const QModelIndex& view_index,
                             bool is_current);
    void add_camera_list_to_view(const common::camera::ident_list& cameras, const QModelIndex& view_index,
                                 bool is_current);
    // A map, plan or quick player into the first free cell of the view.
    void add_entry_to_view(const storage::entry_key& key, const QModelIndex& view_index, bool is_current);

    // Views setup mode (MainWindow_setup.cpp).
    void set_views_setup_mode(bool on);
    // Leaves the mode, storing the changes (locally and on the server) or, unless
    // save, asking first when the tree changed and restoring the snapshot on No.
    void finish_views_setup(bool save, bool reopen);
    void on_views_setup_finished(bool confirmed);
    void save_maps(bool to_server);
    void save_views(bool to_server);
    // The stored user settings with the tree's views; none (logged) when the tree's
    // views cannot be written as such.
    std::optional<settings::user_settings> settings_with_tree_views();
    // Views the user file refused (unstored_views) are tried once more; if they still
    // cannot be stored, asks whether to close without them. False when the user
    // keeps the program open (only offered with allow_cancel).
    bool settle_unstored_views(bool allow_cancel);
    // The main grid moved the shown map: its bounds, in the setup mode only.
    void on_map_bounds_changed(QString bounds);

    // Pages and tree helpers (MainWindow_pages.cpp).
    // The journal with the filter's cameras (back target: 0 none, 1 monitoring, 2 main
    // grid, 3 journal); a filter without cameras takes over the queued live events,
    // and does nothing unless the target is 0.
    void show_journal(const db::events::event_filter& filter, int target);
    void show_journal_for_cameras(const common::camera::ident_list& cameras, int target);
    // False, with the page left as it was, when the view is too large to open.
    bool open_in_main_grid(const sidenav_model::tag_compound& tag, const common::view& view);
    // A grid view of more cells than the client shows is refused with a message.
    bool view_fits(const common::view& view);
    void show_empty_page();
    void select_tag(const sidenav_model::tag_compound& tag);
    void reveal_tag(const sidenav_model::tag_compound& tag);
    void sync_sidenav_state();
    // Widens the side panel (up to its largest width) until the names of the tree's
    // shown rows read whole, unless the user set its width by hand in this session
    // or it is folded. Runs once after the changes of one pass.
    void fit_sidenav_to_names();
    void schedule_sidenav_fit();

    // Tree menus (MainWindow_menus.cpp).
    // The element's menu (a model index) at the global position; nothing for an
    // invalid index or a menu without entries.
    void show_sidenav_context_menu(const QModelIndex& index, const QPoint& position);
    // The monitor submenus of a send-to submenu, from the monitors of this moment.
    void add_monitor_menus(QMenu* menu, const QModelIndex& index, bool allow_fullscreen);
    // The tree's context-menu request at a viewport position.
    void on_sidenav_context_menu(const QPoint& position);

    // Top panel, downloads, settings and account (MainWindow_slots.cpp).
    void handle_password_change(api::password_change_context context);
    void s_settings_page_action(settings::ui::page_actions action, QVariant data);
    void on_profiles_changed();
    void update_profiles_indicator();
    static void set_password_change_runner(password_change_runner run);
    // Made at its first use (its twelve pages are a large part of the window's build),
    // then kept.
    SettingsWindow* settingsWindow();
    ServersDialog* serversDialog() const { return servers_dialog; }
    VPlayAudioDialog* playAudioDialog() const { return play_audio_dialog; }
    utils::engineering_menu* engineeringMenu() const { return engineering_menu; }
    displays::profiles_menu* profilesMenu() const { return profiles_menu; }

    // Floating windows (MainWindow_floating.cpp).
    // The floating window of a tree element: alarm screen, view, journal (with the
    // filter when given), report, zone control, map, plan or monitoring; null when
    // the element or its content is missing. Tracked windows are stored at exit.
    mixins::floating_window* open_floating_window(const sidenav_model::tag_compound& tag, bool track,
                                                  const db::events::event_filter* filter);
    // "Просмотр": the cameras in the square grid for their count.
    mixins::floating_window* open_floating_cameras(QWidget* parent, const sidenav_model::tag_compound& tag,
                                                   const common::camera::ident_list& cameras,
                                                   const QDateTime& date);
    mixins::floating_window* open_floating_plan(QWidget* parent, const QString& url);
    // The plan of the key's server and id from a zone control, untracked.
    bool open_floating_zone_plan(storage::entry_key key);
    void track_floating_window(mixins::floating_window* window);
    // Reopens one stored window; a record that cannot be reopened is a warning.
    void restore_floating_window(uint position, const settings::structures::floating_window& record);
    // Stores or forgets the user's floating windows, asking when so configured;
    // false when the user cancelled (only offered with allow_cancel).
    bool confirm_floating_windows_on_exit(bool allow_cancel = true);
    // Ends the views setup, settles views the file refused and the floating windows,
    // stores the window's geometry and side panel, and closes the floating windows;
    // false when the user cancelled the exit.
    bool prepare_exit(bool allow_cancel = true);
    // Ends the program as closing the window does, but asks nothing (a signal asked
    // it to end, at the desktop's logout or shutdown, with no one to answer): the
    // floating windows are kept or forgotten as the settings say (kept where the
    // question would be asked: its default answer), views the user file refuses are
    // given up with a journal warning; every window closes and the event loop ends
    // with 0.
    void end_unattended();
    QList<mixins::floating_window*> floatingWindows() const { return floating_windows; }
    displays::layout* displayLayout() const { return display_layout; }
    // The exit question and the restart question run through this (tests answer);
    // an empty function runs the box itself.
    static void set_box_runner(box_runner run);
    // After the first show: an update check first when check (updates enabled),
    // then the update dialog for the latest check's result over the window.
    // Start-up hands it in; without one nothing is checked or offered.
    using update_offer = std::function<void(QWidget* parent, bool check)>;
    static void set_update_offer(update_offer offer);

    // Window events (MainWindow_events.cpp).
    // The desktop session was locked or unlocked.
    void session_locked();
    void session_unlocked();

    // Camera tree helpers (MainWindow_cameras.cpp): group name to camera positions of the array (by
    // "AccountGroups", else "AccountObjectName") and the ungrouped positions.
    static void group_cameras_by_account(const QJsonArray& cameras, QMap<QString, QList<int>>& groups,
                                         QList<int>& ungrouped);
    // Name keys of the cameras at the positions, made unique by appended spaces in
    // list order: iterating the map gives the name order.
    static void unique_camera_names(const QJsonArray& cameras, const QList<int>& positions,
                                    QMap<QString, int>& names);
    static bool camera_name_less(const QJsonObject& a, const QJsonObject& b);

    // Parts for the tests and the later sections.
    sidenav_model* model() const { return nav_model; }
    sidenav_proxy* proxy() const { return nav_proxy; }
    VSideNav* tree() const { return sidenav; }
    VTopPanel* topPanel() const { return top_panel; }
    VGrid* mainGrid() const { return grid; }
    VAlarmMonitor* alarmMonitor() const { return alarm_monitor; }
    QStackedWidget* sections() const { return stack; }
    VEvents* journal() const { return events; }
    VMessages* messagesDialog() const { return messages; }
    VPopupPanel* popupPanel() const { return popup_panel; }
    // The guard-zone section; null when no server's user is a guard user.
    VZoneControl* zoneControl() const { return zone_control; }
    QSplitter* viewsSplitter() const { return splitter; }
    QWidget* startPage() const { return start_widget; }
    QMap<QString, sidenav_model::tag_compound> serverTags() const { return server_tags; }
    int sideNavWidth() const { return int(sidenav_width); }
    bool sideNavCollapsed() const { return sidenav_collapsed; }
    bool viewsSetup() const { return views_setup; }
    web_view* webPage() const { return web_page; }
    VDownloads* downloadsPage() const { return downloads; }
    VScreens* screensPage() const { return screens; }
    sidenav_model::tag_compound backTag() const { return back_tag; }
    sidenav_model::tag_compound currentTag() const { return current_tag; }
    int backTarget() const { return back_target; }

    // Screen recording (MainWindow_recording.cpp).
    // The recording failure box counts down to its retry on this clock (nullptr:
    // the system's).
    void set_clock(utils::clock* clock);
    // Runs the problem report modally over the given window; start-up hands in the
    // feedback dialog.
    static void set_feedback_runner(std::function<void(QWidget*)> run);

    // Event service and badges (MainWindow_badges.cpp).
    // A server's event stream connected or lost: each loss and each recovery after
    // it is one system message; a server the registry does not know gives none.
    void on_sse_connection(QString server, bool connected);
    // The SIP state's icon and colour on the badge; other states leave it as it is.
    static void apply_sip_state(sidenav_model::record_icon& badge, uint state);

    // The recording failure box presses its retry after this many ticks.
    static constexpr int retry_countdown_ms = 1000;
    static constexpr int retry_countdown_from = 15;

signals:
    // The user chose to work under another account.
    void account_change_requested(settings::account account);

public slots:
    // Screen recording (MainWindow_recording.cpp).
    // Starts the screen recorder when the user settings ask for it.
    void start_screen_recorder();
    void on_screen_recorder_started();
    void on_screen_recorder_stopped();
    // Stops the recorder; "reconnect" starts it again at once, anything else asks
    // the user (retry, report a problem, or close and switch recording off).
    void on_screen_recorder_error(QString error_message);
    // Window events (MainWindow_events.cpp).
    void settings_updated(settings::notify event) override;
    // Camera tree (MainWindow_cameras.cpp).
    void updateViews();
    // in_build: during the window's build, where a server's records are built and
    // inserted in two passes of the event loop (later a pass could rebuild the tree
    // between the two).
    void load_cameras(bool in_build = false);
    void build_group_hierarchy(MainWindow::group& parent_group, const QMap<int, MainWindow::group>& group_map,
                               const QMap<int, QList<int>>& parent_child_map);
    // `positions`: the position in `cameras` of each camera id.
    void add_group_to_side_nav(const MainWindow::group& group, const QJsonArray& cameras,
                               const QHash<int, int>& positions, sidenav_model::record_list& rec_list,
                               db::server* const server);
    // Content of the other roots (MainWindow_content.cpp): the common and the private
    // views of the user settings; a view whose tag is in the tree already is left out.
    void load_views();
    // The alarm screens of the user settings.
    void load_alarm_monitors();
    // The map folders and maps of the user settings, also handed to the map store.
    void load_maps();
    // Every server's plans, ahead of the map folders.
    void load_plans();
    // The main server's report areas: "Analytics" and "Guard" under the events
    // root, "PACS" under the access-control root.
    void load_reports();
    // The tree holds a plan, a map or a report: a page of the web engine.
    bool has_web_pages() const;
    // A new map below a maps root or folder, opened with its name editor.
    void create_map(sidenav_model::tag_compound parent);
    // A new view of count cells (or of the grid when valid) below a views root or
    // folder, opened with its name editor.
    void create_view(uint count, sidenav_model::tag_compound parent_tag, QModelIndex index,
                     common::view::grid_config grid = common::view::grid_config());
    // Server copy of views and maps (MainWindow_presets.cpp): replaces the local
    // lists with the main server's objects when they hold anything.
    void load_cloud_data();
    // Navigation (MainWindow_navigation.cpp).
    void onSideNavPanelActivated(const QModelIndex& index);
    // Shows the element of a proxy index (any column stands for its row).
    void onSideNavClicked(const QModelIndex& index);
    // The shown view or map about to leave the tree gives the empty page.
    void onSideNavModelRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    // Views setup mode (MainWindow_setup.cpp): the main grid changed the view.
    void p_players_view_data_changed(sidenav_model::tag_compound tag, common::view view);
    // Floating windows (MainWindow_floating.cpp).
    mixins::floating_window* openFloatingView(QWidget* parent, sidenav_model::tag_compound tag, common::view view,
                                              QString url, bool save, QDateTime date = QDateTime());
    // Sections and navigation (MainWindow_sections.cpp).
    void onEventsClicked();
    void onTimelineEventsClicked(common::camera::ident_list cameras);
    void onPlayerEventsClicked(common::camera::ident_list cameras);
    void s_grid_bookmark_journal_requested(common::camera::ident_list cameras);
    void s_players_bookmark_journal_requested(common::camera::ident_list cameras);
    void s_players_camera_focused(uint slot, common::camera::ident camera);
    void s_players_camera_unfocused(uint slot, common::camera::ident camera);
    void p_spitter_splitterMoved(int pos, int index);
    void p_top_panel_back();
    void p_top_panel_section_clicked();
    void p_top_panel_search_changed(QString text);
    void p_top_panel_open_download_manager(QUuid id = QUuid());
    void p_screens_camera_focused(bool focused);
    void p_screens_events_clicked(common::camera::ident_list cameras);
    // Opens the journal on the event: the one given (a popup's), else the cached one.
    void s_popup_clicked(db::events::ident id, db::events::event_ptr event = {});
    // Tree menus (MainWindow_menu_actions.cpp): carries out an entry's menu_tag.
    void onSideNavTreeMenuTriggered(QAction* action);
    // Element buttons and naming (MainWindow_buttons.cpp); proxy indexes.
    void p_sidenav_element_button(const QModelIndex& index, VSideNav::btn_type type);
    void p_sidenav_element_named(const QModelIndex& index, bool is_new);
    // Top panel, downloads, settings and account (MainWindow_slots.cpp).
    void onButtonAddServerClicked();
    void settingsButtonClicked();
    void s_grid_video_download_requested(common::camera::ident camera, QDateTime timestamp, uint duration_s);
    void p_top_lanel_logout_clicked();
    void p_top_panel_play_sound();
    void p_top_panel_profiles();
    void p_top_panel_engineering_menu_requested(QPoint position);
    void p_top_panel_engineering_menu_triggered(QAction* action);
    void s_downloads_displayed();
    void s_downloads_settings_requested();
    void s_popup_open_download(QUuid id);
    void s_popup_open_download_folder(QUuid id);
    void s_popup_open_download_manager(QUuid id);
    // Event service and badges (MainWindow_badges.cpp).
    // The journal's queue of unread events: a counter on the journal element and a
    // bell on the events root while it holds any.
    void p_events_unread_event(size_t total);
    void p_events_live_events_not_shown(qint64 count);
    // The SIP state on the badge of the access-control root.
    void on_sip_state_changed(uint state);

protected:
    // Window events (MainWindow_events.cpp).
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Construction (MainWindow.cpp).
    void build(const environment& env);
    // The central widget, the splitter with the side panel and the page stack, empty;
    // the widget that holds the top panel and the splitter.
    QWidget* build_frame();
    void build_sidenav();
    // One pass of the event loop between two steps of the build (user input waits),
    // so that no step holds the GUI thread for the whole build: what is built so far
    // takes its pending polish and layout events meanwhile.
    static void let_events_run();
    void add_guard_monitors();
    // The access-control root with the SIP state's badge, when the main server has SIP.
    void add_sip_badge();

    // Connections (MainWindow_connections.cpp), in the order construction makes them.
    void connect_panels();
    void make_shortcuts(bool debug_shortcuts);
    void connect_slots();
    void connect_profiles();
    void connect_event_service();
    void connect_sip();
    void connect_setup();

    // Event service and badges (MainWindow_badges.cpp).
    // The display name of the server of a stream; a server the registry does not
    // know is dropped from sse_lost_servers and logged.
    std::optional<QString> sse_server_name(const QString& server, const QString& function);
    void announce_sse_loss(const QString& server, const QString& function);
    // The loss announcement for every stream not connected sse_check_delay_ms from
    // now, unless its first connection attempt is still under way.
    void start_sse_check();
    // The journal could not open its log file: the system messages say so once per
    // folder.
    void on_log_file_failed(const QString& path);
    // Writing the log file failed (failing) or works again after lost records.
    void on_log_file_write(const QString& path, bool failing, const QString& reason, qint64 lost);

    // Tree menus (MainWindow_menus.cpp).
    // "Новый вид" with its grids and, with templates, "Из шаблона"; entries of the index.
    QMenu* new_view_menu(QWidget* parent, const QModelIndex& index);
    QAction* add_menu_entry(QMenu* to, const QString& text, menu action, const QModelIndex& index,
                            const QVariant& data = QVariant());
    // "Плавающее окно" (the action given) and, with allow_monitors, the monitors.
    void add_send_to(QMenu* to, const QString& title, const QModelIndex& index, menu action, bool allow_monitors,
                     bool allow_fullscreen);
    // Copy or move targets among the view groups (views) or map groups.
    void add_group_targets(QMenu* to, const QString& title, bool views, bool admin, menu action,
                           const QModelIndex& index);
    // "Добавить в вид…" with the views a user may change.
    void add_view_targets(QMenu* to, bool admin, const QModelIndex& index);
    bool is_admin() const;
    // The tree's hover snapshot hides before a menu opens.
    void hide_sidenav_preview();
    // The views setup mode: on, with the tree's snapshot.
    void start_views_setup();
    // Tree menu actions (MainWindow_menu_actions.cpp).
    void add_new_group(const sidenav_model::tag_compound& parent, const QModelIndex& index);
    void remove_element(const sidenav_model::tag_compound& tag);
    // Closes the tracked floating windows that show the element.
    void close_floating_of(const sidenav_model::tag_compound& tag);
    void open_server_setup(const QString& server_ident);
    // Element buttons (MainWindow_buttons.cpp).
    void add_alarm_monitor();
    // Top panel slots (MainWindow_slots.cpp).
    // Runs the settings window's page, then settles the profiles.
    void run_settings_page(int page, const QVariant& data, const QList<int>& only);
    void after_settings();
    void set_download_color(int status);

    // Floating windows (MainWindow_floating.cpp).
    // The window that a display profile's assignment shows, tracked.
    mixins::floating_window* window_for_assignment(const settings::structures::assignment& assignment);
    // A floating window of the tree's node types without a view: shown, tracked
    // when asked, deleted later by its close callback.
    void show_floating(QWidget* window, mixins::floating_window* floating, bool track);
    // The box through the installed runner, else its own modal loop.
    static int run_box(QMessageBox* box);
    // The warning of a stored record that cannot be reopened.
    void warn_floating(const QString& text);
    // Plan events 414 and 415 of a server for its floating plan windows.
    void update_floating_plans(const QString& server, int subject);
    // The plan element of the server and id; the zero tag when none.
    sidenav_model::tag_compound find_plan_tag(const QString& server, int id) const;
    // The zone-control element of the server; the zero tag when none.
    sidenav_model::tag_compound find_zone_control_tag(const QString& server) const;
    // The floating grid windows that show a view or a map.
    QList<VGrid*> floating_view_grids() const;

    // Window events (MainWindow_events.cpp).
    // The geometry and the side panel of the user settings.
    void restore_window_state();
    // A valid size of at least the window's minimum.
    bool usable_window_rect(const QRect& rect) const;
    // What follows the first show: the full screen of the start and the floating
    // windows, then the update offer.
    void restore_at_start(const sidenav_model::tag_compound& remembered);
    void offer_update();
    void watch_displays(int delay_ms);
    void display_changed();

    // Content of the other roots (MainWindow_content.cpp).
    // Converts a list of the settings' views for the tree; map views are left out.
    sidenav_model::record_list view_tree_records(const sidenav_model::record_list& records);
    // Converts and adds one list of the settings below its root; a list the model
    // refuses is logged and left out.
    void add_view_list(const sidenav_model::record_list& stored, const sidenav_model::tag_compound& root);
    // Converts the settings' maps for the tree, collecting their store records; a
    // map whose tag is taken is left out with a warning.
    sidenav_model::record_list map_tree_records(const sidenav_model::record_list& records,
                                                QList<storage::map_info>& maps);
    // One report area's items as elements, attached by "ParentID".
    sidenav_model::record_list report_records(const QJsonArray& items, const QString& section);
    // Selects the element in the tree, opens it and opens its name editor.
    void open_new_element(const sidenav_model::tag_compound& tag);
    // Views setup: the mode's switches without the element shown.
    void apply_setup_switches(bool on);
    // Ends the setup, asking about changes, when a click leaves it; the element of
    // the tag is looked up again, false when the tree no longer holds it.
    bool leave_setup(const sidenav_model::tag_compound& tag, QModelIndex& element);
    // The warning box about server views of a newer structure.
    void show_cloud_version_box();

    // Camera tree (MainWindow_cameras.cpp).
    void on_server_added(const QString& ident);
    void on_server_name_changed(const QString& ident);
    void on_server_removed(const QString& ident);
    void on_cameras_availability_changed(const common::camera::ident_list& all,
                                         const common::camera::ident_list& available,
                                         const common::camera::ident_list& unavailable);
    void rebuild_camera_tree(bool removal);
    // A camera list that failed to load, told once per failure in the system
    // messages; one that came later fills the tree.
    void tell_missing_cameras();
    void on_cameras_loaded(const QString& ident);
    void tell_cameras_loaded(const QString& ident);
    void catch_up_camera_lists();
    // A server that refuses the session: told in the system messages.
    void tell_session_refused(const QString& ident);

    // A tag of the type with a random id that neither the model nor the batch
    // holds; throws std::invalid_argument when max_random_draws draws all collide.
    sidenav_model::tag_compound fresh_tag(sidenav_model::node_tag type);
    sidenav_model::record camera_record(const QJsonObject& camera, const QString& server);
    // in_build: a pass of the event loop after every cameras_per_pass camera records.
    sidenav_model::record_list group_mode_records(const QJsonArray& groups, const QJsonArray& cameras,
                                                  db::server* server, bool in_build = false);
    sidenav_model::record_list field_mode_records(const QJsonArray& cameras, db::server* server,
                                                  bool in_build = false);
    void update_view_node(const QModelIndex& index, const QStringList& connected);
    QModelIndex proxy_index_of(const sidenav_model::tag_compound& tag) const;

    int back_target = back_none;
    bool grid_focus = false;
    sidenav_model::tag_compound back_tag;
    bool screens_focus = false;
    bool sidenav_collapsed = false;
    qint64 sidenav_width = default_sidenav_width;
    // The user moved the splitter: the side panel's width is theirs from then on.
    bool sidenav_sized_by_user = false;
    bool sidenav_fit_pending = false;
    QSplitter* splitter = nullptr;
    VSideNavBottomPanel* sidenav_bottom_panel = nullptr;
    sidenav_proxy* nav_proxy = nullptr;
    sidenav_model* nav_model = nullptr;
    sidenav_model::tag_compound current_tag;
    QWidget* sidenav_container = nullptr;
    VSideNav* sidenav = nullptr;
    // Expands the tree's rows in parts while a search text is set.
    sidenav_expansion* search_expansion = nullptr;
    QMap<QString, sidenav_model::tag_compound> server_tags;
    bool views_setup = false;
    VGrid* grid = nullptr;
    VTopPanel* top_panel = nullptr;
    VAlarmMonitor* alarm_monitor = nullptr;
    VEvents* events = nullptr;
    VMessages* messages = nullptr;
    // No parent: a window of its own, deleted by the destructor.
    VPopupPanel* popup_panel = nullptr;
    VScreens* screens = nullptr;
    QWidget* start_widget = nullptr;
    web_view* web_page = nullptr;
    QStackedWidget* stack = nullptr;
    VZoneControl* zone_control = nullptr;
    VDownloads* downloads = nullptr;
    QList<mixins::floating_window*> floating_windows;
    displays::layout* display_layout = nullptr;
    displays::profiles_menu* profiles_menu = nullptr;
    utils::engineering_menu* engineering_menu = nullptr;
    debug::VAppParamsWindow* app_params_window = nullptr;
    // No parent: a window of its own, deleted by the destructor.
    VEventsDebug* events_debug = nullptr;
    SettingsWindow* settings_window = nullptr;
    ServersDialog* servers_dialog = nullptr;
    VPlayAudioDialog* play_audio_dialog = nullptr;
    // A password change dialog is running; further notices are dropped.
    bool password_change_running = false;
    // Restarted when a floating view opens; its debug line tells the time taken.
    utils::time_meter open_meter;
    // The first show by the program has run (the start-up restore runs once).
    bool shown_once = false;
    int restore_delay_ms = 100;
    int update_offer_delay_ms = 200;
    int web_engine_start_delay_ms = 1000;

    settings::manager* settings_source = nullptr;
    utils::clock* clock = nullptr;
    std::function<void()> restart_to_login;
    session_monitor* session = nullptr;
    QSystemTrayIcon* tray_icon = nullptr;
    // Tags drawn for the batch being built.
    std::set<sidenav_model::tag_compound> batch_tags;
    // Group ids on the walk of build_group_hierarchy.
    QList<int> group_path;
    bool display_change_pending = false;
    int display_delay_ms = 0;
    int cloud_box_delay_ms = 1000;
};

Q_DECLARE_METATYPE(MainWindow::group)
Q_DECLARE_METATYPE(MainWindow::menu_tag)
Q_DECLARE_METATYPE(MainWindow::monitor_target)
