#include "widgets/VFittingScrollArea.h"

#include <QtCore/QEvent>

VFittingScrollArea::VFittingScrollArea(QWidget* content, QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidget(content);
    content->installEventFilter(this);
}

QSize VFittingScrollArea::sizeHint() const
{
    const QWidget* content = widget();
    if (!content)
        return QScrollArea::sizeHint();
    const int frame = 2 * frameWidth();
    const QSize inner = content->sizeHint().expandedTo(content->minimumSizeHint()).expandedTo(content->minimumSize());
    return QSize(inner.width() + frame, inner.height() + frame);
}

bool VFittingScrollArea::eventFilter(QObject* watched, QEvent* event)
{
    // The content's new hints reach the layout around the area.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}
