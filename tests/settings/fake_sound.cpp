// Test stand-ins for the alarm sound functions: they record the calls.
#include "fake_sound.h"

#include "app/utils/sound.h"

namespace fake_sound {

int builtin_calls = 0;
QStringList played_paths;

void reset()
{
    builtin_calls = 0;
    played_paths.clear();
}

} // namespace fake_sound

namespace utils {

void play_alarm_sound()
{
    ++fake_sound::builtin_calls;
}

void play_alarm_sound(const QString& path)
{
    fake_sound::played_paths << path;
}

} // namespace utils
