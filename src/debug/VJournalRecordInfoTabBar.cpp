#include "debug/VJournalRecordInfoTabBar.h"

#include <QtGui/QPainter>

namespace debug {

const QColor VJournalRecordInfoTabBar::mark_color(0xff, 0xd7, 0x00);

VJournalRecordInfoTabBar::VJournalRecordInfoTabBar(QWidget* parent)
    : QTabBar(parent)
{
}

void VJournalRecordInfoTabBar::set_marked(int index, bool marked)
{
    if (marked_tabs.contains(index) == marked)
        return;
    if (marked)
        marked_tabs.insert(index);
    else
        marked_tabs.remove(index);
    update();
}

void VJournalRecordInfoTabBar::paintEvent(QPaintEvent* event)
{
    QTabBar::paintEvent(event);
    if (marked_tabs.isEmpty())
        return;
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(mark_color);
    for (const int index : marked_tabs) {
        if (index < 0 || index >= count())
            continue;
        const QRect tab = tabRect(index);
        painter.drawRect(tab.left(), tab.bottom() - mark_height, tab.width(), mark_height);
    }
}

} // namespace debug
