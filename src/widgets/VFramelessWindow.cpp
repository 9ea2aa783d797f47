#include "widgets/VFramelessWindow.h"

#include "settings/manager.h"
#include "settings/user_settings.h"

#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

namespace {

// The system-title-bar choice, read at the first construction; -1 until then.
int system_title_bar = -1;
QPointer<VFramelessWindow> primary_window;

bool is_edge(int code)
{
    return code >= VFramelessWindow::hit_left && code <= VFramelessWindow::hit_bottom_right;
}

Qt::Edges edges_of(int code)
{
    switch (code) {
    case VFramelessWindow::hit_left:
        return Qt::LeftEdge;
    case VFramelessWindow::hit_right:
        return Qt::RightEdge;
    case VFramelessWindow::hit_top:
        return Qt::TopEdge;
    case VFramelessWindow::hit_bottom:
        return Qt::BottomEdge;
    case VFramelessWindow::hit_top_left:
        return Qt::TopEdge | Qt::LeftEdge;
    case VFramelessWindow::hit_top_right:
        return Qt::TopEdge | Qt::RightEdge;
    case VFramelessWindow::hit_bottom_left:
        return Qt::BottomEdge | Qt::LeftEdge;
    case VFramelessWindow::hit_bottom_right:
        return Qt::BottomEdge | Qt::RightEdge;
    default:
        return {};
    }
}

Qt::CursorShape cursor_of(int code)
{
    switch (code) {
    case VFramelessWindow::hit_top_left:
    case VFramelessWindow::hit_bottom_right:
        return Qt::SizeFDiagCursor;
    case VFramelessWindow::hit_top_right:
    case VFramelessWindow::hit_bottom_left:
        return Qt::SizeBDiagCursor;
    case VFramelessWindow::hit_left:
    case VFramelessWindow::hit_right:
        return Qt::SizeHorCursor;
    default:
        return Qt::SizeVerCursor;
    }
}

} // namespace

VFramelessWindow::VFramelessWindow(QWidget* owner)
    : QMainWindow(nullptr)
{
    if (system_title_bar < 0)
        system_title_bar = settings::manager::instance()->user_settings().common.use_system_title_bar ? 1 : 0;
    if (systemTitleBar())
        return;
    owner_window = owner;
    setupFrameless();
}

VFramelessWindow::~VFramelessWindow()
{
    restoreCursor();
}

bool VFramelessWindow::systemTitleBar()
{
    return system_title_bar == 1;
}

VFramelessWindow* VFramelessWindow::mainWindow()
{
    return primary_window.data();
}

void VFramelessWindow::setupFrameless()
{
    if (!primary_window)
        primary_window = this;
    // Only the frameless hint is added: a customised set of caption hints would make
    // X11 window managers draw a native frame and caption over the window's own.
    Qt::WindowFlags flags = windowFlags() | Qt::FramelessWindowHint;
    if (owner_window)
        flags &= ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setWindowFlags(flags);
}

void VFramelessWindow::addMinMaxButtons()
{
    if (systemTitleBar())
        return;
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
}

QWidget* VFramelessWindow::owner() const
{
    return owner_window.data();
}

bool VFramelessWindow::isResizable() const
{
    return minimumWidth() < maximumWidth() || minimumHeight() < maximumHeight();
}

int VFramelessWindow::hitTest(const QPoint& point, const QSize& size, qreal ratio, int title_bar_height,
                              const QRegion& masks, Qt::WindowStates state, bool resizable)
{
    if (state & Qt::WindowFullScreen)
        return hit_client;
    if (ratio <= 0)
        ratio = 1;
    const int dx = point.x();
    const int dy = point.y();
    const int w = size.width();
    const int h = size.height();
    const int b = qRound(border_width * ratio);
    const int t = qRound(title_bar_height * ratio);
    if (!(state & Qt::WindowMaximized) && resizable) {
        if (dy < b && dx < b)
            return hit_top_left;
        if (dy < b && dx >= w - b)
            return hit_top_right;
        if (dy >= h - b) {
            if (dx < b)
                return hit_bottom_left;
            if (dx >= w - b)
                return hit_bottom_right;
        }
        if (dx < b)
            return hit_left;
        if (dx >= w - b)
            return hit_right;
        if (dy < b)
            return hit_top;
        if (dy >= h - b)
            return hit_bottom;
    }
    if (dy >= t)
        return hit_client;
    const QPoint logical(qRound(dx / ratio), qRound(dy / ratio));
    return masks.contains(logical) ? hit_client : hit_caption;
}

