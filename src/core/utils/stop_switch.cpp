#include "core/utils/stop_switch.h"

namespace utils {

bool stop_switch::set()
{
    if (set_flag.exchange(true))
        return false;
    emit stopped();
    return true;
}

} // namespace utils
