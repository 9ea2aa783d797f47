// The longest gaps between two ticks of a 10 ms timer on the thread that makes it
// (the GUI thread): by the wall clock, and in that thread's own CPU time, which a
// loaded machine's preemption does not lengthen.
#pragma once

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <ctime>

namespace testsupport {

class gui_gap_meter
{
public:
    gui_gap_meter()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = wall.nsecsElapsed();
            const qint64 cpu = thread_cpu_ns();
            longest_wall = qMax(longest_wall, now - last_wall);
            longest_cpu = qMax(longest_cpu, cpu - last_cpu);
            last_wall = now;
            last_cpu = cpu;
        });
        wall.start();
        last_cpu = thread_cpu_ns();
        timer.start();
    }
    // Counts the time since the last tick as one more gap: the signal that ended the
    // measured work may have come at the end of a long stretch of the GUI thread,
    // after which no tick ran. Call on that thread when the work is done.
    void close()
    {
        const qint64 now = wall.nsecsElapsed();
        const qint64 cpu = thread_cpu_ns();
        longest_wall = qMax(longest_wall, now - last_wall);
        longest_cpu = qMax(longest_cpu, cpu - last_cpu);
        last_wall = now;
        last_cpu = cpu;
    }
    double wall_ms() const { return longest_wall / 1e6; }
    double cpu_ms() const { return longest_cpu / 1e6; }

private:
    static qint64 thread_cpu_ns()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }

    QTimer timer;
    QElapsedTimer wall;
    qint64 last_wall = 0;
    qint64 last_cpu = 0;
    qint64 longest_wall = 0;
    qint64 longest_cpu = 0;
};

} // namespace testsupport
