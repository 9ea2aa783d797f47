#include "sip/sip_module_log.h"

#include <atomic>

namespace db::sip {

namespace {

// Read from the SIP library's logging, on whatever thread it logs.
std::atomic<log_sink> sink{nullptr};

} // namespace

void set_module_log(log_sink log)
{
    sink.store(log);
}

void module_log(const QString& message)
{
    if (const log_sink log = sink.load())
        log(message);
}

} // namespace db::sip
