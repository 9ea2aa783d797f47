// The time scale of the timelines: the playback position fixed at the centre, ticks
// with time labels and day marks, the current camera's archive records and events
// as bars, the live point and a pointer. The whole scene is rebuilt at every redraw.
// The mouse, the wheel and the bookmark buttons come later.
#pragma once

#include "archive/bookmark_action.h"
#include "common/camera/ident.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QGraphicsView>

#include <cstdint>

class QGraphicsScene;
class VTimelineController;

class VTimelineFlow : public QGraphicsView
{
    Q_OBJECT

public:
    using map = QMap<unsigned long long, QJsonObject>;

    explicit VTimelineFlow(QWidget* parent = nullptr);

    // Seconds per tick for each zoom index.
    void set_zoom_levels(const QList<double>& levels);
    // Compact drawing (the player's timeline): no day marks; no redraw.
    void set_compact(bool on) { compact = on; }
    void set_debug_overlay(bool on);
    void set_controller(VTimelineController* controller);
    void set_camera(const common::camera::ident& camera);
    void set_events(map* events);
    void set_records(map* records);
    void set_live_time(const QDateTime& time);
    // Centres the scale on centre with span seconds across; events_until is read at
    // every redraw (the controller's end of requested events).
    void setup_scale(const QDateTime& centre, uint span, const QDateTime* events_until);
    // Nothing while dragging; else takes t as the position when move, then redraws.
    void update_position(const QDateTime& t, bool move);

    QDateTime position() const { return pos; }
    QDateTime live_time() const { return live; }
    QDateTime left_time() const { return left; }
    int zoom_index() const { return zoom; }
    double ticks_across_scene() const { return ticks_across; }
    map* events_map() const { return events; }
    map* records_map() const { return records; }
    common::camera::ident camera() const { return cam; }

signals:
    void bookmark_action(widgets::timeline::bookmark_action_type type, common::camera::ident camera, QDateTime timestamp,
                         uint64_t event_id = 0);
    void real_duration(uint duration);
    void date_time_selected(QDateTime date_time, bool reverse = false);
    void rewind_process(QDateTime date_time);
    void rewind_mode(bool active);
    void zoom_changed(uint zoom_value);
    void need_events();
    void need_records();
    void online_reached();
    void current_time_string(QString text);

public slots:
    void set_zoom(int zoom_value);
    // The nearest event after (before) time, or after (before) the position for a
    // null time; chosen as date_time_selected. Nothing when there is none.
    void next_event(QDateTime time);
    void previous_event(QDateTime time);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Emits date_time_selected with the nearest event after (later) or before time
    // (null: the position); nothing when there is none.
    void step_to_event(const QDateTime& time, bool later);

    void update_layout();
    void redraw();
    void draw_tick(int x, const QDateTime& t);
    void draw_records();
    void draw_events();
    void draw_centre();
    void draw_bookmarks() {}
    // x of time t on the scene.
    int x_of(const QDateTime& t) const;
    // A map time (seconds since the epoch, UTC) at the offset of the camera's server;
    // invalid when that server is not known.
    QDateTime map_time(qint64 seconds) const;
    // "14:07:09 | вт, 05 марта 2024"
    static QString time_text(const QDateTime& time);

    map* events = nullptr;
    map* records = nullptr;
    VTimelineController* controller = nullptr;
    common::camera::ident cam;
    QGraphicsScene* scene_ = nullptr;
    uint span = 0;
    QDateTime pos;
    QDateTime live;
    QDateTime left;
    QDateTime right;
    int zoom = 0;
    int px_per_tick = 0;
    int secs_per_tick = 0;
    int centre_x = 0;
    double ticks_across = 0;
    bool dragging = false;
    int tick_spacing = 0;
    int short_label_width = 0;
    int colon_width = 0;
    int bottom = 0;
    int label_y = 0;
    int long_tick_top = 0;
    int short_tick_top = 0;
    int date_y = 0;
    bool compact = false;
    bool small = false;
    bool debug_overlay = false;
    QFont font_;
    QList<double> zoom_levels;
    int live_x = 0;
    const QDateTime* events_until = nullptr;
};
