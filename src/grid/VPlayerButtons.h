// The strip along the bottom of a camera cell: the camera's name, a row of action
// buttons that fold into an overflow menu when the cell gets narrow, and in the
// timeline layout the cell's own timeline with the playback controls above it.
// The cell says which buttons may appear, are enabled and checked; the bar turns
// clicks into signals.
#pragma once

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtGui/QIcon>
#include <QtWidgets/QWidget>

#include <functional>

class PtzButton;
class QBoxLayout;
class QHBoxLayout;
class QMenu;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;
class VElidedButton;
class VPlayerTimeline;
class ZoomButton;

namespace utils {
class clock;
}

// GUI thread only.
class VPlayerButtons : public QWidget
{
    Q_OBJECT

public:
    // The buttons in alphabetical order of their names; `all` only for set_button_available.
    enum class btn_type : int {
        all = 0,
        analytics = 1,
        bookmark = 2,
        calendar = 3,
        close = 4,
        devices = 5,
        download = 6,
        events = 7,
        fullscreen = 8,
        message = 9,
        mic = 10,
        ptz = 11,
        quality = 12,
        ratio = 13,
        rotate = 14,
        snapshot = 15,
        timeline = 16,
        volume = 17,
        zoom = 18,
    };
    Q_ENUM(btn_type)

    static constexpr int button_count = 18;
    static constexpr int button_side = 32;
    static constexpr int icon_side = 24;
    // Free space below which the row folds buttons and above which it unfolds them.
    static constexpr int collapse_below_px = 50;
    static constexpr int expand_above_px = 100;
    // Free space below which a row without shown buttons lets the name grow.
    static constexpr int name_room_below_px = 40;
    // Submenu entries of the overflow menu carry the filler's data plus this.
    static constexpr uint submenu_base = 1000;
    // In the timeline layout: the least buttons kept shown, the most kept when
    // there are more than max_centred_all, and the room kept beside the controls.
    static constexpr int min_centred_buttons = 2;
    static constexpr int max_centred_all = 5;
    static constexpr int max_centred_buttons = 4;
    static constexpr int centred_margin_px = 40;
    static constexpr const char* disabled_colour = "#a5a5a6";

    using filler_fn = std::function<void(btn_type, QMenu*)>;

    // The PTZ button's send step and hold times run on `clock` (nullptr: the system clock).
    explicit VPlayerButtons(QWidget* parent = nullptr, utils::clock* clock = nullptr);
    ~VPlayerButtons() override;

    // An empty context means the current one.
    void set_button_available(btn_type type, bool available, const QString& context = QString());
    // An empty tooltip restores the form's.
    void set_button_enabled(btn_type type, bool enabled, const QString& tooltip = QString());
    void set_checked(btn_type type, bool checked);
    bool is_checked(btn_type type) const;
    // Top-left corner of the button in the coordinates of the bar's parent; type 1–18.
    QPoint button_position(btn_type type) const;
    void add_context(const QString& name);
    void switch_context(const QString& name);
    bool has_context(const QString& name) const;
    QString current_context() const { return context_name; }
    // Availability recorded in a context (false when missing).
    bool is_available(btn_type type, const QString& context = QString()) const;
    // 0: the plain row; 1: the timeline layout.
    void set_mode(int mode);
    int mode() const { return m_mode; }
    void set_buttons_visible(bool visible);
    void set_name_visible(bool visible);
    void set_name(const QString& text);
    void set_submenus(const QList<btn_type>& types, filler_fn filler);
    void set_playback_compact(bool compact);

    // The playback controls shown above the timeline in mode 1, with the way to make
    // them compact; replaces (and deletes) the plain placeholder the bar starts with.
    // Without one handed in, the bar makes its own VPlaybackControls, attached to the
    // timeline, when mode 1 is first applied.
    void set_playback_controls(QWidget* controls, std::function<void(bool)> set_compact);
    QWidget* playback_controls() const { return m_playback_controls; }

    QPushButton* analytics_button() const;
    QPushButton* devices_button() const;
    QPushButton* mic_button() const;
    QPushButton* volume_button() const;
    PtzButton* ptz_button() const;
    ZoomButton* zoom_button() const;
    VElidedButton* name_button() const;
    VPlayerTimeline* timeline() const;
    // The button of a type 1–18 (null otherwise), and the overflow button.
    QPushButton* button(btn_type type) const;
    QPushButton* actions_button() const;
    QMenu* overflow_menu() const { return menu; }

