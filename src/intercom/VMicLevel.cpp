#include "intercom/VMicLevel.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

#include <cmath>
#include <limits>

VMicLevel::VMicLevel(QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
}

void VMicLevel::setLevel(double level)
{
    current = level;
    update();
}

void VMicLevel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect v = painter.viewport();
    painter.setPen(Qt::white);
    painter.drawRect(v.left(), v.top(), v.right(), v.bottom());
    if (current == 0 || !std::isfinite(current))
        return;
    QLinearGradient gradient(v.topLeft(), v.bottomRight());
    gradient.setColorAt(0, Qt::green);
    gradient.setColorAt(1, Qt::red);
    // Clamped before the conversion, so that a huge level cannot overflow it.
    const double width = std::trunc((v.right() - v.left() - 2) * current);
    const double limit = std::numeric_limits<int>::max() / 2;
    const int bar = static_cast<int>(std::max(-limit, std::min(limit, width)));
    painter.fillRect(QRect(v.left(), v.top() + 1, bar, v.height() - 2), gradient);
}
