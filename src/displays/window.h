// Puts a top-level window on a monitor: floating at a position, maximised or full
// screen. GUI thread only.
#pragma once

#include "displays/placement.h"
#include "settings/structures/monitor.h"

#include <QtCore/QRect>

class QWidget;

namespace displays {

// Whether a content of that type may be placed full screen: "view", "monitoring"
// and "alarm_monitor".
bool supports_fullscreen(const QString& content_type);

namespace window {

// The rectangle of a floating window on an available area `area`: `geometry`
// (relative to the area's top-left corner) moved onto the area; without a valid
// geometry, `current` moved so that it keeps its offset from the corner of
// `previous_area` (none for a null one). The size is bounded to the area's, then the
// rectangle is pushed inside it: right, bottom, left, top edges in that order.
QRect floating_rect(const QRect& geometry, const QRect& area, const QRect& current, const QRect& previous_area);

// Puts the widget's top-level window on the screen of the monitor's index with the
// placement; `geometry` is a floating window's rectangle relative to the monitor's
// available area (invalid: keep the offset it has on its present monitor). A
// monitor without a screen gives a warning and leaves the window as it is; a null
// widget does nothing. Logs the outcome.
void place(QWidget* widget, const settings::structures::monitor& monitor, placement how,
           const QRect& geometry = QRect());
// VFramelessWindow::showMaximized for a frameless window, else QWidget::showMaximized.
void show_maximized(QWidget* window);

} // namespace window
} // namespace displays
