// The timeline bar under a grid. So far how it asks for a camera's archive records
// and receives the map of them (db::records::connect_widget), and the playback
// state a grid hands it when a view opens, kept for the bar to come.
#pragma once

#include "common/camera/ident.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtWidgets/QWidget>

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

signals:
    // Asks for the camera's records in the range, in the server's time.
    void need_records(common::camera::ident camera, QDateTime from, QDateTime to);

public slots:
    // Keeps the camera's record map (owned by the record cache, filled later).
    void add_sorted_records(common::camera::ident camera, QMap<unsigned long long,QJsonObject>* records, QDateTime from,
                            QDateTime to);

private:
    QMap<unsigned long long, QJsonObject>* held = nullptr;
    common::camera::ident camera;
    bool playing = false;
    bool online = true;
    common::camera::ident current;
    QDateTime translation;
    int max = 16;
    common::camera::ident_list shown_cameras;
};
