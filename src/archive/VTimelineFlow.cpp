#include "archive/VTimelineFlow.h"

#include "api/client.h"
#include "archive/VTimelineController.h"
#include "db/server.h"
#include "db/servers.h"

#include <QtCore/QDebug>
#include <QtCore/QLocale>
#include <QtCore/QSet>
#include <QtGui/QFontDatabase>
#include <QtGui/QPixmap>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QGraphicsItem>
#include <QtWidgets/QGraphicsProxyWidget>
#include <QtWidgets/QGraphicsScene>

#include <algorithm>
#include <climits>

namespace {

// The family of the timeline's own font, added to the font database on the first
// call only (every cell of a grid has a timeline; the database keeps a copy of the
// file per addition). Empty when the font cannot be loaded. GUI thread.
QString ui_font_family()
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":fonts/ui.ttf"));
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return families.isEmpty() ? QString() : families.first();
    }();
    return family;
}

} // namespace

VTimelineFlow::VTimelineFlow(QWidget* parent)
    : QGraphicsView(parent)
{
    Q_INIT_RESOURCE(fonts);
    Q_INIT_RESOURCE(svg);
    font_ = font();
    const QString family = ui_font_family();
    if (!family.isEmpty())
        font_ = QFont(family);
    font_.setPixelSize(11);
    setFont(font_);
    scene_ = new QGraphicsScene(this);
    qRegisterMetaType<bookmark_group_list>("bookmark_group_list");
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    // Moves without a button show the time under the pointer.
    viewport()->setMouseTracking(true);
}

void VTimelineFlow::set_debug_overlay(bool on)
{
    debug_overlay = on;
    redraw();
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
    small = parentWidget() && parentWidget()->height() == 110;
    update_layout();
    redraw();
}

