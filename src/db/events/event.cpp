#include "db/events/event.h"

namespace db::events {

event::~event() = default;

} // namespace db::events
