// The timeline bar under a grid. So far how it asks for a camera's archive records
// and receives the map of them (db::records::connect_widget), and the playback
// state a grid hands it when a view opens, kept for the bar to come, and the
// signals through which the bar's controls reach the grid.
#pragma once

#include "archive/bookmark_action.h"
#include "common/camera/ident.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtWidgets/QWidget>

#include <cstdint>

class VTimeline : public QWidget
{
    Q_OBJECT

public:
    explicit VTimeline(QWidget* parent = nullptr);

    // The record map last received and its camera and range; null before.
    QMap<unsigned long long, QJsonObject>* records() const { return held; }
    common::camera::ident records_camera() const { return camera; }

    // What a grid tells the bar when it opens a view.
    void play_online() { playing = true; }
    void switch_to_online() { online = true; }
    void switch_to_archive() { online = false; }
    void set_current_camera(const common::camera::ident& camera) { current = camera; }
    void set_translation_time(const QDateTime& time) { translation = time; }
    void set_max_speed(int speed) { max = speed; }
    void set_cameras(const common::camera::ident_list& list) { shown_cameras = list; }
    bool is_playing() const { return playing; }
    bool is_online() const { return online; }
    common::camera::ident current_camera() const { return current; }
    QDateTime translation_time() const { return translation; }
    int max_speed() const { return max; }
    common::camera::ident_list cameras() const { return shown_cameras; }
    // The position the bar shows (what the grid last moved it to).
    QDateTime current_date_time() const { return position; }
    void set_date_time(const QDateTime& time) { position = time; }

signals:
    // Asks for the camera's records in the range, in the server's time.
    void need_records(common::camera::ident camera, QDateTime from, QDateTime to);
    // The user's commands, which the bar's buttons and scale send (a null time: go live).
    void play();
    void pause();
    void fullscreen();
    void speed_changed(double speed);
    void date_time_selected(QDateTime date_time, bool reverse = false);
    void rewind_mode(bool active);
    void rewind_process(QDateTime date_time);
    void bookmark_action(widgets::timeline::bookmark_action_type type, common::camera::ident camera,
                         QDateTime timestamp, uint64_t event_id);
    void events_button_clicked(common::camera::ident_list cameras);
    void need_events(common::camera::ident_list cameras, QDateTime from, QDateTime to);

public slots:
    // Keeps the camera's record map (owned by the record cache, filled later).
    void add_sorted_records(common::camera::ident camera, QMap<unsigned long long,QJsonObject>* records, QDateTime from,
                            QDateTime to);
    // A camera's events (owned by the event manager).
    void add_sorted_events(uint camera_id, QMap<unsigned long long,QJsonObject>* events,
                           common::camera::ident camera);
    // The time of the picture the grid shows.
    void update_datetime(QDateTime date_time) { position = date_time; }

private:
    QMap<unsigned long long, QJsonObject>* held = nullptr;
    common::camera::ident camera;
    bool playing = false;
    bool online = true;
    common::camera::ident current;
    QDateTime translation;
    int max = 16;
    common::camera::ident_list shown_cameras;
    QDateTime position;
    QMap<unsigned long long, QJsonObject>* held_events = nullptr;
};
