#include "settings/structures/monitor_target.h"

#include "settings/structures/constants.h"
#include "settings/structures/monitor.h"

namespace settings::structures {

monitor_target::monitor_target()
    : by(target_kind::system_name)
{
}

monitor_target::monitor_target(QString target_by, QString target_value, QString target_label)
    : by(std::move(target_by))
    , value(std::move(target_value))
    , label(std::move(target_label))
{
}

bool monitor_target::operator==(const monitor_target& other) const
{
    return by == other.by && value == other.value;
}

bool monitor_target::matches(const monitor& m) const
{
    if (value.isEmpty())
        return false;
    if (by == target_kind::hardware_id)
        return value == m.hardware_id;
    return value == m.system_name;
}

} // namespace settings::structures
