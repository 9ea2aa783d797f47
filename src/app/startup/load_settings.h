// Settings loading at start-up: the manager loads the three files and asks the
// user through these dialogs before it upgrades, imports or gives up.
#pragma once

#include <QtCore/QString>

#include <tuple>

namespace settings {
class manager;
}

namespace startup {

// Loads the program's settings (settings::manager::instance()). False: start-up
// must end (with 0). A file of a newer format found while reading stops the
// loading but not the start-up (true).
bool load_settings();
// The same with another manager (tests).
bool load_settings(settings::manager& manager);

// Before the manager upgrades the user file at user_file from one format version
// to another (0 to 3: the import of an older client's settings): older asks with
// the upgrade window, newer says so and refuses, equal goes on silently. Answers
// (go on, delete the legacy data).
std::tuple<bool, bool> confirm_upgrade(unsigned from, unsigned to, const QString& user_file);
// Tells that the backup copy at backup_path could not be made.
void backup_failed(const QString& backup_path);
// Asks whether to go on after the upgrade from the version failed: true for Yes.
bool upgrade_failed(unsigned from);

} // namespace startup
