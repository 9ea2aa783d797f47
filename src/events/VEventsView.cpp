#include "events/VEventsView.h"

#include <QtGui/QMovie>
#include <QtGui/QPainter>
#include <QtWidgets/QHeaderView>

namespace {
const int column_widths[] = {180, 350, 200, 350};
}

VEventsView::VEventsView(QWidget* parent)
    : QTableView(parent)
    , spinner(new QMovie(QStringLiteral(":animations/spinner.webp"), QByteArray(), this))
{
    connect(spinner, &QMovie::frameChanged, this, &VEventsView::spinner_frame_changed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(row_height);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void VEventsView::set_loading(bool on)
{
    loading = on;
    if (on)
        spinner->start();
    else
        spinner->stop();
    viewport()->update();
}

void VEventsView::spinner_frame_changed()
{
    viewport()->repaint();
}

void VEventsView::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    if (!loading)
        return;
    QPainter painter(viewport());
    // The view's own rectangle in the viewport's coordinates: the whole rows area.
    const QRect area(viewport()->mapFrom(this, QPoint(0, 0)), size());
    painter.fillRect(area, QColor(0, 0, 0, overlay_alpha));
    const QPixmap frame = spinner->currentPixmap();
    if (!frame.isNull())
        painter.drawPixmap(area.center() - frame.rect().center(), frame);
}

void VEventsView::showEvent(QShowEvent* event)
{
    QTableView::showEvent(event);
    for (int column = 0; column < 4; ++column)
        setColumnWidth(column, column_widths[column]);
}
