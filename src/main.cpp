#include "core/crash/crash_handler.h"
#include "app/startup/modes.h"

int main(int argc, char* argv[])
{
    // Before anything else, so that a crash anywhere leaves a report.
    crash::install_handler();
    return startup::run(argc, argv);
}
