#include "widgets/PopupFrame.h"

PopupFrame::PopupFrame(bool popup, QWidget* parent)
    : QWidget(parent, (popup ? Qt::Popup : Qt::Tool) | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void PopupFrame::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    emit wasHidden();
}