void VTimelineFlow::update_layout()
{
    const QFontMetrics metrics(font_);
    const int w = int(scene_->width());
    const int spacing = metrics.horizontalAdvance(QStringLiteral("00:00")) * 3 / 2;
    if (spacing <= 0 || w < spacing || zoom_levels.isEmpty())
        return; // narrower than one tick: the previous layout stays
    bottom = int(scene_->height() - 1);
    short_label_width = metrics.horizontalAdvance(QStringLiteral("00:00"));
    colon_width = metrics.horizontalAdvance(QLatin1Char(':'));
    const int h = metrics.height();
    label_y = bottom / 2;
    long_tick_top = bottom * 3 / 4 + 5 * int(small);
    short_tick_top = bottom * 7 / 8;
    date_y = h + 15 - 20 * int(small);
    // A low scale (a bar whose button row takes more of its height) would lay the
    // day names over the time labels: the day names go up to clear them.
    if (date_y + h >= label_y)
        date_y = qMax(0, label_y - h - 1);
    if (compact) {
        long_tick_top = qMax(h + 2, bottom - 24);
        short_tick_top = (bottom + long_tick_top) / 2;
        label_y = date_y = qMax(0, long_tick_top - h - 4);
    }
    tick_spacing = spacing;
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

int VTimelineFlow::x_of(const QDateTime& t) const
{
    return centre_x + int(pos.msecsTo(t) * px_per_tick / (qint64(secs_per_tick) * 1000));
}

bool VTimelineFlow::band(const QDateTime& t, double d, int& x, int& w) const
{
    if (px_per_tick <= 0 || secs_per_tick <= 0)
        return false;
    // Durations come from the server: negative, absurd or NaN ones draw nothing
    // beyond the live point and nothing backwards.
    double length = d > 0 ? d : 0;
    if (live.isValid())
        length = qMin(length, double(qMax<qint64>(0, t.secsTo(live))));
    if (!(double(left.secsTo(t)) + length > 0 && t.secsTo(right) > 0))
        return false;
    const qint64 start = centre_x + pos.msecsTo(t) * px_per_tick / (qint64(secs_per_tick) * 1000);
    const qint64 span = qint64(qMin(double(px_per_tick) * length / secs_per_tick, 1e15));
    // One pixel of margin each side keeps the cut edges out of sight.
    const qint64 high = qint64(scene_ ? scene_->width() : width()) + 1;
    const qint64 from = qBound<qint64>(-1, start, high);
    const qint64 to = qBound<qint64>(from, start + span, high);
    x = int(from);
    w = int(to - from);
    return true;
}

void VTimelineFlow::clear_scene()
{
    QSet<QGraphicsItem*> kept;
    for (QGraphicsProxyWidget* proxy : qAsConst(buttons))
        kept.insert(proxy);
    // Top-level items only (their children go with them), all chosen before any is deleted.
    QList<QGraphicsItem*> doomed;
    for (QGraphicsItem* item : scene_->items()) {
        if (!item->parentItem() && !kept.contains(item))
            doomed << item;
    }
    qDeleteAll(doomed);
}

void VTimelineFlow::redraw()
{
    if (QGraphicsItem* grabber = scene_->mouseGrabberItem())
        grabber->ungrabMouse();
    clear_scene();
    centre_x = int(scene_->width() * 0.5);
    if (zoom_levels.isEmpty() || zoom < 0 || zoom >= zoom_levels.size() || !pos.isValid())
        return;
    secs_per_tick = int(zoom_levels.at(zoom));
    if (secs_per_tick <= 0 || px_per_tick <= 0)
        return;

    const bool at_live = controller ? controller->is_online() : pos.msecsTo(live) <= 1000;
    live_x = at_live ? centre_x + 1 : x_of(live);
    draw_records();
    draw_events();
    draw_centre();

    const qreal base_y = scene_->height() - 1;
    scene_->addLine(0, base_y, live_x, base_y, QPen(QColor(QStringLiteral("white"))));
    scene_->addLine(live_x, base_y, width(), base_y, QPen(QColor(QStringLiteral("gray"))));
    emit real_duration(uint(secs_per_tick * ticks_across));

    // The first tick right of the position on a whole multiple of the tick length.
    const qint64 s = secs_per_tick;
    const QTime clock = pos.time();
    const qint64 H = s / 3600, M = (s % 3600) / 60, S = s % 60;
    const qint64 o = H != 0 ? (((H - clock.hour() % H) * 60 - clock.minute()) * 60 - clock.second()) * 1000 - clock.msec() : 0;
    const qint64 r = M != 0 ? (((s / 60) - clock.minute() % (s / 60)) * 60 - clock.second()) * 1000 - clock.msec() : 0;
    const qint64 q = S != 0 ? (s - clock.second() % s) * 1000 - clock.msec() : 0;
    const qint64 total = o + r + q;
    const int u = int(total * px_per_tick / (s * 1000));

    if (events_until && events_until->isValid() && events_until->secsTo(live) > 60) {
        emit need_records();
        emit need_events();
    }
    const QDateTime first = pos.addMSecs(total);
    int i = 0;
    for (; i < ticks_across * 0.5 + 1; ++i)
        draw_tick(u + int(centre_x + i * px_per_tick), first.addSecs(i * s));
    right = first.addSecs(i * s);
    // The first tick is the right pass's: its label once.
    for (i = 0; i < ticks_across * 0.5 + 1; ++i)
        draw_tick(u + int(centre_x - i * px_per_tick), first.addSecs(-i * s), i > 0);
    const QDateTime new_left = first.addSecs(-i * s);
    const bool grew = left.isValid() && new_left.msecsTo(left) > s;
    left = new_left;
    if (grew) {
        emit need_records();
        emit need_events();
    }

    const QString pointer = QStringLiteral(":svg/timeline/pointer%1.svg")
                                .arg(pos.msecsTo(live) <= 1000 ? QString() : QStringLiteral("_offline"));
    scene_->addPixmap(QPixmap(pointer))->setOffset(centre_x - 7, 0);
    draw_bookmarks();
    if (debug_overlay) {
        const QString text = QStringLiteral("%1 → %2 (%L3 мс)")
                                 .arg(pos.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss.zzz")),
                                      live.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")))
                                 .arg(pos.msecsTo(live));
        QGraphicsSimpleTextItem* item = scene_->addSimpleText(text, font_);
        item->setBrush(QColor(QStringLiteral("#0575ad")));
        item->setPos(centre_x + 10, -5);
    }
}

namespace {

QString day_text(const QDateTime& t)
{
    static const QLocale russian(QLocale::Russian, QLocale::Russia);
    return russian.toString(t.date(), QStringLiteral("ddd, dd ")).toLower()
           + russian.monthName(t.date().month(), QLocale::LongFormat).toLower();
}

} // namespace

QString VTimelineFlow::time_text(const QDateTime& time)
{
    // Russian day and month names whatever the system's language.
    return time.toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(" | ") + day_text(time)
           + time.toString(QStringLiteral(" yyyy"));
}

bool VTimelineFlow::add_text(const QString& text, const QColor& color, qreal x, qreal y)
{
    const QFontMetrics metrics(font_);
    const QRectF rect(x, y, metrics.horizontalAdvance(text), metrics.height());
    // A label the scene's side would cut, or one under the owner's widgets, is left
    // out: the scale moves on and shows it whole a moment later.
    if (rect.left() < 0 || rect.right() > scene_->width())
        return false;
    for (const QRect& over : qAsConst(covered)) {
        const QPoint at = viewport()->mapFrom(this, over.topLeft());
        if (mapToScene(QRect(at, over.size())).boundingRect().intersects(rect))
            return false;
    }
    QGraphicsSimpleTextItem* item = scene_->addSimpleText(text, font_);
    item->setBrush(color);
    item->setPos(x, y);
    return true;
}

void VTimelineFlow::set_covered(const QVector<QRect>& rects)
{
    if (rects == covered)
        return;
    covered = rects;
    // Not at once: the owner places its widgets while a redraw reports the time.
    if (redraw_pending)
        return;
    redraw_pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            redraw_pending = false;
            redraw();
        },
        Qt::QueuedConnection);
}

