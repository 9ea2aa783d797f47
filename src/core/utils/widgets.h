// Widget cosmetics: resource style sheets, re-polishing, tinted icons, shaking,
// combo boxes of names that never grow with their entries.
#pragma once

#include <QtCore/QString>

#include <functional>

class QColor;
class QComboBox;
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

// The characters a combo box of names shows before it elides.
constexpr int combo_name_characters = 16;

// The box no longer widens with its longest entry: it asks for room for `characters`
// characters, elides longer entries, and its tool tip is the whole current entry.
// For boxes of names that come from servers or devices. Nothing for a null box.
void elide_combo_entries(QComboBox* box, int characters = combo_name_characters);

} // namespace utils
