#include "widgets/VElidedLabel.h"

VElidedLabel::VElidedLabel(QWidget* parent)
    : QLabel(parent)
{
}

void VElidedLabel::setText(const QString& text)
{
    full_text = text;
    elide();
    setToolTip(full_text);
}

void VElidedLabel::elide()
{
    QLabel::setText(fontMetrics().elidedText(full_text, Qt::ElideRight, width() - elide_margin));
}

void VElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}
