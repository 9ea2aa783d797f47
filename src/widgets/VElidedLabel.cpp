#include "widgets/VElidedLabel.h"
#include "core/utils/markup.h"

VElidedLabel::VElidedLabel(QWidget* parent)
    : QLabel(parent)
{
    // What it shows is elided as plain text: names and texts of servers, never markup.
    setTextFormat(Qt::PlainText);
}

void VElidedLabel::setText(const QString& text)
{
    full_text = text;
    elide();
    setToolTip(utils::plain_tooltip(full_text));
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
