// Journal records of the readers of the saved view tree.
#pragma once

#include "core/logs/record.h"

namespace common {

// Category Core, source "Settings", merged with an equal previous record.
void log_view_tree(logs::message_level level, const QString& function, const QString& text);

} // namespace common
