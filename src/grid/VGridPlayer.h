// The grid cell that plays one camera: its data, its player thread, the frames on
// its renderer, the texts of the thread's failures and the reconnection back-off.
#pragma once

#include "core/utils/clock.h"
#include "common/camera/angle.h"
#include "common/camera/ident.h"
#include "grid/VGridWidget.h"
#include "player/player_thread.h"
#include "settings/reader.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QMutex>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtWidgets/QDialog>
#include <QtGui/QPixmap>

#include <atomic>
#include <functional>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class VEventInfoOverlay;
class VPlayerButtons;
class VVideoRenderer;
class VideoAnalyticsClient;
class VideoAnalyticsDetector;
class VEventInfoOverlay;
class VOverlayWidget;

class VGridPlayer : public VGridWidget, public settings::reader
{
    Q_OBJECT

public:
    using QWidget::resize;

    struct player_data_struct : common::grid::data_struct {
        player_data_struct()
            : common::grid::data_struct(common::grid::data_struct::player)
        {
        }
        common::camera::ident camera;
        QDateTime start_time; // null: live
        QString name;
        QJsonArray devices;
        QJsonObject analytics;
        double speed = 1.0;
        int rotation = 0;
        bool fullscreen = false;
        bool ptz = false;
        bool sound = false;
        bool speaker = false;
        bool light_stream = false;
        bool live = true;
        bool reverse = false;
        bool keep_ratio = false;
    };

    enum class play_state { idle = 0, paused = 1, playing = 2 };
    // What a left-button drag does: pan the digital zoom, drag the cell, or select
    // the area a PTZ camera centres on.
    enum class player_mode { normal = 0, edit = 1, ptz_area = 2 };

    // Makes the (not yet started) thread of an open; tests hand in a fake one.
    using thread_factory = std::function<PlayerThread*(const player_data_struct& data, QLabel* renderer)>;
    // Whether the server registry lists the camera as unavailable.
    using unavailable_fn = std::function<bool(const common::camera::ident& camera)>;
    // The current time of the camera's server (invalid when none is known).
    using server_time_fn = std::function<QDateTime(const common::camera::ident& camera)>;
    // Hands one analytics event to the thread (PlayerThread::analyticsDataReceived).
    using analytics_sink = std::function<void(PlayerThread* thread, const QJsonObject& event)>;
    // One recorded stretch of a camera's archive, in milliseconds since the epoch.
    struct recorded_span {
        qint64 from_ms = 0;
        qint64 to_ms = 0;
    };
    // What the timelines know of the camera's records around a moment: the span
    // that holds it or lies last before it, and the one after it, in milliseconds on
    // the footing of moment.toMSecsSinceEpoch(); false when the moment lies outside
    // what is known.
    using records_fn = std::function<bool(const common::camera::ident& camera, const QDateTime& moment,
                                          std::optional<recorded_span>* before, std::optional<recorded_span>* after)>;

    // The settings default of the periodic reopening, in minutes.
    static constexpr int default_reconnect_interval_min = 60;
    // A wheel-driven PTZ zoom ends this long after the last wheel step.
    static constexpr int ptz_wheel_ms = 500;
    // Below this size the PTZ and own-timeline buttons are disabled.
    static constexpr int min_control_width = 500;
    static constexpr int min_control_height = 300;
    // Digital zoom: each step, and the range of the factor.
    static constexpr double zoom_step_size = 0.5;
    static constexpr double min_zoom = 1.0;
    static constexpr double max_zoom = 5.0;
    // The video size a PTZ centring assumes without a thread.
    static constexpr int default_video_width = 1920;
    static constexpr int default_video_height = 1080;

    explicit VGridPlayer(QWidget* parent = nullptr, utils::clock* clock = nullptr);
    ~VGridPlayer() override;

    QSize sizeHint() const override;

    // The thread of the "player" setting: 0 and 3 the RTSP/H.264 player, 1 and 2 the
    // HTTP-FLV player once it exists (the RTSP/H.264 player until then).
    static PlayerThread* create_thread(int player_setting, const player_data_struct& data, QLabel* renderer,
                                       bool show_analytics = false);

