#include "core/utils/time_meter.h"

namespace utils {

time_meter::time_meter(utils::clock* source)
    : source(clock::or_system(source))
    , start(this->source->steady())
{
}

void time_meter::restart()
{
    start = source->steady();
}

double time_meter::elapsed() const
{
    return std::chrono::duration<double>(source->steady() - start).count();
}

double time_meter::elapsed_ms() const
{
    return std::chrono::duration<double, std::milli>(source->steady() - start).count();
}

QString time_meter::elapsed_text() const
{
    return QStringLiteral(" = %1 ms.").arg(elapsed_ms(), 0, 'g', 6);
}

QString time_meter::elapsed_ms_text() const
{
    return QStringLiteral("%1 ms").arg(elapsed_ms(), 0, 'g', 6);
}

} // namespace utils
