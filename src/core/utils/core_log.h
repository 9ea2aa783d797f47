// Journal records of the free functions in namespace utils (and of start-up):
// category Core, the operation's own name as the record's source and function,
// folded into an identical previous record. Their log-file form reads
// "<Core/name>: text".
#pragma once

#include "core/logs/record.h"

#include <QtCore/QString>

namespace utils {

void core_log(logs::message_level level, const QString& name, const QString& text);

} // namespace utils
