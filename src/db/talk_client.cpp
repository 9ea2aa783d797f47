#include "db/talk_client.h"

#include <atomic>

namespace db::talk {

namespace {
std::atomic<client*> installed{nullptr};
} // namespace

client::client()
    : mixins::logging::writer(logs::category::sound, QStringLiteral("talk"))
{
}

client* client::instance()
{
    if (client* replacement = installed.load())
        return replacement;
    static client the_client;
    return &the_client;
}

client* client::set_instance(client* replacement)
{
    return installed.exchange(replacement);
}

bool client::start(const common::camera::ident& camera_)
{
    error(QStringLiteral("start"),
          QStringLiteral("Talk-back to camera %1 is not available: no audio capture").arg(camera_.to_string()));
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
