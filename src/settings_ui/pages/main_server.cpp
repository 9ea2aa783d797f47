#include "settings_ui/pages/main_server.h"

#include "api/client.h"
#include "db/server.h"
#include "db/servers.h"

namespace settings::pages {

const api::client* main_server_client()
{
    const db::server* main = db::servers::instance()->find(QString());
    return main ? main->api() : nullptr;
}

} // namespace settings::pages
