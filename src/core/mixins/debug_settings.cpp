#include "core/mixins/debug_settings.h"

namespace mixins {

debug_settings::debug_settings()
    : read_only_flag(true)
{
}

void debug_settings::clear_read_only()
{
    read_only_flag = false;
}

bool debug_settings::read_only(bool) const
{
    return read_only_flag;
}

} // namespace mixins
