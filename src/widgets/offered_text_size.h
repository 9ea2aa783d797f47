// The size of the text another program offers on the clipboard, asked of the window
// system before any of the text is handed over.
#pragma once

#include <QtCore/QByteArray>

namespace widgets {

// Not told: the system does not tell sizes, or nobody offers text.
constexpr qint64 offered_size_unknown = -1;
// The owner did not answer in time: the system would not hand its text over either.
constexpr qint64 offered_size_late = -2;

// The bytes of the UTF-8 text the clipboard's owner offers, as its first answer
// states them (for a large text the announced total, before any of it is sent), on
// the X display named (empty: $DISPLAY), through a connection of its own; any
// thread. Waits at most timeout_ms for the owner (offered_size_late after it).
// Elsewhere than on X, offered_size_unknown.
qint64 offered_text_bytes(const QByteArray& display, int timeout_ms);

} // namespace widgets
