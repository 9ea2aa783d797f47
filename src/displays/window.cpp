#include "displays/window.h"

#include "core/mixins/logging/writer.h"
#include "displays/manager.h"
#include "settings/structures/constants.h"
#include "widgets/VFramelessWindow.h"
#include "widgets/VFullscreenableWidget.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

namespace displays {

namespace {

const mixins::logging::writer& journal()
{
    static const mixins::logging::writer writer(logs::category::displays, QStringLiteral("window"));
    return writer;
}

QString log_word(placement how)
{
    switch (how) {
    case placement::floating_window:
        return QStringLiteral("floating window");
    case placement::maximized:
        return QStringLiteral("maximized");
    case placement::fullscreen:
        return QStringLiteral("fullscreen");
    }
    return QString();
}

} // namespace

bool supports_fullscreen(const QString& content_type)
{
    namespace kind = settings::structures::content_kind;
    return content_type == kind::view || content_type == kind::monitoring || content_type == kind::alarm_monitor;
}

namespace window {

QRect floating_rect(const QRect& geometry, const QRect& area, const QRect& current, const QRect& previous_area)
{
    QRect r;
    if (geometry.isValid()) {
        r = geometry.translated(area.topLeft());
    } else {
        const QPoint offset = previous_area.isNull() ? QPoint(0, 0) : current.topLeft() - previous_area.topLeft();
        r = QRect(area.topLeft() + offset, current.size());
    }
    r.setSize(r.size().boundedTo(area.size()));
    if (r.right() > area.right())
        r.moveRight(area.right());
    if (r.bottom() > area.bottom())
        r.moveBottom(area.bottom());
    if (r.left() < area.left())
        r.moveLeft(area.left());
    if (r.top() < area.top())
        r.moveTop(area.top());
    return r;
}

void place(QWidget* widget, const settings::structures::monitor& monitor, placement how, const QRect& geometry)
{
    if (!widget)
        return;
    const QString function = QStringLiteral("place");
    QScreen* target = manager::instance()->screen_by_index(monitor.screen_index);
    if (!target) {
        journal().warning(function,
                          QCoreApplication::translate(nullptr, "Monitor %1 is not available").arg(monitor.screen_index + 1));
        return;
    }
    QWidget* top = widget->window();
    const QScreen* previous = top->windowHandle() ? top->windowHandle()->screen() : nullptr;
    const QRect previous_area = previous ? previous->availableGeometry() : QRect();

    auto* fullscreenable = qobject_cast<VFullscreenableWidget*>(widget);
    if (fullscreenable)
        fullscreenable->set_fullscreen(false);
    if (top->isMaximized() || top->isFullScreen())
        top->showNormal();
    top->winId();
    if (QWindow* handle = top->windowHandle())
        handle->setScreen(target);

    switch (how) {
    case placement::floating_window:
        top->setGeometry(floating_rect(geometry, target->availableGeometry(), top->geometry(), previous_area));
        top->showNormal();
        break;
    case placement::maximized:
    case placement::fullscreen:
        top->setGeometry(target->availableGeometry());
        show_maximized(top);
        if (how == placement::fullscreen && fullscreenable)
            fullscreenable->set_fullscreen(true);
        break;
    }

    journal().info(function, QCoreApplication::translate(nullptr, "Window \"%1\" placed on monitor %2 (%3) as %4")
                                 .arg(top->windowTitle(), QString::number(monitor.screen_index + 1),
                                      monitor.display_name(), log_word(how)));
}

void show_maximized(QWidget* window)
{
    if (!window)
        return;
    if (auto* frameless = qobject_cast<VFramelessWindow*>(window))
        frameless->showMaximized();
    else
        window->showMaximized();
}

} // namespace window
} // namespace displays
