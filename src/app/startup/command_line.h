// The executable's command line.
#pragma once

#include "app/startup/startup_options.h"

#include <QtCore/QStringList>

class QCoreApplication;

namespace utils {

// Declares the options, lets the parser process the application's arguments and
// copies the results. An unknown option or a missing value makes the parser report
// the error and end the process with 1. There is no help or version option.
startup_options command_line(QCoreApplication& app);

// Checks the raw arguments (argv, the program first) before the application object
// exists, Qt's own options ("-platform", "-style" and the like) left out: the parser's
// error text, empty when they are fine. So a bad option is reported even where no
// display can be opened.
QString command_line_error(const QStringList& arguments);

// The options of raw arguments that command_line_error accepts, read the same way,
// before the application object exists: tells which mode runs.
startup_options command_line_options(const QStringList& arguments);

} // namespace utils
