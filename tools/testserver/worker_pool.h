// The HTTP server's connection workers: a thread for each open connection, made when
// one is needed, so that held answers (delays, drips, long streams) never leave the
// control interface waiting for a free worker. A worker that waits inside a held
// answer is parked and does not count against the bound.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace testserver {

class worker_pool : public httplib::TaskQueue
{
public:
    // At most max_threads connections are worked on at once, not counting parked
    // workers; further ones wait for a thread to come free.
    explicit worker_pool(size_t max_threads);

    // Parks the calling worker while it lives: a held answer waits inside one, so
    // that its thread leaves room for a new one. Nothing outside a worker.
    class parked
    {
    public:
        parked();
        ~parked();
        parked(const parked&) = delete;
        parked& operator=(const parked&) = delete;

    private:
        worker_pool* pool;
    };

    // Workers that are parked now (tests of the server itself).
    size_t parked_workers();
    ~worker_pool() override;

    worker_pool(const worker_pool&) = delete;
    worker_pool& operator=(const worker_pool&) = delete;

    void enqueue(std::function<void()> job) override;
    // Runs the jobs still queued, then ends and joins every thread.
    void shutdown() override;

private:
    void work();
    // Starts a worker when a job waits and there is room; lock held.
    void grow_locked();

    const size_t max_threads;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    std::vector<std::thread> threads;
    size_t idle = 0;
    size_t parked_count = 0;
    bool stopping = false;
};

} // namespace testserver
