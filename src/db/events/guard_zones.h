// The emergency routine of guard users: while a server's event stream is down it
// will poll that server's guard zones and hand in made-up zone events. So far it
// only takes part in the manager's routine table and does nothing.
#pragma once

#include "db/events/event.h"

#include <QtCore/QString>

#include <functional>

namespace db::events {

class guard_zones
{
public:
    using deliver_fn = std::function<void(const QString& server, event_ptr event)>;

    // One notice of a stream: its server, whether it is up, how to hand in events.
    void operator()(const QString& server, bool connected, const deliver_fn& deliver);

    // Notices received (tests).
    int notices = 0;
};

} // namespace db::events
