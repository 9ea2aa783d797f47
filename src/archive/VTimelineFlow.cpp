#include "archive/VTimelineFlow.h"

#include "api/client.h"
#include "archive/VTimelineController.h"
#include "db/server.h"
#include "db/servers.h"

#include <QtCore/QLocale>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QGraphicsScene>

VTimelineFlow::VTimelineFlow(QWidget* parent)
    : QGraphicsView(parent)
{
    scene_ = new QGraphicsScene(this);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    font_ = font();
    font_.setPixelSize(11);
    setFont(font_);
}

void VTimelineFlow::set_zoom_levels(const QList<double>& levels)
{
    zoom_levels = levels;
}

void VTimelineFlow::set_controller(VTimelineController* c)
{
    controller = c;
}

void VTimelineFlow::set_camera(const common::camera::ident& camera)
{
    cam = camera;
}

void VTimelineFlow::set_events(map* e)
{
    events = e;
}

void VTimelineFlow::set_records(map* r)
{
    records = r;
}

void VTimelineFlow::set_live_time(const QDateTime& time)
{
    live = time;
}

void VTimelineFlow::setup_scale(const QDateTime& centre, uint span_seconds, const QDateTime* until)
{
    pos = centre;
    live = centre;
    left = centre.addSecs(-qint64(span_seconds / 2));
    right = centre.addSecs(qint64(span_seconds / 2));
    span = span_seconds;
    events_until = until;
    const QWidget* owner = parentWidget() ? parentWidget() : this;
    scene_->setSceneRect(0, 0, owner->width(), owner->height());
    setScene(scene_);
    redraw();
}

void VTimelineFlow::update_position(const QDateTime& t, bool move)
{
    if (dragging)
        return;
    if (move)
        pos = t;
    redraw();
}

void VTimelineFlow::set_zoom(int zoom_value)
{
    zoom = zoom_value;
    redraw();
}

void VTimelineFlow::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    scene_->setSceneRect(0, 0, width() - 2, height() - 2);
    update_layout();
    redraw();
}

void VTimelineFlow::update_layout()
{
    const QFontMetrics metrics(font_);
    tick_spacing = metrics.horizontalAdvance(QStringLiteral("00:00")) * 3 / 2;
    const int w = int(scene_->width());
    if (tick_spacing <= 0 || w < tick_spacing || zoom_levels.isEmpty())
        return; // narrower than one tick: the previous layout stays
    const unsigned n = unsigned(w) / unsigned(tick_spacing);
    ticks_across = n;
    px_per_tick = int(double(w) / n);
    const int wanted = int(span / n);
    zoom = zoom_levels.size() - 1;
    for (int i = 0; i < zoom_levels.size(); ++i) {
        if (zoom_levels.at(i) >= wanted) {
            zoom = i;
            break;
        }
    }
    secs_per_tick = int(zoom_levels.at(zoom));
    emit zoom_changed(uint(zoom));
}

void VTimelineFlow::redraw()
{
    if (!zoom_levels.isEmpty() && zoom >= 0 && zoom < zoom_levels.size())
        secs_per_tick = int(zoom_levels.at(zoom));
    centre_x = int(scene_->width() * 0.5);
    if (pos.isValid() && secs_per_tick > 0 && px_per_tick > 0) {
        // The times just beyond the outermost ticks drawn on either side.
        const qint64 half = qint64(ticks_across * 0.5 + 1) * secs_per_tick;
        left = pos.addSecs(-half);
        right = pos.addSecs(half);
        const bool at_live = controller ? controller->is_online() : pos.msecsTo(live) <= 1000;
        live_x = at_live ? centre_x + 1
                         : centre_x + int(pos.msecsTo(live) * px_per_tick / (qint64(secs_per_tick) * 1000));
        emit real_duration(uint(secs_per_tick * ticks_across));
    }
    if (events_until && events_until->isValid() && events_until->secsTo(live) > 60) {
        emit need_records();
        emit need_events();
    }
    if (pos.isValid())
        emit current_time_string(time_text(pos));
}

QString VTimelineFlow::time_text(const QDateTime& time)
{
    // Russian whatever the system's language.
    static const QLocale russian(QLocale::Russian, QLocale::Russia);
    return time.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" | ")
           + russian.toString(time, QStringLiteral("ddd, dd MMMM yyyy"));
}

namespace {

// An event's time at the offset of its camera's server; invalid when the server is unknown.
QDateTime event_time(const common::camera::ident& camera, const QJsonObject& event)
{
    const db::server* server = db::servers::instance()->find(camera);
    if (!server)
        return QDateTime();
    const qint64 seconds = qint64(event.value(QStringLiteral("Time")).toDouble());
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::OffsetFromUTC, server->api()->getTimeOffset());
}

} // namespace

void VTimelineFlow::next_event(QDateTime time)
{
    if (!events)
        return;
    const QDateTime from = time.isNull() ? pos : time;
    QDateTime best;
    for (const QJsonObject& event : qAsConst(*events)) {
        const QDateTime t = event_time(cam, event);
        if (t.isValid() && t > from && (best.isNull() || t < best))
            best = t;
    }
    if (best.isValid())
        emit date_time_selected(best, false);
}

void VTimelineFlow::previous_event(QDateTime time)
{
    if (!events)
        return;
    const QDateTime from = time.isNull() ? pos : time;
    QDateTime best;
    for (const QJsonObject& event : qAsConst(*events)) {
        const QDateTime t = event_time(cam, event);
        if (t.isValid() && t < from && (best.isNull() || t > best))
            best = t;
    }
    if (best.isValid())
        emit date_time_selected(best, false);
}
