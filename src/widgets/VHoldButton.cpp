#include "widgets/VHoldButton.h"

#include "core/utils/clock.h"

#include <QtGui/QMouseEvent>

VHoldButton::VHoldButton(QWidget* parent, utils::clock* clock)
    : QPushButton(parent)
    , clock(utils::clock::or_system(clock))
{
}

void VHoldButton::setMinHoldTime(quint32 ms)
{
    min_hold_ms = ms;
}

void VHoldButton::mousePressEvent(QMouseEvent* event)
{
    Q_UNUSED(event)
    press_time = clock->now();
    emit pressed(true);
}

void VHoldButton::mouseReleaseEvent(QMouseEvent* event)
{
    Q_UNUSED(event)
    const qint64 held = press_time.isValid() ? press_time.msecsTo(clock->now()) : qint64(min_hold_ms);
    if (min_hold_ms > 0 && held < qint64(min_hold_ms)) {
        clock->single_shot(int(qint64(min_hold_ms) - held), this, [this] { emit pressed(false); });
        return;
    }
    emit pressed(false);
}
