#include "widgets/VElidedButton.h"

#include <QtWidgets/QStyleOptionToolButton>
#include <QtWidgets/QStylePainter>

VElidedButton::VElidedButton(QWidget* parent)
    : QToolButton(parent)
{
    setMinimumWidth(80);
}

QString VElidedButton::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, width() - elide_margin);
}

void VElidedButton::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.text = option.fontMetrics.elidedText(text(), Qt::ElideRight, width() - elide_margin);
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

QSize VElidedButton::sizeHint() const
{
    QSize hint = QToolButton::sizeHint();
    const int wanted = fontMetrics().horizontalAdvance(text()) + hint_margin;
    if (wanted > hint.width())
        hint.setWidth(wanted);
    return hint;
}
