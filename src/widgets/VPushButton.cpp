#include "widgets/VPushButton.h"

#include <QtGui/QMouseEvent>

void VPushButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const Qt::KeyboardModifiers mods = event->modifiers();
        if ((mods & Qt::ControlModifier) && (mods & Qt::AltModifier)) {
            event->accept();
            emit ctrl_alt_clicked();
            return;
        }
        if (mods & Qt::ControlModifier) {
            event->accept();
            emit ctrl_clicked();
            return;
        }
    }
    QPushButton::mousePressEvent(event);
}
