#include "db/events/guard_zones.h"

namespace db::events {

void guard_zones::operator()(const QString&, bool, const deliver_fn&)
{
    ++notices;
}

} // namespace db::events
