#include "core/utils/sleeper.h"

#include <chrono>
#include <thread>

namespace utils {

namespace {

class system_sleeper final : public sleeper
{
public:
    bool sleep_us(qint64 microseconds, const std::atomic_bool* stop) override
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
        for (;;) {
            if (stop && stop->load())
                return false;
            const auto now = std::chrono::steady_clock::now();
            if (now >= end)
                return true;
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                end - now, std::chrono::milliseconds(stop_check_ms)));
        }
    }
};

} // namespace

sleeper* sleeper::system()
{
    static system_sleeper* the_sleeper = new system_sleeper;
    return the_sleeper;
}

} // namespace utils
