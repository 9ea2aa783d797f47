// The SIP module's journal lines: the module links none of the program's libraries,
// so the program hands it where they go when it makes the first endpoint.
#pragma once

#include "sip/sip_engine.h"

namespace db::sip {

void set_module_log(log_sink log);
// Nothing is written before set_module_log.
void module_log(const QString& message);

} // namespace db::sip