int VFramelessWindow::hitTest(const QPoint& position) const
{
    const qreal ratio = devicePixelRatioF();
    const QRegion masks = title_bar_mask + minimize_mask + maximize_mask + close_mask;
    return hitTest(QPoint(qRound(position.x() * ratio), qRound(position.y() * ratio)),
                   QSize(qRound(width() * ratio), qRound(height() * ratio)), ratio, title_bar_height, masks,
                   windowState(), isResizable());
}

void VFramelessWindow::setTitleBarHeight(int height)
{
    title_bar_height = height;
}

int VFramelessWindow::titleBarHeight() const
{
    return title_bar_height;
}

QRect VFramelessWindow::titleBarRect() const
{
    if (windowState() == Qt::WindowNoState)
        return QRect(1, 1, width() - 2, title_bar_height);
    return QRect(0, 0, width(), title_bar_height);
}

void VFramelessWindow::setTitleBarMask(const QRegion& mask)
{
    title_bar_mask = mask;
}

void VFramelessWindow::setMinimizeMask(const QRegion& mask)
{
    minimize_mask = mask;
}

void VFramelessWindow::setMaximizeMask(const QRegion& mask)
{
    maximize_mask = mask;
}

void VFramelessWindow::setCloseMask(const QRegion& mask)
{
    close_mask = mask;
}

QRegion VFramelessWindow::titleBarMask() const
{
    return title_bar_mask;
}

QRegion VFramelessWindow::minimizeMask() const
{
    return minimize_mask;
}

QRegion VFramelessWindow::maximizeMask() const
{
    return maximize_mask;
}

QRegion VFramelessWindow::closeMask() const
{
    return close_mask;
}

void VFramelessWindow::setFixedSize(int w, int h)
{
    QWidget::setFixedSize(w, h);
}

void VFramelessWindow::setFixedSize(const QSize& size)
{
    QWidget::setFixedSize(size);
}

void VFramelessWindow::activateWindow()
{
    QWidget::activateWindow();
    if (!systemTitleBar())
        QWidget::activateWindow();
}

void VFramelessWindow::showMaximized()
{
    if (systemTitleBar()) {
        QWidget::showMaximized();
        return;
    }
    if (!isResizable())
        return;
    QWidget::showMaximized();
    // A window manager may leave a frameless window where it was (or there may be
    // none): the maximised window covers the screen's available area all the same.
    QTimer::singleShot(0, this, [this] {
        QScreen* on = windowHandle() ? windowHandle()->screen() : nullptr;
        if (!isMaximized() || !on)
            return;
        const QRect available = on->availableGeometry();
        // Through the native window: QWidget::setGeometry would end the maximised state.
        if (geometry() != available)
            windowHandle()->setGeometry(available);
    });
}

void VFramelessWindow::showFullScreen()
{
    if (!isResizable())
        return;
    if (!isFullScreen()) {
        saved_state = windowState();
        QWidget::showFullScreen();
    }
}

void VFramelessWindow::showNormalOrMaximized()
{
    if (!(saved_state & Qt::WindowMaximized)) {
        QWidget::showNormal();
    } else if (systemTitleBar()) {
        QWidget::showMaximized();
    } else {
        showMaximized();
    }
}

QWidget* VFramelessWindow::findParentByName(QWidget* widget, const QString& name)
{
    for (QWidget* up = widget ? widget->parentWidget() : nullptr; up; up = up->parentWidget()) {
        if (up->objectName() == name)
            return up;
    }
    return nullptr;
}

VFramelessWindow* VFramelessWindow::ownerWindow(QWidget* widget)
{
    for (QWidget* up = widget; up; up = up->parentWidget()) {
        if (auto* window = qobject_cast<VFramelessWindow*>(up))
            return window;
    }
    if (auto* active = qobject_cast<VFramelessWindow*>(QApplication::activeWindow()))
        return active;
    return mainWindow();
}

QMenu* VFramelessWindow::createSystemMenu()
{
    const bool maximized = isMaximized();
    const Qt::WindowFlags flags = windowFlags();
    auto* menu = new QMenu;
    menu->setObjectName(QStringLiteral("system_menu"));
    auto add = [menu](const QString& text, int command, bool enabled) {
        QAction* action = menu->addAction(text);
        action->setData(command);
        action->setEnabled(enabled);
    };
    add(QStringLiteral("Восстановить"), command_restore, maximized);
    add(QStringLiteral("Переместить"), command_move, !maximized);
    add(QStringLiteral("Размер"), command_size, !maximized);
    add(QStringLiteral("Свернуть"), command_minimize, flags.testFlag(Qt::WindowMinimizeButtonHint));
    add(QStringLiteral("Развернуть"), command_maximize, flags.testFlag(Qt::WindowMaximizeButtonHint) && !maximized);
    menu->addSeparator();
    add(QStringLiteral("Закрыть"), command_close, true);
    return menu;
}

