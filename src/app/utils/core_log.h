// Journal records of the free functions in namespace utils: category Core,
// the function's own name, folded into an identical previous record.
#pragma once

#include "app/logs/record.h"

#include <QtCore/QString>

namespace utils {

void core_log(logs::message_level level, const QString& function, const QString& text);

} // namespace utils
