// Widget cosmetics: resource style sheets, re-polishing, tinted icons, shaking.
#pragma once

#include <QtCore/QString>

#include <functional>

class QColor;
class QIcon;
class QSize;
class QWidget;

namespace utils {

// UTF-8 text of the resource ":/css/<name>.css" (empty when there is none),
// after the text of the "global" sheet when with_global is set. Not preprocessed.
QString load_stylesheet(const QString& name, bool with_global);
// Unpolishes and polishes the widget again, so that rules on changed dynamic
// properties take effect. Nothing for a null widget.
void repolish(QWidget* widget);
// The icon's normal pixmap at `size` with every painted pixel in `color`
// (transparency kept).
QIcon tint_icon(const QIcon& icon, const QColor& color, const QSize& size);
// The icon itself while enabled and tinted while disabled, both at 24 x 24.
QIcon tinted_disabled_icon(const QIcon& icon, const QColor& color, const QSize& size);
// Shakes a window sideways: six moves of 10 px, 40 ms apart, ending where it
// started. Blocks the calling thread for about 240 ms. Nothing for a null widget.
void shake(QWidget* widget);
// The same with another pause between the moves (tests).
void shake(QWidget* widget, const std::function<void(int ms)>& pause);

} // namespace utils
