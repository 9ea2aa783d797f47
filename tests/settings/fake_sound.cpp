#include "fake_sound.h"

#include "core/utils/constants.h"
#include "core/utils/desktop.h"

namespace fake_sound {

int builtin_calls = 0;
QStringList played_paths;

void reset()
{
    builtin_calls = 0;
    played_paths.clear();
    utils::desktop_calls calls = utils::default_desktop_calls();
    calls.play_sound = [](const QString& path) {
        if (path == utils::alarm_sound_path)
            ++builtin_calls;
        else
            played_paths << path;
    };
    utils::set_desktop_calls(calls);
}

} // namespace fake_sound
