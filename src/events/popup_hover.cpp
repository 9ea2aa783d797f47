#include "events/popup_hover.h"

#include <QtCore/QEvent>
#include <QtWidgets/QStyle>
#include <QtWidgets/QWidget>

namespace events {

popup_hover::popup_hover(QWidget* watched)
    : QObject(watched)
    , popup(watched)
{
    popup->setProperty(property, false);
    popup->installEventFilter(this);
}

bool popup_hover::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == popup) {
        if (event->type() == QEvent::Enter)
            set_hovered(true);
        else if (event->type() == QEvent::Leave || event->type() == QEvent::Hide)
            set_hovered(false);
    }
    return QObject::eventFilter(watched, event);
}

void popup_hover::set_hovered(bool hovered)
{
    if (popup->property(property).toBool() == hovered)
        return;
    popup->setProperty(property, hovered);
    // A property selector is matched when a widget is polished: the popup and every
    // widget in it again.
    QStyle* style = popup->style();
    style->unpolish(popup);
    style->polish(popup);
    for (QWidget* child : popup->findChildren<QWidget*>()) {
        child->style()->unpolish(child);
        child->style()->polish(child);
    }
    popup->update();
}

} // namespace events
