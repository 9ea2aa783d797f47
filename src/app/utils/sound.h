// The alarm sound: the built-in one, or the sound file at path, played once without waiting.
#pragma once

class QString;

namespace utils {
void play_alarm_sound();
void play_alarm_sound(const QString& path);
} // namespace utils
