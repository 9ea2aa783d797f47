// The executable's three modes: the journal tool, the launcher and the application.
// The launcher runs in the executable itself; the application and the tool run in
// the application module ("velunar_application" beside the executable), which holds
// every part of the program that only they need.
#pragma once

#include "app/startup/startup_options.h"

#include <QtCore/QString>

namespace startup {

// The application module's entry point, "velunar_application_main": runs
// run_application_modes with the process's arguments.
using application_entry = int (*)(int* argc, char** argv);

// Everything main does after the crash handler: checks the command line, then runs
// the launcher here or hands the application and the tool to the application
// module. Returns the process exit code.
int run(int& argc, char** argv);

// Loads the application module and runs its entry point; 1 with the reason on
// standard error when it cannot be loaded.
int run_application_module(int& argc, char** argv);

// What the module's entry point runs: creates the application object, parses the
// command line and runs the tool or the application.
int run_application_modes(int& argc, char** argv);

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