    void set_thread_factory(thread_factory factory) { make_thread = std::move(factory); }
    void set_unavailable_check(unavailable_fn fn) { is_unavailable = std::move(fn); }
    void set_server_time_source(server_time_fn fn) { server_time = std::move(fn); }
    // How many records before a moment are looked at for one that reaches past it.
    static constexpr int overlap_records = 8;
    // By default the records that db::records holds for the timelines (timeline_records).
    void set_records_source(records_fn fn) { records_around = std::move(fn); }
    static bool timeline_records(const common::camera::ident& camera, const QDateTime& moment,
                                 std::optional<recorded_span>* before, std::optional<recorded_span>* after);
    void set_analytics_sink(analytics_sink sink) { analytics_to_thread = std::move(sink); }
    // The random whole seconds (0..59) added to the periodic interval.
    void set_random_seconds(std::function<int()> fn) { random_seconds = std::move(fn); }
    // The user setting "stream_reconnect_interval", in minutes.
    void set_reconnect_interval_minutes(int minutes) { reconnect_interval_min = minutes; }
    // Used by the next open.
    void set_show_analytics(bool on) { show_analytics = on; }
    bool shows_analytics() const { return show_analytics; }
    // The stream choice of the next open, in the data and the camera's own data.
    void set_light_stream(bool light);
    // Whether a button of the bar may appear at all (a VPlayerButtons::btn_type).
    void set_button_available(int type, bool available);
    // Whether the cell stores and shows camera previews.
    void set_preview_enabled(bool on);
    // The quality button's availability in "default"; in alarm-monitor mode only false.
    void set_quality_available(bool available);
    void disable_fullscreen_button();
    // Shows or hides the whole button bar.
    void set_bar_visible(bool visible);

    // Merge-selection marks drawn over the cell while the grid selects cells.
    void set_overlay_marks(bool selected, bool spanned) override;
    // Marks the cell whose camera the grid's timeline follows.
    void set_selected(bool selected);
    bool is_selected() const;
    // 1: the cell is shown alone (focus mode).
    void set_focus_state(int state) override;
    // Edit mode drags the cell; leaving it gives the normal mouse mode.
    void set_edit_mode(bool on) override;
    // Only 1 acts: the bar shows only its close button and the camera name.
    void set_alarm_monitor_mode(int mode);
    int alarm_monitor_mode() const { return m_alarm_monitor_mode; }

    player_mode mouse_mode() const { return m_mouse_mode; }
    // The bar shows the cell's own timeline (its timeline layout).
    bool is_timeline_shown() const;
    bool digital_zoom_mode() const { return m_digital_zoom; }
    // The local zoom of the paused picture and its pan offset.
    double paused_zoom() const { return zoom_factor; }
    QPoint paused_offset() const { return pan_offset; }
    VOverlayWidget* overlay() const { return m_overlay; }
    QLabel* stream_info_label() const { return info_label; }
    // Null until the first show_event_info.
    VEventInfoOverlay* event_info() const { return m_event_info; }

    // Writes the text into the label, shrinking its font (in pixels, down to 1 px)
    // until the widest line fits the width, and places it in the top right corner.
    static void show_stream_info(QLabel* label, const QString& text, int width);
    // The alarm's event in the cell's top left corner; close_event_info removes it.
    void show_event_info(const QDateTime& time, const QString& title, const QPixmap& image, const QString& text);
    void close_event_info();

    // The cell's own timeline as the grid asks for it: nothing while forced or without
    // a camera, hiding only what the grid opened; the owner's forcing (shown, its
    // button unavailable), and the grid's tick.
    void show_timeline(bool show);
    void force_timeline(bool force);
    void update_timeline_time();

    common::view_cell data() const override;
    // Refuses null and non-player data. Without a camera, or with a live camera that
    // the registry lists as unavailable (shown so), it starts nothing (false).
    bool open(const storage::entry_key& key, std::shared_ptr<common::grid::data_struct> data) override;
    bool reopen(bool store_preview);
    void reset() override;
    void prepare_close() override;

