// VTimelineFlow: the pointer and the wheel (drag, click, the time under the pointer, zoom).
#include "archive/VTimelineFlow.h"

#include "archive/VTimelineController.h"

#include <QtCore/QDebug>
#include <QtCore/QLocale>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QGraphicsProxyWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QToolTip>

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
