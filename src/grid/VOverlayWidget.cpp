#include "grid/VOverlayWidget.h"

#include <QtGui/QPainter>

VOverlayWidget::VOverlayWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("overlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
}

namespace {

bool store(bool& field, bool value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

bool VOverlayWidget::set_spanned(bool on)
{
    return store(m_spanned, on);
}

bool VOverlayWidget::set_merge_selected(bool on)
{
    return store(m_merge_selected, on);
}

bool VOverlayWidget::set_current(bool on)
{
    return store(m_current, on);
}

bool VOverlayWidget::set_fault(bool on)
{
    return store(m_fault, on);
}

void VOverlayWidget::set_corners(const QPoint& first, const QPoint& second)
{
    first_corner = first;
    second_corner = second;
}

void VOverlayWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (first_corner.x() > 0 && first_corner.y() > 0) {
        painter.setPen(Qt::red);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(first_corner, second_corner));
    }
    if (m_merge_selected)
        painter.fillRect(rect(), m_spanned ? QColor(255, 165, 0, 127) : QColor(7, 149, 223, 127));
    QColor border;
    if (m_current)
        border = QColor(QLatin1String(current_colour));
    else if (m_fault)
        border = QColor(QLatin1String(fault_colour));
    if (!border.isValid())
        return;
    const int w = width();
    const int h = height();
    painter.fillRect(0, 0, w, border_px, border);
    painter.fillRect(0, h - border_px, w, border_px, border);
    painter.fillRect(0, 0, border_px, h, border);
    painter.fillRect(w - border_px, 0, border_px, h, border);
}
