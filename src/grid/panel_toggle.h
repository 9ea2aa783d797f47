// The pad behind a checkable cell button (PTZ, digital zoom): shown in place of the
// button row through the bar's placer when the button is embedded, otherwise in a
// popup centred above the button.
#pragma once

#include <functional>

class QBoxLayout;
class QPushButton;
class QWidget;

namespace panel_toggle {

// The bar's placer: (pad, shown, called before the change).
using placer_fn = std::function<void(QWidget* panel, bool shown, bool before)>;

// Moves the pad into its popup's layout, or out of it when embedded (the bar then
// shows it); an embedded pad starts hidden.
void embed(QWidget* panel, QWidget* popup, QBoxLayout* popup_layout, bool embedded);
// Shows or hides the pad as the button's checked state says.
void follow_button(QPushButton* button, QWidget* panel, QWidget* popup, QWidget* container, const placer_fn& placer,
                   int popup_gap);
// The pad's own close button: unchecks the button and hides the pad.
void close(QPushButton* button, QWidget* panel, QWidget* popup, QWidget* container, const placer_fn& placer);

} // namespace panel_toggle
