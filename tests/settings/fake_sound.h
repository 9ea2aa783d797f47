// Counts the alarm sounds the code under test asks for, in place of playing them
// (reset() installs the recorder as the desktop's sound player).
#pragma once

#include <QtCore/QStringList>

namespace fake_sound {

// Calls of utils::play_alarm_sound() without a path.
extern int builtin_calls;
// Paths given to utils::play_alarm_sound(path), in call order.
extern QStringList played_paths;

void reset();

} // namespace fake_sound
