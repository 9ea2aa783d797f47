#include "core/utils/core_log.h"

#include "core/logs/journal.h"

namespace utils {

void core_log(logs::message_level level, const QString& name, const QString& text)
{
    logs::journal::instance()->add(level, logs::category::core, name, name, text, logs::flag::merge);
}

} // namespace utils
