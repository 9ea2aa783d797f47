// Where a window restored from a stored rectangle opens, on the screens as they are
// now.
#pragma once

#include <QtCore/QRect>
#include <QtCore/QSize>

namespace settings {

// The size a window restored without a usable stored size takes when its caller
// gives none.
constexpr int fallback_window_width = 800;
constexpr int fallback_window_height = 600;

// `stored` when every corner of it lies on a screen (a window across two monitors
// stays so); otherwise on the available area of the screen that holds most of it
// (else the nearest one), shrunk to that area and pushed inside it; one that met no
// screen at all keeps its size at (100, 100) where a screen holds that point, else it
// is centred on the nearest screen. An empty stored size, or numbers no desktop reaches,
// take `fallback` (when that is empty too, the fallback window size). Without
// screens: `stored` as it is.
QRect on_screen(const QRect& stored, const QSize& fallback = QSize());

} // namespace settings
