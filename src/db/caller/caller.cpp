#include "db/caller/caller.h"

#include "api/client.h"
#include "db/server.h"
#include "db/servers.h"

namespace api {

namespace {

// The client of the camera's server; null when the registry knows no such server.
client* client_of(const common::camera::ident& camera)
{
    const db::server* server = db::servers::instance()->find(camera.server);
    return server ? server->api() : nullptr;
}

} // namespace

caller* caller::instance()
{
    static caller forwarder;
    return &forwarder;
}

caller::caller()
{
    common::camera::register_meta_types();
    async_cb_type();
}

void caller::getCameraArchiveImage(common::camera::ident camera, QDateTime dateTime)
{
    client* c = client_of(camera);
    if (!c)
        return;
    const QByteArray data = c->GetCameraArchiveImage(static_cast<int>(camera.id), dateTime);
    emit onGetCameraArchiveImage(camera, data);
}

void caller::getPTZ(common::camera::ident camera, api::async_cb cb)
{
    client* c = client_of(camera);
    if (!c)
        return;
    c->getPTZ(static_cast<int>(camera.id), cb);
}

} // namespace api
