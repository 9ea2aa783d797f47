// The HTTP server's connection workers: a thread for each open connection, made when
// one is needed, so that held answers (delays, drips, long streams) never leave the
// control interface waiting for a free worker.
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
    // At most max_threads connections are served at once; further ones wait for a
    // thread to come free.
    explicit worker_pool(size_t max_threads);
    ~worker_pool() override;

    worker_pool(const worker_pool&) = delete;
    worker_pool& operator=(const worker_pool&) = delete;

    void enqueue(std::function<void()> job) override;
    // Runs the jobs still queued, then ends and joins every thread.
    void shutdown() override;

private:
    void work();

    const size_t max_threads;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    std::vector<std::thread> threads;
    size_t idle = 0;
    bool stopping = false;
};

} // namespace testserver
