#include "widgets/VFramelessCentralWidget.h"

#include "core/utils/clock.h"
#include "core/utils/widgets.h"
#include "widgets/VFramelessWindow.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace {

// The frame's border by the window's state ("borderless" while maximised). One sheet set
// while the frame is empty: a sheet set later restyles the whole window under it,
// while a property change restyles the frame alone.
const QString frame_sheet = QStringLiteral("QFrame#FramelessFrame {border: 1px solid #3f4042;}\n"
                                           "QFrame#FramelessFrame[borderless=\"true\"] {border: 0px;}");

QFrame* empty_frame(QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("FramelessFrame"));
    frame->setStyleSheet(frame_sheet);
    return frame;
}

QGridLayout* bare_grid(QWidget* on)
{
    auto* grid = new QGridLayout(on);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    return grid;
}

} // namespace

VFramelessCentralWidget::VFramelessCentralWidget(QWidget* window, utils::clock* clock)
    : QWidget(window)
    , clock(utils::clock::or_system(clock))
    , window(window)
    , content(nullptr)
    , update_timer(new QTimer(this))
    , frame_widget(empty_frame(this))
    , title_bar(new VTitleBar(window, frame_widget))
{
    setObjectName(QStringLiteral("VFramelessCentralWidget"));
    content = new QWidget(frame_widget);
    content->setObjectName(QStringLiteral("content"));
    bare_grid(content);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(frame_widget);
    auto* inner = new QVBoxLayout(frame_widget);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    inner->addWidget(title_bar);
    inner->addWidget(content);

    update_timer->setSingleShot(true);
    update_timer->setInterval(0);
    connect(update_timer, &QTimer::timeout, this, &VFramelessCentralWidget::updateDecoration);

    if (window)
        window->installEventFilter(this);
    title_bar->installEventFilter(this);

    connect(title_bar, &VTitleBar::showMinimized, this, [this] {
        if (this->window)
            this->window->showMinimized();
    });
    connect(title_bar, &VTitleBar::showNormal, this, [this] {
        if (this->window)
            this->window->showNormal();
    });
    connect(title_bar, &VTitleBar::showMaximized, this, [this] {
        if (auto* frameless = qobject_cast<VFramelessWindow*>(this->window.data()))
            frameless->showMaximized();
        else if (this->window)
            this->window->showMaximized();
    });
    connect(title_bar, &VTitleBar::closeWindow, this, [this] {
        QPointer<QWidget> inner_widget = central;
        if (this->window)
            this->window->close();
        if (inner_widget && inner_widget->testAttribute(Qt::WA_DeleteOnClose))
            inner_widget->close();
    });
    if (window)
        connect(window, &QWidget::windowTitleChanged, title_bar, &VTitleBar::setTitle);
}

void VFramelessCentralWidget::setCentralWidget(QWidget* widget)
{
    if (!content)
        return;
    central = widget;
    delete content->layout();
    bare_grid(content)->addWidget(widget);
}

QWidget* VFramelessCentralWidget::centralWidget() const
{
    return central.data();
}

QWidget* VFramelessCentralWidget::placeTitleBarWidget(slot_widget& slot, QWidget* widget, bool transparent)
{
    slot.widget = widget;
    slot.transparent = transparent;
    if (widget)
        widget->installEventFilter(this);
    update_timer->start();
    return widget;
}

QWidget* VFramelessCentralWidget::setLeftTitleBarWidget(QWidget* widget, bool transparent_for_mouse)
{
    title_bar->setLeftTitleBarWidget(widget);
    return placeTitleBarWidget(left, widget, transparent_for_mouse);
}

QWidget* VFramelessCentralWidget::setRightTitleBarWidget(QWidget* widget, bool transparent_for_mouse)
{
    title_bar->setRightTitleBarWidget(widget);
    return placeTitleBarWidget(right, widget, transparent_for_mouse);
}

QWidget* VFramelessCentralWidget::setCenterTitleBarWidget(QWidget* widget, bool transparent_for_mouse)
{
    title_bar->setCenterTitleBarWidget(widget);
    return placeTitleBarWidget(center, widget, transparent_for_mouse);
}

QWidget* VFramelessCentralWidget::centerTitleBarWidget() const
{
    return center.widget.data();
}

void VFramelessCentralWidget::setTitleBarMask(const QRegion& mask)
{
    custom_title_mask = mask;
    update_timer->start();
}

void VFramelessCentralWidget::setTitleAlignment(Qt::Alignment alignment)
{
    title_bar->setTitleAlignment(alignment);
}

Qt::Alignment VFramelessCentralWidget::titleAlignment() const
{
    return title_bar->titleAlignment();
}

