// The timeline bar under a camera grid: the time scale, the playback buttons, the
// speed slider, the online button with the current date and time, the zoom slider
// and the action buttons (calendar, full screen, events journal), which fold into
// an overflow button when the bar gets narrow. The bar's controller keeps the play
// state; the bar turns clicks into controller calls, shows the controller's state
// on its buttons and passes the controller's signals on.
#pragma once

#include "core/mixins/collapsible_buttons.h"
#include "archive/bookmark_action.h"
#include "common/camera/ident.h"
#include "settings/reader.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QPair>
#include <QtCore/QPointer>
#include <QtCore/QSize>
#include <QtWidgets/QWidget>

#include <cstdint>

class QAbstractButton;
class QAction;
class QBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class SelectDateTimeDialog;
class VClickableLabel;
class VSpeedSlider;
class VTimelineController;
class VTimelineFlow;
class VZoomSlider;

namespace settings {
class manager;
}

class VTimeline : public QWidget, public mixins::collapsible_buttons, public settings::reader
{
    Q_OBJECT

public:
    using map = QMap<unsigned long long, QJsonObject>;

    // Seconds per tick of each zoom index, the finest first.
    static const QList<double>& zoom_levels();
    // The layout mode of a bar this wide: 0 from 1400 px, 1 from 1000 px, else 2.
    static int mode_for_width(int width);

    // settings: whose changes the bar follows (nullptr: the program's manager).
    explicit VTimeline(QWidget* parent = nullptr, settings::manager* settings = nullptr);
    ~VTimeline() override;

    QDateTime current_date_time() const;
    // One folding step, then the first and last event buttons go.
    void collapse_buttons();
    // The size is not used.
    void setup_scale(const QDateTime& centre, uint span_seconds, const QSize& size = QSize());
    void play_online();
    void set_date_time(const QDateTime& time);
    void switch_to_archive();
    void switch_to_online();
    void set_translation_time(const QDateTime& time);
    // The speed slider runs from 1/max to max.
    void set_max_speed(uint64_t max);
    void set_cameras(const common::camera::ident_list& cameras);
    // Whether the events journal button may be shown.
    void set_button_available(bool available);
    using mixins::collapsible_buttons::set_button_available;

    VTimelineController* controller() const { return controller_; }
    VTimelineFlow* flow() const { return timeline; }
    QPushButton* fullscreen_button() const { return fullscreen_btn; }
    int mode() const { return mode_; }
    // The open date-time dialog; null while none is open.
    SelectDateTimeDialog* date_time_dialog() const;
    // The record map last received and its camera; null before.
    map* records() const { return held; }
    common::camera::ident records_camera() const { return held_camera; }

    // What a grid handed the bar, read back.
    bool is_playing() const;
    bool is_online() const;
    common::camera::ident current_camera() const;
    QDateTime translation_time() const { return translation; }
    // The maximum last given to set_max_speed (16 before), at most INT_MAX.
    int max_speed() const;
    common::camera::ident_list cameras() const;

signals:
    void archive();
    void online();
    void play();
    void pause();
    void fullscreen();
    void bookmark_action(widgets::timeline::bookmark_action_type type, common::camera::ident camera, QDateTime timestamp,
                         uint64_t event_id);
    // An invalid time: go live.
    void date_time_selected(QDateTime date_time, bool reverse = false);
    void rewind_mode(bool active);
    void rewind_process(QDateTime date_time);
    void speed_changed(double speed);
    void events_button_clicked(common::camera::ident_list cameras);
    void need_events(common::camera::ident_list cameras, QDateTime from, QDateTime to);
    void need_records(common::camera::ident camera, QDateTime from, QDateTime to);

public slots:
    void update_datetime(QDateTime date_time);
    void set_current_camera(common::camera::ident camera);
    // camera: the camera of the map, whose server must match too.
    void add_sorted_events(uint camera_id, QMap<unsigned long long,QJsonObject>* events, common::camera::ident camera);
    void add_sorted_records(common::camera::ident camera, QMap<unsigned long long,QJsonObject>* records, QDateTime from,
                            QDateTime to);
    // Overflow menu entries by their data: 1 events journal, 2 full screen, 3 the
    // date-time dialog.
    void actions_menu_triggered(QAction* action);
    void on_prev_sec_btn_clicked();
    void on_rev_play_btn_clicked();
    void on_play_pause_btn_clicked();
    void on_next_sec_btn_clicked();
    void on_first_event_btn_clicked();
    void on_last_event_btn_clicked();
    void on_prev_event_btn_clicked();
    void on_next_event_btn_clicked();
    void on_online_btn_clicked();
    void on_calendar_btn_clicked();
    void on_datetime_label_clicked();
    void on_fullscreen_btn_clicked();
    void on_events_btn_clicked();
    void on_action_btn_clicked();
    void on_rev_play_btn_toggled(bool checked);
    void on_play_pause_btn_toggled(bool checked);
    void on_speed_speedChanged(double value);
    void on_zoom_valueChanged(int value);
    void settings_updated(settings::notify event) override;

public:
    // The flow's position text into the date label. Connected by hand, and no slot:
    // its name would make connectSlotsByName look for a child "current".
    void on_current_time_string(QString text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build_layout();
    // The controller's state on the buttons.
    void mirror_controls();
    void flip_tooltip(QAbstractButton* button, bool checked);
    void open_date_time_dialog();
    void apply_mode(int mode);
    // The online button and the date label where the mode puts them.
    void place_date_label();

    settings::manager* settings_ = nullptr;
    VTimelineController* controller_ = nullptr;
    QPointer<SelectDateTimeDialog> dialog;
    int mode_ = 0;
    QPushButton* placeholder_btn = nullptr;
    QLabel* placeholder_label = nullptr;
    QMenu* actions_menu = nullptr;
    QMap<QAbstractButton*, QPair<QString, QString>> tooltips;
    map* held = nullptr;
    common::camera::ident held_camera;
    QDateTime translation;
    uint64_t max_ = 16;

    VTimelineFlow* timeline = nullptr;
    QBoxLayout* online_info_group = nullptr;
    QPushButton* prev_sec_btn = nullptr;
    QPushButton* rev_play_btn = nullptr;
    QPushButton* play_pause_btn = nullptr;
    QPushButton* next_sec_btn = nullptr;
    QPushButton* first_event_btn = nullptr;
    QPushButton* prev_event_btn = nullptr;
    QPushButton* next_event_btn = nullptr;
    QPushButton* last_event_btn = nullptr;
    VSpeedSlider* speed = nullptr;
    QPushButton* online_btn = nullptr;
    VClickableLabel* datetime_label = nullptr;
    VZoomSlider* zoom = nullptr;
    QPushButton* calendar_btn = nullptr;
    QPushButton* fullscreen_btn = nullptr;
    QPushButton* events_btn = nullptr;
    QPushButton* action_btn = nullptr;
};
