// What the settings loading asks of the start-up code: consent to upgrade or import,
// and what to do when an upgrade cannot be made. Any of them may be empty.
#pragma once

#include <QtCore/QString>

#include <functional>
#include <tuple>

namespace settings {

struct load_callbacks {
    // Takes the version found in the user file (0 for the import of legacy settings)
    // and the version this program writes; answers whether to go on, and whether to
    // clear the legacy settings store afterwards (the import only).
    std::function<std::tuple<bool, bool>(unsigned from, unsigned to)> confirm_upgrade;
    // Told the path of the backup copy that could not be made; loading then stops.
    std::function<void(const QString& backup_path)> backup_failed;
    // Told the version whose upgrade failed; true goes on loading in spite of it.
    std::function<bool(unsigned from)> upgrade_failed;
};

} // namespace settings
