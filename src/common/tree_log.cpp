#include "common/tree_log.h"

#include "core/logs/journal.h"

namespace common {

void log_view_tree(logs::message_level level, const QString& function, const QString& text)
{
    logs::journal::instance()->add(level, logs::category::core, QStringLiteral("Settings"), function, text,
                                   logs::flag::merge);
}

} // namespace common
