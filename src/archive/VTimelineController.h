// The playback state behind a timeline: playing or paused, direction, online or
// archive, speed, the current camera and position, and which ranges of events and
// records the camera still needs. It drives one VTimelineFlow (not owned) and turns
// the user's actions into its signals. No timer of its own: the position moves only
// through update_datetime.
#pragma once

#include "archive/bookmark_action.h"
#include "common/camera/ident.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QObject>

#include <cstdint>

class VTimelineFlow;

class VTimelineController : public QObject
{
    Q_OBJECT

public:
    using map = QMap<unsigned long long, QJsonObject>;

    VTimelineController(VTimelineFlow* flow, QObject* parent = nullptr);

    void setup_scale(const QDateTime& centre, uint span_seconds);
    void set_current_camera(const common::camera::ident& camera);
    common::camera::ident current_camera() const { return camera; }
    void set_cameras(const common::camera::ident_list& list) { camera_list = list; }
    common::camera::ident_list cameras() const { return camera_list; }
    bool is_playing() const { return playing; }
    bool is_reverse() const { return reverse; }
    bool is_online() const { return online_; }
    double speed() const { return speed_; }
    QDateTime current_date_time() const { return position; }

    void set_speed(double value);
    void set_controls_state(bool playing, bool reverse, double speed);
    void set_translation_time(const QDateTime& time);
    void set_date_time(const QDateTime& time);
    // The time of the frame the player shows.
    void update_datetime(const QDateTime& time);
    void go_online();
    void play_online();
    void switch_to_online();
    void switch_to_archive();
    void toggle_play(bool reverse);
    void step_second(bool forward);
    void next_event();
    void previous_event();
    // A camera's events; taken only for the current camera: its id, and its server
    // too when `of` is given (a valid ident).
    void add_sorted_events(uint camera_id, map* events, const common::camera::ident& of = common::camera::ident());
    // A camera's records; taken only for the current camera (server and id).
    void add_sorted_records(const common::camera::ident& camera, map* records);

signals:
    void controls_changed();
    void archive();
    void online();
    void play();
    void pause();
    void bookmark_action(widgets::timeline::bookmark_action_type type, common::camera::ident camera, QDateTime timestamp,
                         uint64_t event_id);
    // A null time: go live.
    void date_time_selected(QDateTime date_time, bool reverse = false);
    void rewind_mode(bool active);
    void rewind_process(QDateTime date_time);
    void speed_changed(double speed);
    void need_events(common::camera::ident_list cameras, QDateTime from, QDateTime to);
    void need_records(common::camera::ident camera, QDateTime from, QDateTime to);

private:
    void start_playback(bool reverse);
    void pause_playback();
    void enter_online();
    void on_need_events();
    void on_need_records();

    VTimelineFlow* flow;
    common::camera::ident camera;
    common::camera::ident_list camera_list;
    bool playing = true;
    bool reverse = false;
    bool online_ = true;
    bool stay_paused = false;
    double speed_ = 1.0;
    QDateTime position;
    QDateTime translation_time;
    QDateTime events_from;
    QDateTime events_to;
    QDateTime records_from;
    QDateTime records_to;
};