    const player_data_struct& player_data() const { return m_data; }
    common::camera::ident camera() const { return m_data.camera; }
    play_state state() const { return m_play_state; }
    VVideoRenderer* renderer() const { return m_renderer; }
    VPlayerButtons* buttons() const { return m_buttons; }
    // The analytics event client of the running stream; null when none.
    VideoAnalyticsClient* analytics_client() const { return va_client; }
    // A data fault was reported with "mark_faulted" on since the last open.
    bool is_marked_faulted() const { return faulted; }
    bool in_rewind_mode() const { return rewind_mode; }
    bool stream_info_enabled() const { return stream_info; }
    bool extended_debug_enabled() const { return extended_debug; }
    PlayerThread* thread() const { return m_thread; }
    int reconnect_attempts() const { return attempts; }
    // Delay of the reconnection now pending (0: none).
    int pending_reconnect_ms() const { return pending_ms; }

    // Archive: the start time plus speed × the frame time (back with reverse), the
    // start time before the first frame time; live: the clock's time in the camera
    // server's time (null when the registry does not know the server).
    QDateTime current_translation_timestamp() const;
    // Takes the position at the old speed, then stores the new speed and reopens there.
    void set_speed(double speed);
    // The grid's speed: set_speed, unless the cell's own timeline is shown.
    void set_grid_speed(double speed);
    // Stores the start time (null: live) without reopening; the next reopen starts there.
    void set_start_time(const QDateTime& time);
    // Plays from the time (null: live) in the direction. A time past the camera
    // server's own: forward pauses with no picture, reverse starts at the server's time.
    void play_from(const QDateTime& time, bool reverse);
    // Frame time: milliseconds from the first time stamp of the current thread.
    double frame_time_ms() const { return frame_time; }

    void store_preview();
    void clear_picture();
    void set_picture_text(const QString& text);

    // What the grid last set: whether the cell may go full screen, and the whole bar.
    bool fullscreen_button_disabled() const { return no_fullscreen; }
    bool bar_visible() const { return bar_shown; }

