#include "widgets/VTopFloatingPanel.h"

#include "core/utils/widgets.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QPropertyAnimation>
#include <QtGui/QPainter>
#include <QtWidgets/QStyleOption>

VTopFloatingPanel::VTopFloatingPanel(QWidget* parent)
    : QWidget(parent)
    , slide(new QPropertyAnimation(this, "pos", this))
{
    setProperty("floating", false);
    slide->setDuration(slide_duration_ms);
    slide->setEasingCurve(QEasingCurve::OutQuart);
    slide->setStartValue(QPoint(0, 0));
    connect(slide, &QPropertyAnimation::stateChanged, this,
            [this](QAbstractAnimation::State state, QAbstractAnimation::State) {
                if (state != QAbstractAnimation::Stopped)
                    return;
                move(home);
                hide();
            });
}

void VTopFloatingPanel::showPanel()
{
    if (slide->state() == QAbstractAnimation::Running)
        slide->stop();
    show();
}

void VTopFloatingPanel::slideOut()
{
    slide->setEndValue(QPoint(home.x(), home.y() - height()));
    slide->start();
}

bool VTopFloatingPanel::isFloating() const
{
    return floating;
}

void VTopFloatingPanel::setFloating(bool value)
{
    floating = value;
    setProperty("floating", value);
    utils::repolish(this);
}

void VTopFloatingPanel::setPanelGeometry(const QRect& rect)
{
    home = rect.topLeft();
    setGeometry(rect);
}

void VTopFloatingPanel::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
