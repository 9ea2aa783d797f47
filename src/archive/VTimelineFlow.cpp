#include "archive/VTimelineFlow.h"

#include "api/client.h"
#include "api/user_info.h"
#include "core/utils/text_format.h"
#include "core/utils/widgets.h"
#include "archive/VTimelineController.h"
#include "db/events/event.h"
#include "db/server.h"
#include "db/servers.h"

#include <QtCore/QDebug>
#include <QtCore/QLocale>
#include <QtCore/QSet>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QFontDatabase>
#include <QtGui/QMouseEvent>
#include <QtGui/QPixmap>
#include <QtGui/QResizeEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QGraphicsItem>
#include <QtWidgets/QGraphicsProxyWidget>
#include <QtWidgets/QGraphicsScene>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QToolTip>

#include <algorithm>

namespace {

const char* const event_id_key = "event_id";
const char* const timestamp_key = "timestamp";
const char* const group_key = "bookmark_group";
const char* const journal_key = "journal_requested";

// Bookmarks whose x lies this close to a group's last member join the group.
constexpr int group_distance_px = 30;
// Entries of a group menu; a longer group also offers the journal.
constexpr int group_menu_entries = 10;
constexpr int group_comment_chars = 60;
constexpr int tool_tip_comment_chars = 120;

const QString bookmark_colour = QStringLiteral("#ffa500");
const QString tool_tip_sheet = QStringLiteral(
    "QToolTip { background-color: #141517; color: white; border: none; border-radius: 4px; padding: 2px; }");

// The bookmark icon, made once per process.
const QIcon& bookmark_icon()
{
    static const QIcon icon
        = utils::tint_icon(QIcon(QStringLiteral(":/svg/bookmark.svg")), QColor(bookmark_colour), QSize(24, 24));
    return icon;
}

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
    for (i = 0; i < ticks_across * 0.5 + 1; ++i)
        draw_tick(u + int(centre_x - i * px_per_tick), first.addSecs(-i * s));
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

void VTimelineFlow::draw_tick(int x, const QDateTime& t)
{
    const QPen pen(QColor(x < live_x ? QStringLiteral("white") : QStringLiteral("gray")));
    const QTime time = t.time();
    const int xs = x - colon_width / 2 - colon_width % 2 - tick_spacing / 2;
    const int xm = x - colon_width / 2 + colon_width % 2 - short_label_width / 2;
    const auto label = [&](const QString& text, int at) {
        QGraphicsSimpleTextItem* item = scene_->addSimpleText(text, font_);
        item->setBrush(pen.color());
        item->setPos(at, label_y);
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
    const auto text = [&](const QDateTime& day, int left_x, bool centred, bool end_at) {
        QGraphicsSimpleTextItem* item = scene_->addSimpleText(day_text(day), font_);
        item->setBrush(pen.color());
        const int w = int(item->boundingRect().width());
        item->setPos(centred ? left_x - w / 2 : end_at ? left_x - w : left_x, date_y);
    };
    if (zoom == 13 || zoom == 14) {
        const int day_width = int((86400 / secs_per_tick) * px_per_tick);
        text(t, x + day_width / 2, true, false);
        if (x - day_width < 10)
            text(t.addDays(-1), x - day_width / 2, true, false);
    } else {
        text(t, x + 10, false, false);
        text(t.addDays(-1), x - 20, false, true);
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

// --- Pointer and wheel ---

QDateTime VTimelineFlow::time_at_level(int x, int index) const
{
    if (px_per_tick <= 0 || index < 0 || index >= zoom_levels.size())
        return pos;
    return pos.addMSecs(qint64(double(x - centre_x) / px_per_tick * zoom_levels.at(index) * 1000));
}

QDateTime VTimelineFlow::time_at(int x) const
{
    return time_at_level(x, zoom);
}

QGraphicsProxyWidget* VTimelineFlow::proxy_at(const QPoint& point) const
{
    if (!scene())
        return nullptr;
    for (QGraphicsItem* item = itemAt(point); item; item = item->parentItem()) {
        if (item->isWidget()) {
            auto* proxy = qobject_cast<QGraphicsProxyWidget*>(static_cast<QGraphicsWidget*>(item));
            if (proxy)
                return proxy;
        }
    }
    return nullptr;
}

QToolButton* VTimelineFlow::button_at(const QPoint& point) const
{
    QGraphicsProxyWidget* proxy = proxy_at(point);
    return proxy ? qobject_cast<QToolButton*>(proxy->widget()) : nullptr;
}

void VTimelineFlow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QGraphicsView::mousePressEvent(event);
        return;
    }
    if (QToolButton* button = button_at(event->pos())) {
        // The button is clicked at the release; a press here never starts a drag.
        pressed_on_button = true;
        pressed_button = button;
        return;
    }
    pressed_on_button = false;
    pressed_button = nullptr;
    setCursor(Qt::PointingHandCursor);
    press_point = event->pos();
    dragging = true;
}

void VTimelineFlow::mouseMoveEvent(QMouseEvent* event)
{
    QGraphicsView::mouseMoveEvent(event);
    const QDateTime t = time_at(event->pos().x());
    if (!dragging && button_at(event->pos())) {
        QToolTip::hideText();
        return;
    }
    const int y = event->pos().y();
    if (height() / 2 < y && y < height()) {
        static const QLocale russian(QLocale::Russian, QLocale::Russia);
        const QTime time = t.time();
        QString text = QStringLiteral("%1:%2:%3")
                           .arg(time.hour(), 2, 10, QLatin1Char('0'))
                           .arg(time.minute(), 2, 10, QLatin1Char('0'))
                           .arg(time.second(), 2, 10, QLatin1Char('0'));
        if (compact) {
            text = t.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" | ")
                + russian.toString(t, QStringLiteral("ddd, dd MMMM yyyy"));
        }
        QToolTip::showText(event->globalPos(), text, this, rect());
    }
    if (!(event->buttons() & Qt::LeftButton) || !dragging || px_per_tick <= 0 || zoom_levels.isEmpty())
        return;

    // Moving the mouse right goes back in time.
    const double seconds_per_px = zoom_levels.value(zoom) / px_per_tick;
    const qint64 dms = qint64((press_point.x() - event->pos().x()) * seconds_per_px * 1000);
    if (controller)
        controller->switch_to_archive();
    if (!rewinding) {
        emit rewind_mode(true);
        rewinding = true;
    }
    const QDateTime next = pos.addMSecs(dms);
    if (next < live) { // never up to the live time by dragging
        pos = next;
        emit rewind_process(pos);
        redraw();
        press_point = event->pos();
        moved = true;
    }
}

void VTimelineFlow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QGraphicsView::mouseReleaseEvent(event);
        return;
    }
    setCursor(Qt::ArrowCursor);
    if (pressed_on_button) {
        pressed_on_button = false;
        QToolButton* pressed = pressed_button;
        pressed_button = nullptr;
        // Released on the button it went down on: a click.
        if (pressed && button_at(event->pos()) == pressed)
            pressed->click();
        return;
    }
    const bool was_moved = moved;
    const bool was_rewinding = rewinding;
    rewinding = false;
    if (dragging) {
        dragging = false;
        moved = false;
        if (was_rewinding)
            emit rewind_mode(false);
    }
    if (!was_moved) {
        const QDateTime t = time_at(event->pos().x());
        if (!(t > live))
            emit date_time_selected(t, controller ? controller->is_reverse() : false);
    } else if (live_x == centre_x) {
        // The live time lies less than a pixel right of the centre.
        emit online_reached();
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void VTimelineFlow::wheelEvent(QWheelEvent* event)
{
    const int x = int(event->position().x());
    qDebug() << "event pos x:" << x;
    const int delta = event->angleDelta().y();
    if (delta > 0)
        zoom_in(x);
    else if (delta < 0)
        zoom_out(x);
    event->accept();
}

void VTimelineFlow::zoom_in(int x)
{
    if (zoom <= 0 || zoom >= zoom_levels.size())
        return;
    qDebug() << "zoom in";
    zoom_to(zoom - 1, x);
}

void VTimelineFlow::zoom_out(int x)
{
    if (zoom < 0 || zoom >= zoom_levels.size() - 1)
        return;
    qDebug() << "zoom out";
    zoom_to(zoom + 1, x);
}

void VTimelineFlow::zoom_to(int index, int x)
{
    const int at = x < 0 ? centre_x : x;
    const QDateTime before = time_at_level(at, zoom);
    const QDateTime after = time_at_level(at, index);
    zoom = index;
    // While paused the time under the pointer stays where it was.
    if (controller && !controller->is_playing())
        pos = pos.addMSecs(after.msecsTo(before));
    redraw();
    emit zoom_changed(uint(zoom));
}

// --- Menus ---

void VTimelineFlow::contextMenuEvent(QContextMenuEvent* event)
{
    const QPoint p = viewport()->mapFromGlobal(event->globalPos());
    if (QGraphicsProxyWidget* proxy = proxy_at(p)) {
        if (auto* button = qobject_cast<QToolButton*>(proxy->widget())) {
            const QVariant id = button->property(event_id_key);
            const QVariant timestamp = button->property(timestamp_key);
            if (id.isValid() && timestamp.isValid())
                show_bookmark_menu(event->globalPos(), id.toULongLong(), timestamp.toDateTime());
            else
                QGraphicsView::contextMenuEvent(event); // a group: no menu of its own
            return;
        }
    }
    const QDateTime t = time_at(p.x());
    if (!cam.is_valid())
        return;
    auto* menu = new QMenu(this);
    menu_commands commands;
    const db::server* server = db::servers::instance()->find(cam.server);
    if (server && server->api()->getUserInfo().bookmarks_enabled) {
        QAction* add = menu->addAction(QStringLiteral("Поставить закладку"));
        add->setData(1);
        const common::camera::ident camera = cam;
        commands.append({add, [this, camera, t] {
                             emit bookmark_action(widgets::timeline::bookmark_action_type::add, camera, t, 0);
                         }});
    }
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    exec_menu(menu, event->globalPos(), commands);
}

void VTimelineFlow::exec_menu(QMenu* menu, const QPoint& global, const menu_commands& commands)
{
    const QPointer<VTimelineFlow> alive(this);
    const QPointer<QMenu> open(menu);
    int chosen = -1;
    for (int i = 0; i < commands.size(); ++i)
        connect(commands.at(i).first, &QAction::triggered, menu, [&chosen, i] { chosen = i; });
    menu->exec(global);
    if (!alive)
        return; // the flow went away while its menu was open
    delete open.data();
    // After the menu is gone, so that a receiver may open windows of its own.
    if (chosen >= 0)
        commands.at(chosen).second();
}

bool VTimelineFlow::may_change_bookmark(uint64_t event_id) const
{
    const db::server* server = db::servers::instance()->find(cam.server);
    if (!server || !events)
        return false;
    const QJsonObject event = events->value(event_id);
    const int author = event.value(QStringLiteral("UserID")).toInt();
    return server->api()->getUserInfo().account_admin || (author != 0 && author == server->api()->getUserID());
}

void VTimelineFlow::show_bookmark_menu(const QPoint& global, uint64_t event_id, const QDateTime& timestamp)
{
    using type = widgets::timeline::bookmark_action_type;
    const bool allowed = may_change_bookmark(event_id);
    auto* menu = new QMenu(this);
    menu_commands commands;
    const common::camera::ident camera = cam;
    const auto entry = [&](const QString& text, type kind) {
        commands.append({menu->addAction(text), [this, kind, camera, timestamp, event_id] {
                             emit bookmark_action(kind, camera, timestamp, event_id);
                         }});
    };
    entry(QStringLiteral("Открыть в архиве"), type::open);
    if (allowed) {
        entry(QStringLiteral("Изменить комментарий"), type::edit);
        entry(QStringLiteral("Удалить закладку"), type::remove);
    }
    entry(QStringLiteral("Скачать архив"), type::download);
    exec_menu(menu, global, commands);
}

void VTimelineFlow::show_group_menu(const QPoint& global, const bookmark_group_list& group)
{
    if (group.isEmpty())
        return;
    using type = widgets::timeline::bookmark_action_type;
    const common::camera::ident camera = cam;
    auto* menu = new QMenu(this);
    menu_commands commands;
    const int first = std::max(0, int(group.size()) - group_menu_entries);
    for (int i = first; i < group.size(); ++i) {
        const quint64 id = group.at(i).first;
        const QDateTime t = group.at(i).second;
        QString text = t.toString(QStringLiteral("hh:mm:ss"));
        const QString comment = events ? events->value(id).value(QStringLiteral("Message2")).toString() : QString();
        if (!comment.isEmpty()) {
            text += QStringLiteral(" · ")
                + (comment.size() > group_comment_chars ? comment.left(group_comment_chars) + QStringLiteral("…")
                                                        : comment);
        }
        QAction* action = menu->addAction(text);
        action->setProperty(event_id_key, QVariant::fromValue<quint64>(id));
        action->setProperty(timestamp_key, t);
        commands.append({action, [this, camera, id, t] {
                             qDebug().noquote() << "VTimelineFlow: bookmark from group clicked, opening"
                                                << utils::date_time_text(t, false, false);
                             emit bookmark_action(type::open, camera, t, id);
                         }});
    }
    if (first > 0) {
        menu->addSeparator();
        QAction* journal = menu->addAction(QStringLiteral("Перейти в журнал…"));
        journal->setProperty(journal_key, true);
        const QDateTime last = group.last().second;
        commands.append({journal, [this, camera, last] {
                             qDebug().noquote() << "VTimelineFlow: bookmark group journal requested"
                                                << utils::date_time_text(last, false, false);
                             emit bookmark_action(type::journal, camera, last, 0);
                         }});
    }
    exec_menu(menu, global, commands);
}

// --- Bookmark buttons ---

void VTimelineFlow::open_bookmark(QToolButton* button)
{
    bool ok = false;
    quint64 id = button->property(event_id_key).toULongLong(&ok);
    if (!ok)
        id = 0;
    const QDateTime timestamp = button->property(timestamp_key).toDateTime();
    qDebug().noquote() << "VTimelineFlow: archive bookmark button clicked, opening"
                       << utils::date_time_text(timestamp, false, false);
    emit bookmark_action(widgets::timeline::bookmark_action_type::open, cam, timestamp, id);
}

QGraphicsProxyWidget* VTimelineFlow::make_single_button(uint64_t event_id, const QDateTime& t)
{
    auto* button = new QToolButton;
    button->setIcon(bookmark_icon());
    button->setIconSize(QSize(24, 24));
    button->setProperty(event_id_key, QVariant::fromValue<quint64>(event_id));
    button->setProperty(timestamp_key, t);
    button->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; border-radius: 2px;"
                                         " qproperty-iconSize: 24px 24px; max-width: 24px; max-height: 24px;"
                                         " padding: 0px; }"
                                         " QToolButton:hover { background: #333537; } ")
                          + tool_tip_sheet);
    QGraphicsProxyWidget* proxy = scene_->addWidget(button);
    proxy->setZValue(1);
    connect(button, &QToolButton::clicked, this, [this, button] { open_bookmark(button); });
    return proxy;
}

