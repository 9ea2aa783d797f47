// The time scale of the timelines: the playback position fixed at the centre, ticks
// with time labels and day marks, the current camera's archive records and events
// as bars, archive bookmarks as buttons, the live point and a pointer. The whole
// scene but the bookmark buttons is rebuilt at every redraw. Dragging rewinds, a
// click chooses a time, the wheel zooms; the context menus add bookmarks and act on
// them, all through the signals.
#pragma once

#include "archive/bookmark_action.h"
#include "common/camera/ident.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QPair>
#include <QtCore/QPointer>
#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtCore/QVector>
#include <QtWidgets/QGraphicsView>

#include <cstdint>
#include <functional>

class QAction;
class QGraphicsProxyWidget;
class QMenu;
class QGraphicsScene;
class QToolButton;
class VTimelineController;

// The members of a bookmark group button: event number and time, in x order.
using bookmark_group_list = QList<QPair<unsigned long long, QDateTime>>;
Q_DECLARE_METATYPE(bookmark_group_list)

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
    // Where the owner's own widgets stand over the scale (the flow's coordinates):
    // no text of the scale is drawn under them. A change redraws from the event loop.
    void set_covered(const QVector<QRect>& rects);

    QDateTime position() const { return pos; }
    QDateTime live_time() const { return live; }
    QDateTime left_time() const { return left; }
    QDateTime right_time() const { return right; }
    int zoom_index() const { return zoom; }
    double ticks_across_scene() const { return ticks_across; }
    map* events_map() const { return events; }
    map* records_map() const { return records; }
    common::camera::ident camera() const { return cam; }
    // Pixels between two ticks and the scene x of the position (as of the last layout
    // and redraw).
    int tick_width() const { return px_per_tick; }
    int centre() const { return centre_x; }

    // The time under view x: position + (x - centre) / px per tick x seconds per tick.
    QDateTime time_at(int x) const;
    // The bookmark button under the view point, or null.
    QToolButton* button_at(const QPoint& point) const;
    // The scene proxies of the bookmark buttons by key: "e<event>" for one bookmark,
    // "g" and "<event>@<epoch seconds>," per member for a group.
    QMap<QString, QGraphicsProxyWidget*> bookmark_buttons() const { return buttons; }

    // The menu of one bookmark at the global position: open and download for
    // everyone, edit and delete for an account administrator and the author.
    void show_bookmark_menu(const QPoint& global, uint64_t event_id, const QDateTime& timestamp);
    // The menu of a group: its last 10 members and, for a longer group, the journal.
    void show_group_menu(const QPoint& global, const bookmark_group_list& group);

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
    // One zoom level finer (coarser) around view x (-1: the centre). While paused
    // the time under x stays put; while playing the position does.
    void zoom_in(int x = -1);
    void zoom_out(int x = -1);
    void set_zoom(int zoom_value);
    // From time (null: the position), the first event by number that begins in a
    // later second, or the last by number that ended before it; chosen as
    // date_time_selected. Nothing when there is none.
    void next_event(QDateTime time);
    void previous_event(QDateTime time);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The entries of a menu with what each does when chosen.
    using menu_commands = QList<QPair<QAction*, std::function<void()>>>;

    // Runs the menu (taking it over) at the global position, then, while the flow
    // still exists, the command of the entry chosen.
    void exec_menu(QMenu* menu, const QPoint& global, const menu_commands& commands);
    void zoom_to(int index, int x);
    // The time under view x at the zoom level of index.
    QDateTime time_at_level(int x, int index) const;
    // The scene proxy of a bookmark button under the view point, or null.
    QGraphicsProxyWidget* proxy_at(const QPoint& point) const;
    // A single bookmark's button was clicked: open the archive there.
    void open_bookmark(QToolButton* button);
    // The author rule of the bookmark menu.
    bool may_change_bookmark(uint64_t event_id) const;
    // Deletes every scene item but the bookmark buttons.
    void clear_scene();

    void update_layout();
    void redraw();
    // with_label false: the tick's line only (its label is drawn already).
    void draw_tick(int x, const QDateTime& t, bool with_label = true);
    // Adds the text at the scene point unless some of it would not read: past the
    // scene's sides or under a covered rectangle. False when it was left out.
    bool add_text(const QString& text, const QColor& color, qreal x, qreal y);
    void draw_records();
    void draw_events();
    void draw_centre();
    void draw_bookmarks();
    QGraphicsProxyWidget* make_single_button(uint64_t event_id, const QDateTime& t);
    QGraphicsProxyWidget* make_group_button(const bookmark_group_list& group);
    // x of time t on the scene.
    int x_of(const QDateTime& t) const;
    // The bar of a record or event that starts at t and lasts d seconds, in scene
    // x and width: the length kept within 0 and the time from t to the live point,
    // all of it in 64 bits and cut to the scene. False when nothing of it shows.
    bool band(const QDateTime& t, double d, int& x, int& w) const;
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
    QPoint press_point;
    bool dragging = false;
    bool moved = false;
    bool rewinding = false;
    bool pressed_on_button = false;
    QPointer<QToolButton> pressed_button;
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
    QMap<QString, QGraphicsProxyWidget*> buttons;
    const QDateTime* events_until = nullptr;
    QVector<QRect> covered; // the flow's coordinates
    bool redraw_pending = false;
};
