// The longest gap between two ticks of a 10 ms timer on the GUI thread: how long
// the event loop was kept from running. Beside it the most CPU time the GUI thread
// spent between two ticks, which a loaded machine's preemption does not lengthen.
#pragma once

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>

#include <algorithm>
#include <vector>

#include <time.h>

class tick_watch
{
public:
    tick_watch()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            const qint64 cpu = thread_cpu_ns();
            if (now - last > long_ns) {
                const qint64 end = monotonic_ns();
                stretches.push_back({(end - (now - last)) / 1e9, end / 1e9, (cpu - last_cpu) / 1e6});
            }
            longest = std::max(longest, now - last);
            if (cpu - last_cpu > longest_cpu) {
                longest_cpu = cpu - last_cpu;
                longest_cpu_end = monotonic_ns();
            }
            last = now;
            last_cpu = cpu;
        });
    }
    void start()
    {
        clock.start();
        last = 0;
        longest = 0;
        last_cpu = thread_cpu_ns();
        longest_cpu = 0;
        longest_cpu_end = 0;
        stretches.clear();
        timer.start();
    }
    void stop() { timer.stop(); }
    // Counts the time since the last tick as one more gap: what ended the measured
    // work (a signal that a nested loop waits for) may have come at the end of a long
    // stretch, after which no tick ran. Call on the GUI thread, before stop().
    void close()
    {
        const qint64 now = clock.nsecsElapsed();
        const qint64 cpu = thread_cpu_ns();
        longest = std::max(longest, now - last);
        if (cpu - last_cpu > longest_cpu) {
            longest_cpu = cpu - last_cpu;
            longest_cpu_end = monotonic_ns();
        }
        last = now;
        last_cpu = cpu;
    }
    double longest_ms() const { return longest / 1e6; }
    // The most CPU time the GUI thread spent between two ticks (call start() on
    // that thread).
    double longest_cpu_ms() const { return longest_cpu / 1e6; }
    // When that interval ended, in seconds of CLOCK_MONOTONIC: the time line of
    // `perf record -k CLOCK_MONOTONIC`, to find what the thread did meanwhile.
    double longest_cpu_end_s() const { return longest_cpu_end / 1e9; }

    // A gap between two ticks longer than long_ns: its start and end in seconds of
    // CLOCK_MONOTONIC and the CPU time the GUI thread spent in it.
    struct stretch {
        double start_s;
        double end_s;
        double cpu_ms;
    };
    static constexpr qint64 long_ns = 100000000;
    const std::vector<stretch>& long_stretches() const { return stretches; }

private:
    static qint64 now_ns(clockid_t id)
    {
        timespec t{};
        clock_gettime(id, &t);
        return static_cast<qint64>(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    static qint64 monotonic_ns() { return now_ns(CLOCK_MONOTONIC); }
    static qint64 thread_cpu_ns() { return now_ns(CLOCK_THREAD_CPUTIME_ID); }

    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    qint64 last_cpu = 0;
    qint64 longest_cpu = 0;
    qint64 longest_cpu_end = 0;
    std::vector<stretch> stretches;
};