void VTimelineFlow::draw_tick(int x, const QDateTime& t, bool with_label)
{
    const QPen pen(QColor(x < live_x ? QStringLiteral("white") : QStringLiteral("gray")));
    const QTime time = t.time();
    const int xs = x - colon_width / 2 - colon_width % 2 - tick_spacing / 2;
    const int xm = x - colon_width / 2 + colon_width % 2 - short_label_width / 2;
    const auto label = [&](const QString& text, int at) {
        if (with_label)
            add_text(text, pen.color(), at, label_y);
    };
    bool labelled = true;
    bool long_tick = true;
    if (zoom <= 1 || zoom == 2 || zoom == 3) {
        const int every = zoom <= 1 ? 5 : zoom == 2 ? 10 : 30;
        labelled = long_tick = time.second() % every == 0;
        if (labelled)
            label(t.toString(QStringLiteral("HH:mm:ss")), xs);
    } else if (zoom == 4 || zoom == 5) {
        labelled = long_tick = zoom == 4 ? time.second() % 30 == 0 : time.second() == 0;
        if (labelled)
            label(t.toString(QStringLiteral("HH:mm")), xm);
    } else {
        if (zoom <= 7)
            long_tick = time.minute() % 5 == 0;
        else if (zoom <= 11)
            long_tick = time.minute() == 0;
        else if (zoom <= 14)
            long_tick = time.hour() == 0;
        label(t.toString(QStringLiteral("HH:mm")), xm);
    }
    scene_->addLine(x, long_tick ? long_tick_top : short_tick_top, x, bottom, pen);

    if (compact || time != QTime(0, 0))
        return;
    scene_->addLine(x, date_y, x, date_y + 10, pen);
    if (!with_label)
        return;
    // A day's name stays within the scene and on its own side of the day's mark: a
    // name that would pass a side of the scene slides in along its day, and one
    // whose day shows too little of itself for the name is left out.
    const int scene_right = int(scene_->width()) - 2;
    const auto text = [&](const QDateTime& day, int at, int day_from, int day_to) {
        const QString name = day_text(day);
        const int w = QFontMetrics(font_).horizontalAdvance(name);
        const int low = qMax(day_from, 2);
        const int high = qMin(day_to, scene_right) - w;
        if (high < low)
            return;
        add_text(name, pen.color(), qBound(low, at, high), date_y);
    };
    constexpr int gap = 4; // between a name and the day's mark
    if (zoom == 13 || zoom == 14) {
        const int day_width = int((86400 / secs_per_tick) * px_per_tick);
        const int w = QFontMetrics(font_).horizontalAdvance(day_text(t));
        text(t, x + day_width / 2 - w / 2, x + gap, x + day_width - gap);
        if (x - day_width < 10) {
            const int before = QFontMetrics(font_).horizontalAdvance(day_text(t.addDays(-1)));
            text(t.addDays(-1), x - day_width / 2 - before / 2, x - day_width + gap, x - gap);
        }
    } else {
        text(t, x + 10, x + gap, INT_MAX / 2);
        const int before = QFontMetrics(font_).horizontalAdvance(day_text(t.addDays(-1)));
        text(t.addDays(-1), x - 20 - before, INT_MIN / 2, x - gap);
    }
}

