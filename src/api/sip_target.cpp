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

sip_data& held()
{
    static sip_data data;
    return data;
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

void hand_sip_data(const sip_data& data, bool register_now)
{
    sip_target target;
    {
        std::lock_guard<std::mutex> lock(target_mutex);
        held() = data;
        held().given = true;
        target = stored();
    }
    // Outside the lock: the target may read the held data.
    if (target.set_server)
        target.set_server(data.host, data.port, data.login, data.password);
    if (register_now && target.init)
        target.init();
}

sip_data held_sip_data()
{
    std::lock_guard<std::mutex> lock(target_mutex);
    return held();
}

} // namespace api
