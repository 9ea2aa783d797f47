// The executable's command line.
#pragma once

#include "app/startup/startup_options.h"

class QCoreApplication;

namespace utils {

// Declares the options, lets the parser process the application's arguments and
// copies the results. An unknown option or a missing value makes the parser report
// the error and end the process with 1. There is no help or version option.
startup_options command_line(QCoreApplication& app);

} // namespace utils