    void tryReconnectOnError(const QString& error);
    // 0: the periodic interval. A pending reconnection starts over.
    void start_reconnect_timer(int ms);

signals:
    void dateTimeSelected(QDateTime dateTime);
    void connectionLost();
    void onFinished();
    void onEventClose();
    void onStart();
    void needCameraArchiveImage(common::camera::ident camera, QDateTime timestamp);
    // The picture size the thread is to make: the renderer's, with the cell's ratio and rotation.
    void resize(int w, int h, bool ratio, common::camera::angle angle);
    void decrement_frame_signals();
    // The cell's own commands, which its grid takes up.
    void buttons_interacted();
    void closed();
    void video_download_requested(common::camera::ident camera, QDateTime timestamp, uint duration_s);
    void eventFilterSignal(QEvent* event);
    void menu_triggered();
    void mouse_double_click();
    void quality_changed(bool is_light_stream);
    void ratio_changed(bool is_keep_ratio);
    void rotation_angle_changed(common::camera::angle angle);
    void show_analytics_changed(bool is_show_analytics);
    void sync_to_grid_timeline();
    void bookmark_journal_requested(common::camera::ident camera);
    void events_requested(common::camera::ident camera);
    // The digital-zoom pan offset was dragged.
    void XYchanged(int x, int y);

public slots:
    void pause();
    void deinit();
    void showDebugMessage(QString text);
    void onStarted(uint camera_id, int width, int height, int audioSampleRate, int channels);
    void onResize();
    void onFrame(uint camera_id, QPixmap pixmap);
    void onGetPtz(uint camera_id, QJsonObject ptzInfo);
    void onError(uint camera_id, QString error);
    void videoLabelClicked(QString link);
    void onVideoAnalyticsDataReceived(QString data);
    void onVaDetectorUpdateFrame(VideoAnalyticsDetector* detector);
    void onRewindMode(bool value);
    void onRewindProcess(QDateTime dateTime);
    void onCameraArchiveImage(common::camera::ident camera, QByteArray data);
    // Centres a PTZ camera on the rectangle (a click: on its corner) in cell coordinates.
    void onSelectedRect(QRect rect);
    void onZoomWheel(int value, bool pressed);
    // One digital-zoom step: locally on a paused picture, else through the thread.
    void zoom_step(bool plus);
    void s_thread_connected(QString path);
    void s_thread_data_fault();
    void settings_updated(settings::notify event) override;
    void s_reconnect_timer();
    void on_frame_pts(double pts);
    void on_buffering(bool video, float percentage, bool low);
    void on_buffer_fast_forwarding(bool video, float stored, uint target);

protected:
    // For cells of another kind built on the player (the quick player).
    VGridPlayer(int type, QWidget* parent, utils::clock* clock);
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stop_thread();
    // An archive that opens again (a reconnection, the periodic reopening, the retry
    // link) starts where its picture was: the start time becomes the time of the
    // picture shown last, so the stream and the timelines stay there.
    void keep_archive_position();
    // A new thread's stream: no new picture yet; the time it must pass to bring one.
    void begin_progress();
    // Whether the picture of the frame time just taken is a new one: live, any; the
    // archive, one past the time shown when the stream was opened.
    bool shows_new_picture() const;
    // Brings the shown time over a gap in the records to the record the stream has
    // entered.
    void follow_records();
    // An archive stream that ended where the archive does (its start in reverse
    // play, its end forward): the cell stays there, paused at its last picture, says
    // so and asks for nothing more.
    void stop_at_archive_edge();
    void update_loading(bool show);
    void stop_analytics();
    void set_analytics_error(bool on);
    void on_thread_started();
    // The buttons of an open: what the camera has, and what only live play offers.
    void update_buttons_for_open();
    // The rewind flag and the still pictures while a timeline is dragged, from the
    // grid's timeline (the slots) or the own one (directly).
    void set_rewind_mode(bool value);
    void request_archive_image(const QDateTime& dateTime);
    // The camera's name in the bar, which a full-screen cell shows as the user
    // setting "show_names_in_fullscreen" says.
    void show_name_in_bar();
    // Asks the server for a PTZ camera's controls; onGetPtz takes the answer.
    void request_ptz_info();
    void build_form();
    void on_ptz_button_clicked(bool checked);
    void on_zoom_button_clicked(bool checked);
    // Clicks the zoom and PTZ buttons off where they are checked.
    void uncheck_zoom_and_ptz();
    void show_bar_parts(bool visible);
    void update_fault_mark();
    // The wheel's PTZ zoom ends (fired by the clock's single shot of that step).
    void end_wheel_zoom(quint64 generation);
    // The bar's own timeline: hidden by a shrinking cell unless forced.
    void hide_own_timeline();
    // Below min_control_width x min_control_height: PTZ and the own timeline disabled.
    void apply_size_rule();
    void draw_paused_picture();
    void clamp_pan_offset();
    bool is_ptz_camera() const { return m_data.ptz; }

