#include "db/events/manager.h"

namespace db::events {

manager* manager::instance()
{
    static manager* hub = new manager();
    return hub;
}

manager::manager() = default;

manager::~manager() = default;

} // namespace db::events
