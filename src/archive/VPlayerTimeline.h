// The thin time scale of a single camera cell: a compact VTimelineFlow with its own
// controller, no buttons of its own. It drives the cell's playback controls once
// they are attached and opens the date-time dialog on request; its signals are the
// controller's.
#pragma once

#include "archive/bookmark_action.h"
#include "common/camera/ident.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtCore/QSize>
#include <QtWidgets/QWidget>

#include <cstdint>

class SelectDateTimeDialog;
class VPlaybackControls;
class VTimelineController;
class VTimelineFlow;

class VPlayerTimeline : public QWidget
{
    Q_OBJECT

public:
    using map = QMap<unsigned long long, QJsonObject>;

    explicit VPlayerTimeline(QWidget* parent = nullptr);
    ~VPlayerTimeline() override;

    // The size is not used.
    void setup_scale(const QDateTime& centre, uint span_seconds, const QSize& size = QSize());
    bool is_playing() const;
    // Wires the controls to the controller and shows its state on them from now on;
    // nothing for null. The controls are not owned.
    void set_playback_controls(VPlaybackControls* controls);
    void set_date_time(const QDateTime& time);
    void switch_to_archive();
    void switch_to_online();
    void set_translation_time(const QDateTime& time);
    // Playing and reverse are kept; the speed too, and the controls follow, unless
    // online.
    void set_controls_state(bool playing, bool reverse, double speed);
    void set_cameras(const common::camera::ident_list& cameras);

    VTimelineController* controller() const { return controller_; }
    VTimelineFlow* flow() const { return timeline; }
    // The open date-time dialog; null while none is open.
    SelectDateTimeDialog* date_time_dialog() const;
    // The record map last received and its camera; null before.
    map* records() const { return held; }
    common::camera::ident records_camera() const { return held_camera; }

signals:
    void archive();
    void online();
    void play();
    void pause();
    void speed_changed(double speed);
    void bookmark_action(widgets::timeline::bookmark_action_type type, common::camera::ident camera, QDateTime timestamp,
                         uint64_t event_id);
    // An invalid time: go live.
    void date_time_selected(QDateTime date_time, bool reverse = false);
    void rewind_mode(bool active);
    void rewind_process(QDateTime date_time);
    void need_events(common::camera::ident_list cameras, QDateTime from, QDateTime to);
    void need_records(common::camera::ident camera, QDateTime from, QDateTime to);

public slots:
    // The cell's playback position.
    void update_datetime(QDateTime date_time);
    void set_current_camera(common::camera::ident camera);
    // camera: the camera of the map, whose server must match too.
    void add_sorted_events(uint camera_id, QMap<unsigned long long,QJsonObject>* events, common::camera::ident camera);
    void add_sorted_records(common::camera::ident camera, QMap<unsigned long long,QJsonObject>* records, QDateTime from,
                            QDateTime to);
    // The date-time dialog at the cursor, kept on the cursor's screen.
    void open_calendar();

private:
    // The controller's state on the attached controls.
    void mirror_controls();

    VTimelineFlow* timeline = nullptr;
    VTimelineController* controller_ = nullptr;
    QPointer<VPlaybackControls> controls;
    QPointer<SelectDateTimeDialog> dialog;
    map* held = nullptr;
    common::camera::ident held_camera;
};
