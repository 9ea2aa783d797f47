// The application module's one entry point (the module is built from this file and
// the program's layers; the executable finds it by name, see modes.h).
#include "app/startup/modes.h"
#include "core/utils/ffmpeg_loading.h"

extern "C" Q_DECL_EXPORT int velunar_application_main(int* argc, char** argv)
{
    // The module links neither FFmpeg nor OpenCV: its stubs load them at their first
    // call (deferred_loader.cpp), and FFmpeg's set-up waits for that.
    utils::ffmpeg_loading::load_on_first_use();
    return startup::run_application_modes(*argc, argv);
}