QGraphicsProxyWidget* VTimelineFlow::make_group_button(const bookmark_group_list& group)
{
    auto* button = new QToolButton;
    button->setText(QString::number(group.size()));
    button->setProperty(group_key, QVariant::fromValue(group));
    button->setAttribute(Qt::WA_NoSystemBackground);
    button->setAttribute(Qt::WA_TranslucentBackground);
    button->setAutoFillBackground(false);
    button->setFixedSize(24, 24);
    const QColor colour(bookmark_colour);
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: #0F131C; font-size: 11px;"
                                         " font-weight: bold; min-width: 24px; max-width: 24px; min-height: 24px;"
                                         " max-height: 24px; border-radius: 4px; border: none; padding: 0px; }"
                                         " QToolButton:hover { background: %2; } ")
                              .arg(colour.name(), colour.lighter(110).name())
                          + tool_tip_sheet);
    button->setToolTip(QStringLiteral("%1 закладок").arg(group.size()));
    QGraphicsProxyWidget* proxy = scene_->addWidget(button);
    proxy->setZValue(1);
    connect(button, &QToolButton::clicked, this, [this, button] {
        show_group_menu(button->mapToGlobal(QPoint(0, button->height())),
                        button->property(group_key).value<bookmark_group_list>());
    });
    return proxy;
}