void VTimelineFlow::draw_centre()
{
    scene_->addLine(centre_x, 0, centre_x, scene_->height() - 1, QPen(QColor(QStringLiteral("white"))));
    emit current_time_string(time_text(pos));
}

QDateTime VTimelineFlow::map_time(qint64 seconds) const
{
    const db::server* server = db::servers::instance()->find(cam.server);
    if (!server)
        return QDateTime();
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::OffsetFromUTC, server->api()->getTimeOffset());
}

void VTimelineFlow::draw_records()
{
    if (!records || records->isEmpty())
        return;
    const bool at_live = pos.msecsTo(live) <= 1000;
    QColor colour(QStringLiteral("#0795df"));
    colour.setAlpha(128);
    const int live_line = x_of(live);
    for (const QJsonObject& record : qAsConst(*records)) {
        const QDateTime t = map_time(qint64(record.value(QStringLiteral("TS")).toDouble()));
        if (!t.isValid())
            continue;
        int x = 0;
        int w = 0;
        if (!band(t, record.value(QStringLiteral("Duration")).toDouble(), x, w))
            continue;
        if (at_live && x + w > centre_x)
            w = centre_x - x;
        if (x + w > live_line)
            w = live_line - x; // never past the live time
        QGraphicsRectItem* bar = scene_->addRect(x, int(scene_->height() - 7), w, 4, QPen(colour), QBrush(colour));
        bar->setZValue(-1);
    }
}

void VTimelineFlow::draw_events()
{
    if (!events)
        return;
    const bool at_live = pos.msecsTo(live) <= 1000;
    for (const QJsonObject& event : qAsConst(*events)) {
        const int subject = event.value(QStringLiteral("EventSubjectID")).toInt();
        if (subject != 121 && subject != 126)
            continue;
        const QDateTime t = map_time(qint64(event.value(QStringLiteral("Time")).toDouble()));
        if (!t.isValid())
            continue;
        int x = 0;
        int w = 0;
        if (!band(t, event.value(QStringLiteral("Duration")).toDouble(), x, w))
            continue;
        if (at_live && x + w > centre_x)
            w = centre_x - x;
        const QColor colour(subject == 121 ? QStringLiteral("#fb2a2a") : QStringLiteral("#00BB77"));
        QGraphicsRectItem* bar = scene_->addRect(x, int(scene_->height() - 9), w, 8, QPen(colour), QBrush(colour));
        bar->setZValue(-1);
    }
}

void VTimelineFlow::next_event(QDateTime time)
{
    if (!events || !db::servers::instance()->find(cam.server))
        return;
    const QDateTime ref = time.isNull() ? pos : time;
    for (const QJsonObject& event : qAsConst(*events)) {
        const QDateTime t = map_time(qint64(event.value(QStringLiteral("Time")).toDouble()));
        if (t.isValid() && ref.secsTo(t) > 0) {
            emit date_time_selected(t, false);
            return;
        }
    }
}

void VTimelineFlow::previous_event(QDateTime time)
{
    if (!events || !db::servers::instance()->find(cam.server))
        return;
    const QDateTime ref = time.isNull() ? pos : time;
    for (auto it = events->cend(); it != events->cbegin();) {
        --it;
        const QDateTime t = map_time(qint64(it.value().value(QStringLiteral("Time")).toDouble()));
        // An event still running at ref does not count.
        if (t.isValid() && it.value().value(QStringLiteral("Duration")).toInt() + ref.secsTo(t) < 0) {
            emit date_time_selected(t, false);
            return;
        }
    }
}
