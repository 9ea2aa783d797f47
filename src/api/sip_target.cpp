#include "api/sip_target.h"

#include <mutex>

namespace api {

namespace {

std::mutex target_mutex;

sip_target& stored()
{
    static sip_target target;
    return target;
}

} // namespace

void set_sip_target(const sip_target& target)
{
    std::lock_guard<std::mutex> lock(target_mutex);
    stored() = target;
}

sip_target current_sip_target()
{
    std::lock_guard<std::mutex> lock(target_mutex);
    return stored();
}

} // namespace api
