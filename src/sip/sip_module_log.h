// The SIP module's journal lines: the module links none of the program's libraries,
// so the program hands it where they go when it makes the first endpoint.
#pragma once

#include "sip/sip_engine.h"

namespace db::sip {

void set_module_log(log_sink log, log_sink error_log = nullptr);
// Nothing is written before set_module_log.
void module_log(const QString& message);
// An error of the journal's (a note where no error sink was handed).
void module_error(const QString& message);

// While one lives, the module's lines written on its thread are dropped (the
// library's repeated lines about a step whose outcome the module logs itself).
class quiet_library_log
{
public:
    quiet_library_log();
    ~quiet_library_log();
    quiet_library_log(const quiet_library_log&) = delete;
    quiet_library_log& operator=(const quiet_library_log&) = delete;

private:
    bool was_quiet;
};

} // namespace db::sip
