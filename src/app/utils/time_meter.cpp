#include "app/utils/time_meter.h"

namespace utils {

time_meter::time_meter(clock_function now)
    : m_now(std::move(now))
    , start(this->now())
{
}

time_meter::clock::time_point time_meter::now() const
{
    return m_now ? m_now() : clock::now();
}

void time_meter::restart()
{
    start = now();
}

double time_meter::elapsed() const
{
    return std::chrono::duration<double>(now() - start).count();
}

double time_meter::elapsed_ms() const
{
    return std::chrono::duration<double, std::milli>(now() - start).count();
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