void VTimelineFlow::draw_bookmarks()
{
    bookmark_icon();
    // A button may be the one whose click led here: it leaves the scene now and is
    // deleted once control is back in the event loop.
    const auto drop = [this](QGraphicsProxyWidget* proxy) {
        scene_->removeItem(proxy);
        proxy->deleteLater();
    };
    if (!events) {
        for (QGraphicsProxyWidget* proxy : qAsConst(buttons))
            drop(proxy);
        buttons.clear();
        return;
    }
    struct mark {
        quint64 id;
        QDateTime t;
        QString text;
        int x;
    };
    QList<mark> marks;
    for (const QJsonObject& event : qAsConst(*events)) {
        if (event.value(QStringLiteral("EventSubjectID")).toInt() != 215)
            continue;
        const QDateTime t = map_time(qint64(event.value(QStringLiteral("Time")).toDouble()));
        if (!t.isValid() || !(left.secsTo(t) > 0 && t.secsTo(right) > 0))
            continue;
        marks.append({db::events::event_number(event.value(QStringLiteral("ID"))), t,
                      event.value(QStringLiteral("Message2")).toString(), x_of(t)});
    }
    std::stable_sort(marks.begin(), marks.end(), [](const mark& a, const mark& b) { return a.x < b.x; });

    QList<QList<mark>> groups;
    for (const mark& m : qAsConst(marks)) {
        auto joined = std::find_if(groups.begin(), groups.end(), [&](const QList<mark>& g) {
            return std::abs(g.last().x - m.x) <= group_distance_px;
        });
        if (joined != groups.end())
            joined->append(m);
        else
            groups.append({m});
    }

    const int y = compact ? 0 : 4;
    QMap<QString, QGraphicsProxyWidget*> fresh;
    for (const QList<mark>& g : qAsConst(groups)) {
        if (g.size() == 1) {
            const mark& m = g.first();
            const QString key = QStringLiteral("e%1").arg(m.id);
            QGraphicsProxyWidget* proxy = buttons.take(key);
            if (!proxy)
                proxy = make_single_button(m.id, m.t);
            QWidget* button = proxy->widget();
            const QString tip = m.t.toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(" · ")
                + m.text.left(tool_tip_comment_chars);
            if (button->toolTip() != tip)
                button->setToolTip(tip);
            if (button->property(timestamp_key).toDateTime() != m.t)
                button->setProperty(timestamp_key, m.t);
            proxy->setPos(m.x, y);
            fresh.insert(key, proxy);
            continue;
        }
        QString key = QStringLiteral("g");
        bookmark_group_list members;
        qint64 sum = 0;
        for (const mark& m : g) {
            key += QStringLiteral("%1@%2,").arg(m.id).arg(m.t.toSecsSinceEpoch());
            members.append({m.id, m.t});
            sum += m.x;
        }
        QGraphicsProxyWidget* proxy = buttons.take(key);
        if (!proxy)
            proxy = make_group_button(members);
        proxy->setPos(int(sum / g.size()) - 12, y);
        fresh.insert(key, proxy);
    }
    for (QGraphicsProxyWidget* proxy : qAsConst(buttons))
        drop(proxy);
    buttons = fresh;
}
