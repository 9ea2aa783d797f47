#include "db/caller/defaults.h"

#include "api/client.h"
#include "db/server.h"
#include "db/servers.h"

namespace api {

namespace {

// The main server's client; null while no server is signed in.
const client* main_client()
{
    const db::server* main = db::servers::instance()->find(QString());
    return main ? main->api() : nullptr;
}

} // namespace

bool default_is_account_user_admin()
{
    const client* c = main_client();
    return c && c->IsAccountUserAdmin();
}

QString default_server_address(bool with_scheme)
{
    const client* c = main_client();
    return c ? c->getServerAddress(with_scheme) : QString();
}

QString default_login()
{
    const client* c = main_client();
    return c ? c->getLogin() : QString();
}

int default_time_offset()
{
    const client* c = main_client();
    return c ? c->getTimeOffset() : 0;
}

} // namespace api
