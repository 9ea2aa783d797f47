#include "worker_pool.h"

#include <system_error>
#include <utility>

namespace testserver {

namespace {

// The pool of the worker running on this thread; null elsewhere.
thread_local worker_pool* current_pool = nullptr;

} // namespace

worker_pool::parked::parked()
    : pool(current_pool)
{
    if (!pool)
        return;
    std::lock_guard<std::mutex> guard(pool->lock);
    ++pool->parked_count;
    pool->grow_locked();
}

worker_pool::parked::~parked()
{
    if (!pool)
        return;
    std::lock_guard<std::mutex> guard(pool->lock);
    --pool->parked_count;
}

size_t worker_pool::parked_workers()
{
    std::lock_guard<std::mutex> guard(lock);
    return parked_count;
}

worker_pool::worker_pool(size_t max_threads)
    : max_threads(max_threads)
{
}

worker_pool::~worker_pool()
{
    shutdown();
}

void worker_pool::enqueue(std::function<void()> job)
{
    std::lock_guard<std::mutex> guard(lock);
    jobs.push_back(std::move(job));
    grow_locked();
    wake.notify_one();
}

void worker_pool::grow_locked()
{
    // Every queued job beyond the idle threads gets a new thread while the workers
    // that are not parked leave room.
    if (!stopping && jobs.size() > idle && threads.size() - parked_count < max_threads) {
        try {
            threads.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // No thread to be had: the job waits for one of the running threads.
        }
    }
}

void worker_pool::shutdown()
{
    std::vector<std::thread> running;
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
        running.swap(threads);
    }
    wake.notify_all();
    for (std::thread& t : running)
        t.join();
}

void worker_pool::work()
{
    current_pool = this;
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> guard(lock);
            ++idle;
            wake.wait(guard, [this] { return !jobs.empty() || stopping; });
            --idle;
            if (jobs.empty())
                return;
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        job();
    }
}

} // namespace testserver
