// An event reported by a server. The event classes of the subjects derive from it;
// everyone holds events through event_ptr and only reads them.
#pragma once

#include "common/camera/ident.h"

#include <memory>

namespace db::events {

class event
{
public:
    event() = default;
    virtual ~event();

    // The camera that raised the event, on the server that reported it.
    common::camera::ident camera;
    // The event type number; it also selects the event's class.
    int subject_id = 0;
};

using event_ptr = std::shared_ptr<event>;

} // namespace db::events
