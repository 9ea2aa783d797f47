#include "db/talk_client.h"

namespace db::talk {

client* client::instance()
{
    static client the_client;
    return &the_client;
}

bool client::start(const common::camera::ident&)
{
    return false;
}

void client::stop()
{
    std::lock_guard<std::mutex> guard(mutex);
    camera = common::camera::ident();
}

common::camera::ident client::active_camera() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return camera;
}

} // namespace db::talk
