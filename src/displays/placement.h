// How a window stands on its monitor, and the text form that assignments store.
#pragma once

#include <QtCore/QString>

namespace displays {

enum class placement : int {
    floating_window = 0,
    maximized = 1,
    fullscreen = 2,
};

// "fullscreen" and "floating_window"; any other text, also an empty one, is maximized.
placement placement_from_text(const QString& text);
// "floating_window", "maximized" or "fullscreen"; a value outside the three is
// written as "maximized".
QString placement_text(placement value);

} // namespace displays
