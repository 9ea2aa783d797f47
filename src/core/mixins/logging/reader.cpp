#include "core/mixins/logging/reader.h"

namespace mixins::logging {

void reader::cleared()
{
}

} // namespace mixins::logging
