#include "sip/sip_module_log.h"

#include <atomic>

namespace db::sip {

namespace {

// Read from the SIP library's logging, on whatever thread it logs.
std::atomic<log_sink> sink{nullptr};
std::atomic<log_sink> error_sink{nullptr};
thread_local bool quiet = false;

} // namespace

void set_module_log(log_sink log, log_sink error_log)
{
    sink.store(log);
    error_sink.store(error_log);
}

quiet_library_log::quiet_library_log()
    : was_quiet(quiet)
{
    quiet = true;
}

quiet_library_log::~quiet_library_log()
{
    quiet = was_quiet;
}

void module_log(const QString& message)
{
    if (quiet)
        return;
    if (const log_sink log = sink.load())
        log(message);
}

void module_error(const QString& message)
{
    if (const log_sink log = error_sink.load())
        log(message);
    else
        module_log(message);
}

} // namespace db::sip
