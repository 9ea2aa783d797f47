#include "widgets/VElidedButton.h"

#include "core/utils/markup.h"

#include <QtCore/QEvent>
#include <QtGui/QHelpEvent>
#include <QtCore/QMetaObject>
#include <QtGui/QPainter>
#include <QtWidgets/QStyleOptionToolButton>
#include <QtWidgets/QStylePainter>
#include <QtWidgets/QToolTip>

#include <algorithm>

VElidedButton::VElidedButton(QWidget* parent)
    : QToolButton(parent)
{
    setMinimumWidth(80);
}

QString VElidedButton::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, width() - elide_margin);
}

int VElidedButton::least_width() const
{
    const QString whole = text();
    const QString least = whole.size() <= least_chars ? whole : whole.left(least_chars) + QChar(0x2026);
    // One pixel over the text's advance: the eliding compares unrounded widths.
    return std::min(sizeHint().width(), elide_margin + fontMetrics().horizontalAdvance(least) + 1);
}

bool VElidedButton::look::operator==(const look& o) const
{
    return text == o.text && state == o.state && features == o.features && size == o.size && icon == o.icon
           && palette == o.palette && font == o.font && button_style == o.button_style && arrow == o.arrow
           && icon_size == o.icon_size && direction == o.direction && sub_controls == o.sub_controls
           && active_sub_controls == o.active_sub_controls && style == o.style && ratio == o.ratio;
}

VElidedButton::look VElidedButton::look_of(const QStyleOptionToolButton& option) const
{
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
    return now;
}

void VElidedButton::make_option(QStyleOptionToolButton* option)
{
    initStyleOption(option);
    // Shaping the text for the elision is a dear part of a paint.
    if (elided_width != width() || elided_from != text() || elided_font != option->font) {
        elided = option->fontMetrics.elidedText(text(), Qt::ElideRight, width() - elide_margin);
        elided_from = text();
        elided_width = width();
        elided_font = option->font;
    }
    option->text = elided;
}

void VElidedButton::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QStyleOptionToolButton option;
    make_option(&option);
    if (!making_picture && !drawn.isNull() && look_of(option) == drawn_look) {
        QPainter painter(this);
        painter.drawPixmap(0, 0, drawn);
        return;
    }
    QStylePainter painter(this);
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
    if (making_picture || picture_pending)
        return;
    // The picture is made outside the paint event, by rendering the button, so that
    // it is drawn exactly as on screen (a style sheet draws with the painter the
    // button gives it).
    picture_pending = true;
    QMetaObject::invokeMethod(this, [this] { make_picture(); }, Qt::QueuedConnection);
}

void VElidedButton::make_picture()
{
    picture_pending = false;
    if (!isVisible() || width() <= 0 || height() <= 0)
        return;
    QStyleOptionToolButton option;
    make_option(&option);
    const look now = look_of(option);
    QPixmap picture((QSizeF(size()) * now.ratio).toSize());
    picture.setDevicePixelRatio(now.ratio);
    picture.fill(Qt::transparent);
    making_picture = true;
    render(&picture, QPoint(), QRegion(), QWidget::RenderFlags());
    making_picture = false;
    drawn = picture;
    drawn_look = now;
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
    if (event->type() == QEvent::ToolTip && shownText() != text()) {
        const QString whole = text().trimmed();
        const QString own = toolTip();
        const QString tip = own.contains(utils::plain_tooltip(whole)) ? own
                            : own.isEmpty()                          ? utils::plain_tooltip(whole)
                                                                     : utils::plain_tooltip(whole + QLatin1Char('\n') + own);
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, this);
        return true;
    }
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
