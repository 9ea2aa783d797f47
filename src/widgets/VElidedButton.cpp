#include "widgets/VElidedButton.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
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

bool VElidedButton::look::operator==(const look& o) const
{
    return text == o.text && state == o.state && features == o.features && size == o.size && icon == o.icon
           && palette == o.palette && font == o.font && button_style == o.button_style && arrow == o.arrow
           && icon_size == o.icon_size && direction == o.direction && sub_controls == o.sub_controls
           && active_sub_controls == o.active_sub_controls && style == o.style && ratio == o.ratio;
}

void VElidedButton::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // Shaping the text for the elision is the dearest part of a paint.
    if (elided_width != width() || elided_from != text() || elided_font != option.font) {
        elided = option.fontMetrics.elidedText(text(), Qt::ElideRight, width() - elide_margin);
        elided_from = text();
        elided_width = width();
        elided_font = option.font;
    }
    option.text = elided;
    look now;
    now.text = option.text;
    now.state = int(option.state);
    now.features = int(option.features);
    now.size = option.rect.size();
    now.icon = option.icon.cacheKey();
    now.palette = option.palette.cacheKey();
    now.font = option.font;
    now.button_style = int(option.toolButtonStyle);
    now.arrow = int(option.arrowType);
    now.icon_size = option.iconSize;
    now.direction = int(option.direction);
    now.sub_controls = int(option.subControls);
    now.active_sub_controls = int(option.activeSubControls);
    now.style = style();
    now.ratio = devicePixelRatioF();
    if (drawn.isNull() || !(now == drawn_look)) {
        drawn = QPixmap((QSizeF(size()) * now.ratio).toSize());
        drawn.setDevicePixelRatio(now.ratio);
        drawn.fill(Qt::transparent);
        QStylePainter into(&drawn, this);
        into.drawComplexControl(QStyle::CC_ToolButton, option);
        into.end();
        drawn_look = now;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, drawn);
}

void VElidedButton::changeEvent(QEvent* event)
{
    // A new style or style sheet may draw differently for the same option.
    if (event->type() == QEvent::StyleChange)
        drawn = QPixmap();
    QToolButton::changeEvent(event);
}

bool VElidedButton::event(QEvent* event)
{
    // So may a style sheet rule that selects on a property of the button.
    if (event->type() == QEvent::DynamicPropertyChange)
        drawn = QPixmap();
    return QToolButton::event(event);
}

QSize VElidedButton::sizeHint() const
{
    QSize hint = QToolButton::sizeHint();
    const int wanted = fontMetrics().horizontalAdvance(text()) + hint_margin;
    if (wanted > hint.width())
        hint.setWidth(wanted);
    return hint;
}