    // Folds or unfolds buttons by the free space beside the row.
    void fit_buttons();
    // The free space the fit reads: the spacer's width as last laid out, or what
    // the given source says (tests; an empty function goes back to the spacer).
    void set_free_space_source(std::function<int()> source);
    int free_space() const;

    // The process-wide icons, one per widget in walk order (tests).
    static const QList<QIcon>& icons();

signals:
    void interacted();
    void menu_triggered();
    void analytics();
    void bookmark();
    void calendar();
    void devices();
    void download();
    void events();
    void fullscreen();
    void ptz();
    void quality();
    void ratio();
    void rotate();
    void snapshot();
    void volume();
    void zoom();
    void close_request();
    void set_message();
    void timeline(bool state);
    void mic(bool state);
    void rename();
    void submenu_clicked(uint data);

private slots:
    void on_analytics_btn_clicked();
    void on_bookmark_btn_clicked();
    void on_calendar_btn_clicked();
    void on_close_btn_clicked();
    void on_devices_btn_clicked();
    void on_download_btn_clicked();
    void on_events_btn_clicked();
    void on_displayed_name_clicked();
    void on_fullscreen_btn_clicked();
    void on_timeline_btn_clicked(bool checked);
    void on_message_btn_clicked();
    void on_mic_btn_clicked(bool checked);
    void on_ptz_btn_clicked();
    void on_quality_btn_clicked();
    void on_ratio_btn_clicked();
    void on_rotate_btn_clicked();
    void on_snapshot_btn_clicked();
    void on_volume_btn_clicked();
    void on_zoom_btn_clicked();
    void on_actions_btn_clicked();
    void p_menu_triggered(QAction* action);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct record {
        bool available = false;
        QString tooltip;
    };
    using context_map = QMap<QWidget*, record>;

    void build_form();
    // actions_btn, then the buttons in btn_type order.
    void for_each_widget(const std::function<void(QWidget*)>& function) const;
    record lookup(const QString& context, QWidget* widget) const;
    bool available_now(QWidget* widget) const;
    void availability_step(const QString& context, QWidget* widget, bool available);
    int available_collapsed() const;
    int available_shown() const;
    void update_actions_button();
    void fit_buttons_centred();
    // The most buttons the timeline layout's row keeps beside the playback controls
    // when those stand at the bar's left margin, with the actions button when some
    // fold (all: true when every available button would show).
    int buttons_beside_controls(int controls_width, int spacing, bool all) const;
    // The width of the row at the right as it shows now (buttons and panels).
    int row_width() const;
    void place_playback_controls();
    // Makes the controls compact when asked, or in the timeline layout when their
    // full width leaves the row fewer than the least buttons.
    void apply_compact();
    void ensure_playback_controls();
    void apply_mode();
    void place_panel(QWidget* panel, bool shown, bool before);
    btn_type type_of(QWidget* widget) const;

    QPushButton* btns[button_count + 1] = {};
    QPushButton* actions_btn = nullptr;
    VElidedButton* displayed_name = nullptr;
    QWidget* buttons = nullptr;
    QWidget* zoom_placeholder = nullptr;
    QWidget* ptz_placeholder = nullptr;
    QWidget* m_playback_controls = nullptr;
    std::function<void(bool)> set_compact;
    bool controls_attached = false;
    bool playback_compact = false;
    // What the controls show: compact as asked, or on a bar too narrow for their
    // full width beside the least buttons; the full width as last seen.
    bool controls_compact = false;
    int full_controls_width = 0;
    VPlayerTimeline* scale = nullptr;
    QVBoxLayout* root_layout = nullptr;
    QHBoxLayout* main_layout = nullptr;
    QHBoxLayout* switching_layout = nullptr;
    QHBoxLayout* buttons_row = nullptr;
    QSpacerItem* free_spacer = nullptr;
    std::function<int()> free_space_source;

    QMap<QString, context_map> contexts;
    QString context_name = QStringLiteral("default");
    int m_mode = 0;
    bool centred = false;
    // In the timeline layout: the name hidden, no readable room left of the controls.
    bool name_squeezed = false;
    QList<QPushButton*> shown_stack;     // top: last
    QList<QPushButton*> collapsed_stack; // top: last
    QMenu* menu = nullptr;
    QList<btn_type> submenu_types;
    filler_fn filler;
};
