#include "displays/placement.h"

namespace displays {

namespace {

const QString floating_text = QStringLiteral("floating_window");
const QString maximized_text = QStringLiteral("maximized");
const QString fullscreen_text = QStringLiteral("fullscreen");

} // namespace

placement placement_from_text(const QString& text)
{
    if (text == fullscreen_text)
        return placement::fullscreen;
    if (text == floating_text)
        return placement::floating_window;
    return placement::maximized;
}

QString placement_text(placement value)
{
    switch (value) {
    case placement::floating_window:
        return floating_text;
    case placement::fullscreen:
        return fullscreen_text;
    case placement::maximized:
        break;
    }
    return maximized_text;
}

} // namespace displays
