#include "core/mixins/logging/reader.h"

#include "core/logs/record.h"

namespace mixins::logging {

void reader::cleared()
{
}

void reader::take_added(logs::record&& r)
{
    record_added(r);
}

} // namespace mixins::logging