void VFramelessWindow::showSystemMenu(int x, int y)
{
    if (systemTitleBar())
        return;
    QMenu* menu = createSystemMenu();
    const QAction* chosen = menu->exec(QPoint(x, y));
    const int command = chosen ? chosen->data().toInt() : 0;
    delete menu;
    if (command)
        runSystemCommand(command);
}

void VFramelessWindow::runSystemCommand(int command)
{
    QTimer::singleShot(0, this, [this, command] {
        switch (command) {
        case command_restore:
            QWidget::showNormal();
            break;
        case command_move:
            startSystemMove();
            break;
        case command_size:
            startSystemResize(Qt::BottomEdge | Qt::RightEdge);
            break;
        case command_minimize:
            QWidget::showMinimized();
            break;
        case command_maximize:
            showMaximized();
            break;
        case command_close:
            close();
            break;
        default:
            break;
        }
    });
}

void VFramelessWindow::startSystemMove()
{
    if (QWindow* handle = windowHandle())
        handle->startSystemMove();
}

void VFramelessWindow::startSystemResize(Qt::Edges edges)
{
    if (QWindow* handle = windowHandle())
        handle->startSystemResize(edges);
}

bool VFramelessWindow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::WinIdChange:
    case QEvent::PlatformSurface:
        watchWindowHandle();
        break;
    default:
        break;
    }
    return QMainWindow::event(event);
}

void VFramelessWindow::watchWindowHandle()
{
    if (systemTitleBar())
        return;
    QWindow* handle = windowHandle();
    if (!handle)
        return;
    // The window manager keeps an owned window above its owner.
    QWidget* owner_top = owner_window ? owner_window->window() : nullptr;
    if (owner_top && owner_top->windowHandle() && handle->transientParent() != owner_top->windowHandle())
        handle->setTransientParent(owner_top->windowHandle());
    if (handle == watched_handle)
        return;
    if (watched_handle)
        watched_handle->removeEventFilter(this);
    watched_handle = handle;
    handle->installEventFilter(this);
}

bool VFramelessWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watched_handle && !systemTitleBar()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return handleMouse(static_cast<QMouseEvent*>(event));
        case QEvent::Leave:
            if (!caption_pressed)
                restoreCursor();
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool VFramelessWindow::handleMouse(QMouseEvent* event)
{
    const int code = hitTest(event->pos());
    switch (event->type()) {
    case QEvent::MouseMove:
        if (caption_pressed) {
            if (!(event->buttons() & Qt::LeftButton)) {
                caption_pressed = false;
                return false;
            }
            if ((event->globalPos() - caption_press_position).manhattanLength() >= QApplication::startDragDistance()) {
                caption_pressed = false;
                startSystemMove();
            }
            return true;
        }
        if (event->buttons() == Qt::NoButton) {
            if (is_edge(code))
                setEdgeCursor(code);
            else
                restoreCursor();
        }
        return false;
    case QEvent::MouseButtonPress:
        if (is_edge(code) && event->button() == Qt::LeftButton) {
            startSystemResize(edges_of(code));
            return true;
        }
        if (code == hit_caption) {
            if (event->button() == Qt::LeftButton) {
                caption_pressed = true;
                caption_press_position = event->globalPos();
            } else if (event->button() == Qt::RightButton) {
                caption_right_pressed = true;
            }
            return true;
        }
        return false;
    case QEvent::MouseButtonRelease:
        if (caption_pressed && event->button() == Qt::LeftButton) {
            caption_pressed = false;
            return true;
        }
        if (caption_right_pressed && event->button() == Qt::RightButton) {
            caption_right_pressed = false;
            if (code == hit_caption)
                showSystemMenu(event->globalPos().x(), event->globalPos().y());
            return true;
        }
        return false;
    case QEvent::MouseButtonDblClick:
        if (code != hit_caption)
            return false;
        caption_pressed = false;
        if (event->button() == Qt::LeftButton && windowFlags().testFlag(Qt::WindowMaximizeButtonHint)) {
            if (isMaximized())
                QWidget::showNormal();
            else
                showMaximized();
        }
        return true;
    default:
        return false;
    }
}

void VFramelessWindow::setEdgeCursor(int code)
{
    const QCursor cursor(cursor_of(code));
    if (override_cursor) {
        QGuiApplication::changeOverrideCursor(cursor);
    } else {
        QGuiApplication::setOverrideCursor(cursor);
        override_cursor = true;
    }
}

void VFramelessWindow::restoreCursor()
{
    if (!override_cursor)
        return;
    override_cursor = false;
    QGuiApplication::restoreOverrideCursor();
}
