#include "widgets/floating_window.h"

#include "settings/structures/floating_window.h"

#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

namespace mixins {

floating_window::~floating_window() = default;

void floating_window::set_close_callback(callback function)
{
    close_callback = std::move(function);
}

void floating_window::set_ident(int window_kind, const QString& window_ident)
{
    kind = window_kind;
    ident = window_ident;
}

void floating_window::reset_ident()
{
    ident.clear();
    kind = 0;
}

void floating_window::restore_geometry(QWidget* window, const ::settings::structures::floating_window& record)
{
    if (!window)
        return;
    window->setGeometry(record.geometry.visible_rect());
    if (record.geometry.maximized)
        QTimer::singleShot(0, window, [window] { window->showMaximized(); });
}

::settings::structures::floating_window floating_window::to_settings(const QWidget* window, bool fullscreen) const
{
    ::settings::geometry geometry;
    geometry.fullscreen = fullscreen;
    if (window) {
        geometry.rect = window->geometry();
        geometry.maximized = window->windowState().testFlag(Qt::WindowMaximized);
    }
    return ::settings::structures::floating_window(kind, ident, geometry);
}

void floating_window::close_window()
{
    if (auto* widget = dynamic_cast<QWidget*>(this))
        widget->window()->close();
}

void floating_window::notify_closed()
{
    // A copy: the callback may replace itself or release this window.
    const callback function = close_callback;
    if (function)
        function();
}

} // namespace mixins
