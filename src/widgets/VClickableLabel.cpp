#include "widgets/VClickableLabel.h"

#include <QtGui/QMouseEvent>

void VClickableLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress)
        emit clicked();
    QLabel::mousePressEvent(event);
}