void VFramelessCentralWidget::setTitleVisible(bool visible)
{
    title_visible = visible;
    title_bar->titleLabel()->setVisible(visible);
    title_bar->titleLabel()->setEnabled(visible);
    update_timer->start();
}

void VFramelessCentralWidget::setTitleBarMode(TitleBarMode mode)
{
    title_bar->setMode(mode);
    update_timer->start();
}

int VFramelessCentralWidget::titleBarHeight() const
{
    return title_bar->height();
}

void VFramelessCentralWidget::updateWindow()
{
    update_timer->start();
}

bool VFramelessCentralWidget::windowShown() const
{
    return window && window->isVisible() && !window->isMinimized();
}

void VFramelessCentralWidget::updateDecoration()
{
    if (!windowShown())
        return;
    const bool full = window->isFullScreen();
    const bool maximized = window->isMaximized() && !full;
    title_bar->setMaximized(maximized);
    title_bar->setVisible(!full);
    title_bar->setActive(window->isActiveWindow());
    title_bar->updateWindow();

    const bool flat = window->isMaximized();
    if (frame_widget->property("borderless").toBool() != flat) {
        frame_widget->setProperty("borderless", flat);
        utils::repolish(frame_widget);
        // The frame's width follows its border.
        QEvent change(QEvent::StyleChange);
        QCoreApplication::sendEvent(frame_widget, &change);
    }
    scheduleMasks(mask_delay_ms);
}

void VFramelessCentralWidget::scheduleMasks(int delay_ms)
{
    clock->single_shot(delay_ms, this, [this] { updateMasks(); });
}

QRegion VFramelessCentralWidget::widgetRegion(const slot_widget& slot, const QPoint& container_position,
                                              bool extend) const
{
    QWidget* widget = slot.widget.data();
    if (!widget || slot.transparent)
        return {};
    QRegion region;
    const QList<QWidget*> children = widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (!child->isVisible() || child->testAttribute(Qt::WA_TransparentForMouseEvents))
            continue;
        if (child->mask().isEmpty()) {
            QRect geometry = child->geometry();
            geometry.setWidth(qMin(geometry.width(), widget->width()));
            region += geometry.translated(container_position).adjusted(-1, -1, 1, 1);
        } else {
            region += child->mask().translated(child->pos() + container_position);
        }
    }
    if (extend && !region.isEmpty()) {
        const QRect bounds = region.boundingRect();
        region += QRect(QPoint(bounds.left(), container_position.y()),
                        QPoint(container_position.x() + widget->width(), container_position.y() + widget->height()));
    }
    return region;
}

void VFramelessCentralWidget::updateMasks()
{
    auto* frameless = qobject_cast<VFramelessWindow*>(window.data());
    if (!frameless || !windowShown() || frameless->isFullScreen())
        return;
    frameless->setTitleBarHeight(title_bar->height());

    // The regions are worked out in the title bar and kept in the window's coordinates.
    const QPoint offset = title_bar->mapTo(frameless, QPoint(0, 0));
    QRegion title_mask = custom_title_mask;
    title_mask += widgetRegion(left, title_bar->leftContainer()->pos(), false);
    title_mask += widgetRegion(right, title_bar->rightContainer()->pos(), true);
    title_mask += widgetRegion(center, title_bar->centerContainer()->pos(), false);
    frameless->setTitleBarMask(title_mask.translated(offset));

    const int width = title_bar->width();
    QRect close_rect = title_bar->closeButtonRect();
    QRect maximize_rect = title_bar->maximizeButtonRect();
    QRect minimize_rect = title_bar->minimizeButtonRect();
    close_rect.moveLeft(width - close_rect.width());
    maximize_rect.moveLeft(width - close_rect.width() - maximize_rect.width());
    minimize_rect.moveLeft(width - close_rect.width() - maximize_rect.width() - minimize_rect.width());
    frameless->setCloseMask(QRegion(close_rect).translated(offset));
    frameless->setMaximizeMask(QRegion(maximize_rect).translated(offset));
    frameless->setMinimizeMask(QRegion(minimize_rect).translated(offset));
}

bool VFramelessCentralWidget::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == window) {
        if (type == QEvent::Resize || type == QEvent::Show || type == QEvent::WindowActivate ||
            type == QEvent::WindowDeactivate || type == QEvent::WindowStateChange)
            update_timer->start();
    } else if (watched == title_bar) {
        if (type == QEvent::Resize || type == QEvent::Show)
            update_timer->start();
    } else if (watched == left.widget || watched == right.widget || watched == center.widget) {
        if (type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide || type == QEvent::ChildAdded ||
            type == QEvent::ChildRemoved || type == QEvent::LayoutRequest)
            scheduleMasks(0);
    }
    return QWidget::eventFilter(watched, event);
}

void VFramelessCentralWidget::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void VFramelessCentralWidget::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
}
