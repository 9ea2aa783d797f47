// The executable's three modes: the journal tool, the launcher and the application.
#pragma once

#include "app/startup/startup_options.h"

#include <QtCore/QString>

namespace startup {

// Everything main does after the crash handler: creates the application object, parses
// the command line and runs the chosen mode. Returns the process exit code.
int run(int& argc, char** argv);

// The modes, each with the application object created. Return the exit code.
int run_tool(const startup_options& options);
int run_launcher(int argc, char** argv);
int run_application(const startup_options& options);

// The window icon's file: the "--window_icon" file when it exists, else "app.ico"
// beside the executable when it exists, else the built-in icon.
QString window_icon_file(const QString& window_icon);

// The branch as the launch record names it: builds of "develop" show "main".
QString shown_branch(const QString& branch);

// The C locale of all categories is Russian where the system has it, numbers aside
// (FFmpeg and printf keep reading and writing "1.5"); the locale codec is UTF-8.
void set_c_locale();

} // namespace startup
