// What the manager's source files share: a server by its ident, and a time on a
// server's clock.
#pragma once

#include "db/server.h"
#include "db/servers.h"

#include <QtCore/QDateTime>

namespace db::events {

inline db::server* find_server(const QString& ident)
{
    return db::servers::instance()->find(ident);
}

// `time` on the server's clock; unchanged without a server or a valid time.
inline QDateTime to_server_time(const db::server* server, const QDateTime& time)
{
    return server && time.isValid() ? server->to_server_time(time) : time;
}

} // namespace db::events
