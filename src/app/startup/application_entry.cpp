// The application module's one entry point (the module is built from this file and
// the program's layers; the executable finds it by name, see modes.h).
#include "app/startup/modes.h"

extern "C" Q_DECL_EXPORT int velunar_application_main(int* argc, char** argv)
{
    return startup::run_application_modes(*argc, argv);
}
