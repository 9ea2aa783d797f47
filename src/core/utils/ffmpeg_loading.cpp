#include "core/utils/ffmpeg_loading.h"

#include <mutex>
#include <utility>
#include <vector>

namespace utils::ffmpeg_loading {

namespace {

struct state {
    std::mutex mutex;
    bool deferred = false;
    bool done = false;
    std::vector<std::function<void()>> steps;
};

state& shared()
{
    static state instance;
    return instance;
}

} // namespace

void load_on_first_use()
{
    state& s = shared();
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.deferred = true;
}

void when_loaded(std::function<void()> step)
{
    state& s = shared();
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        if (s.deferred && !s.done) {
            s.steps.push_back(std::move(step));
            return;
        }
    }
    step();
}

void loaded()
{
    state& s = shared();
    std::vector<std::function<void()>> steps;
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        s.done = true;
        steps.swap(s.steps);
    }
    for (const std::function<void()>& step : steps)
        step();
}

} // namespace utils::ffmpeg_loading
