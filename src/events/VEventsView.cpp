#include "events/VEventsView.h"

#include <QtGui/QMovie>
#include <QtGui/QPainter>
#include <QtWidgets/QHeaderView>

#include <algorithm>

namespace {
constexpr int column_count = 6;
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
    fit_columns();
}

void VEventsView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    fit_columns();
}

void VEventsView::fit_columns()
{
    QHeaderView* header = horizontalHeader();
    if (header->count() != column_count)
        return;
    // The last column holds the bookmark button: the description stretches instead.
    if (header->stretchLastSection())
        header->setStretchLastSection(false);
    const QHeaderView::ResizeMode modes[column_count] = {QHeaderView::Interactive, QHeaderView::Interactive,
                                                         QHeaderView::Fixed,       QHeaderView::Interactive,
                                                         QHeaderView::Stretch,     QHeaderView::Fixed};
    for (int column = 0; column < column_count; ++column) {
        if (header->sectionResizeMode(column) != modes[column])
            header->setSectionResizeMode(column, modes[column]);
    }
    const int time = std::max(header->sectionSizeHint(0),
                              fontMetrics().horizontalAdvance(QStringLiteral("0000.00.00, 00:00:00")) + time_padding);
    header->resizeSection(0, time);
    header->resizeSection(2, narrow_column);
    header->resizeSection(5, narrow_column);
    const int rest = viewport()->width() - time - 2 * narrow_column;
    // The shown rows only: a table of a million rows is measured as fast as one of ten.
    const auto need = [&](int column) {
        const int wanted = std::max(header->sectionSizeHint(column), sizeHintForColumn(column));
        return std::max(int(rest * name_share), std::min(wanted, int(rest * max_name_share)));
    };
    int camera = need(1);
    int type = need(3);
    // What the shares add over a name's own need gives way first to the
    // description's text.
    const int description = std::max(int(least_description), sizeHintForColumn(4));
    const int over = camera + type + description - rest;
    if (over > 0) {
        const auto share_part = [&](int column, int width) {
            const int wanted = std::max(header->sectionSizeHint(column), sizeHintForColumn(column));
            return std::max(0, width - std::min(wanted, int(rest * max_name_share)));
        };
        const int camera_part = share_part(1, camera);
        const int type_part = share_part(3, type);
        if (camera_part + type_part > 0) {
            const double cut = std::min(1.0, double(over) / (camera_part + type_part));
            camera -= int(camera_part * cut + 0.5);
            type -= int(type_part * cut + 0.5);
        }
    }
    const int room = rest - least_description;
    if (camera + type > room && camera + type > 0) {
        // A narrow table: both yield in proportion, the description keeps its start.
        const double factor = std::max(0.0, double(room) / (camera + type));
        camera = int(camera * factor);
        type = int(type * factor);
    }
    header->resizeSection(1, std::max(header->minimumSectionSize(), camera));
    header->resizeSection(3, std::max(header->minimumSectionSize(), type));
}
