#include "grid/VGridWebPage.h"

#include <QtGui/QPainter>

VGridWebPage::VGridWebPage(int type, int log_category, QWidget* parent)
    : VGridWidget(type, log_category, parent)
{
}

void VGridWebPage::load(const QString& url_, const QString& post_data)
{
    url = url_;
    post = post_data;
}

void VGridWebPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x1d, 0x1f, 0x21));
}
