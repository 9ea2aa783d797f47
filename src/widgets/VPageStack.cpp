#include "widgets/VPageStack.h"

#include <QtWidgets/QLayout>

VPageStack::VPageStack(QWidget* parent)
    : QStackedWidget(parent)
{
    // The window's layout asks again for the new page's hints.
    connect(this, &QStackedWidget::currentChanged, this, [this] { updateGeometry(); });
}

QSize VPageStack::with_frame(const QSize& size) const
{
    const int frame = 2 * frameWidth();
    return QSize(size.width() + frame, size.height() + frame);
}

QSize VPageStack::sizeHint() const
{
    const QWidget* page = currentWidget();
    if (!page)
        return QStackedWidget::sizeHint();
    return with_frame(page->sizeHint().expandedTo(page->minimumSize()));
}

QSize VPageStack::minimumSizeHint() const
{
    const QWidget* page = currentWidget();
    if (!page)
        return QStackedWidget::minimumSizeHint();
    // As a layout counts a widget: its explicit minimum before its hint.
    QSize least = page->minimumSizeHint();
    if (page->minimumWidth() > 0)
        least.setWidth(page->minimumWidth());
    if (page->minimumHeight() > 0)
        least.setHeight(page->minimumHeight());
    return with_frame(least.expandedTo(QSize(0, 0)));
}

bool VPageStack::hasHeightForWidth() const
{
    const QWidget* page = currentWidget();
    return page ? page->hasHeightForWidth() : QStackedWidget::hasHeightForWidth();
}

int VPageStack::heightForWidth(int width) const
{
    const QWidget* page = currentWidget();
    if (!page)
        return QStackedWidget::heightForWidth(width);
    if (!page->hasHeightForWidth())
        return -1;
    const int frame = 2 * frameWidth();
    const int height = page->heightForWidth(width - frame);
    return height < 0 ? -1 : height + frame;
}
