#include "debug/VJournalTextLinesWidget.h"

#include "debug/VJournalTextWidget.h"

namespace debug {

VJournalTextLinesWidget::VJournalTextLinesWidget(VJournalTextWidget* text_view)
    : QWidget(text_view)
    , view(text_view)
{
}

QSize VJournalTextLinesWidget::sizeHint() const
{
    return QSize(view->lines_width(), 0);
}

void VJournalTextLinesWidget::paintEvent(QPaintEvent* event)
{
    view->paint_lines(event);
}

} // namespace debug