    utils::clock* clock;
    VVideoRenderer* m_renderer = nullptr;
    VPlayerButtons* m_buttons = nullptr;
    VOverlayWidget* m_overlay = nullptr;
    QLabel* debug_info = nullptr;
    QLabel* no_signal = nullptr;
    QLabel* info_label = nullptr;
    VEventInfoOverlay* m_event_info = nullptr;
    player_mode m_mouse_mode = player_mode::normal;
    int m_alarm_monitor_mode = 0;
    bool m_digital_zoom = false;
    QPoint pan_start;
    QPoint press_position;
    QPoint ptz_first;
    QPoint ptz_second;
    QPixmap paused_picture;
    double zoom_factor = 1.0;
    double minimum_zoom = 1.0;
    QPoint pan_offset;
    QSize output_size;
    int wheel_sign = 0;
    quint64 wheel_generation = 0;
    QString event_text;
    QPixmap event_image;
    QString event_title;
    QDateTime event_time;
    VideoAnalyticsClient* va_client = nullptr;
    QMutex thread_mutex;
    std::atomic<bool> thread_started{false};
    bool faulted = false;
    bool selected = false;
    int am_mode = 0;
    bool timeline_forced = false;
    bool timeline_shown = false;
    bool timeline_by_grid = false;
    bool preview_enabled = true;
    bool archive_image_pending = false;
    bool stream_info = false;
    bool extended_debug = false;
    QPointer<PlayerThread> m_thread;
    player_data_struct m_data;
    play_state m_play_state = play_state::idle;
    bool is_closed = true;
    bool rewind_mode = false;
    bool show_analytics = false;
    int attempts = 0;
    double frame_time = 0;
    double pts_origin = 0;
    bool pts_seen = false;
    // Counts the threads made: what a thread signalled is told from what came before.
    quint64 thread_generation = 0;
    // The generation of the thread whose stream ended cleanly (the server ended it),
    // and of the one whose server closed a stream of no known length.
    quint64 ended_generation = 0;
    quint64 closed_generation = 0;
    // Where the stream stepped over gaps in the records, the shown time moves by
    // this much more than the stream's own time says.
    qint64 gap_shift_ms = 0;
    // The current stream has brought a picture past progress_mark; kept_shown: the
    // time shown when the position was last kept for a reopen.
    bool new_picture = false;
    QDateTime progress_mark;
    QDateTime kept_shown;
    int pending_ms = 0;
    quint64 reconnect_generation = 0;
    // The cell reopens its own stream on its reconnect timer: not a set-up, so a
    // talk-back (started or refused) is left as it is.
    bool reconnecting = false;
    bool loading_shown = false;
    bool buffering_low = false;
    bool fast_forwarding = false;
    QString status_text;
    int reconnect_interval_min = default_reconnect_interval_min;
    thread_factory make_thread;
    unavailable_fn is_unavailable;
    server_time_fn server_time;
    records_fn records_around;
    analytics_sink analytics_to_thread;
    std::function<int()> random_seconds;
    bool no_fullscreen = false;
    bool bar_shown = true;

    // ---- Context menu, stream choice and the bar's commands (VGridPlayer_menu.cpp,
    // ---- VGridPlayer_commands.cpp) ----
public:
    void fill_context_menu(QMenu* menu, bool in_view) override;
    void run_command(const common::menu_item& item) override;
    // The quality button's menu: "Дополнительный поток" (1) and "Основной поток" (2),
    // the current choice checked.
    void fill_stream_menu(QMenu* menu);
    // The cell's own timeline in the bar: shown (once connected to the cell, the
    // archive records and the events) or hidden, which asks the grid's timeline to
    // follow again.
    void set_timeline_shown(bool shown);
    // The renderer's place: the whole cell, or above the bar in the timeline layout.
    QRect picture_area() const;
    void place_renderer();
    // Hides the own timeline without asking the grid's timeline to follow.
    void leave_timeline_mode();
    // The open ticker dialog (null: none).
    QDialog* ticker_dialog() const { return m_ticker_dialog; }

signals:
    void fullscreenButtonClicked();
    // The volume button's state: the stream's sound on or off.
    void audioChanged(bool on);

public slots:
    void on_bottom_panel_analytics();
    void on_bottom_panel_bookmark();
    void on_bottom_panel_close_request();
    void on_bottom_panel_devices();
    void on_bottom_panel_download();
    void on_bottom_panel_fullscreen();
    void on_bottom_panel_timeline(bool state);
    void on_bottom_panel_interacted();
    void on_bottom_panel_menu_triggered();
    void on_bottom_panel_mic(bool state);
    void on_bottom_panel_ptz();
    void on_bottom_panel_quality();
    void on_bottom_panel_ratio();
    void on_bottom_panel_rotate();
    void on_bottom_panel_rename();
    void on_bottom_panel_set_message();
    void on_bottom_panel_snapshot();
    void on_bottom_panel_submenu_clicked(uint data);
    void on_bottom_panel_volume();
    void onOkButtonEditTickerDialog();

private:
    // Connects the bar's signals to the slots above and registers the stream menu
    // with it; called once by the constructor.
    void connect_bar_commands();
    void apply_stream_choice(uint data);
    void call_device(int device);
    QAction* exec_menu(QMenu* menu, const QPoint& global_position);

    QPointer<QDialog> m_ticker_dialog;
    bool timeline_connected = false;
    // The camera the open ticker dialog read its text from.
    common::camera::ident ticker_camera;
    // ---- end of the context menu and commands block ----
};
