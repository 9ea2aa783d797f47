// Thread-safe sliding-window statistic: samples (an amount at a time) come from any
// thread; the value is the number of samples per second or the mean amount per
// sample over the last window seconds.
#pragma once

#include "core/utils/clock.h"

#include <QtCore/QList>
#include <QtCore/QMutex>


namespace utils::stat {

class counter
{
public:
    enum : int {
        per_second = 0, // samples per second over the window, rounded down
        mean = 1,       // mean amount per sample
    };

    // Any other mode reports 0. A window below one second counts as one second.
    // Samples are timed by `clock` (nullptr: the system clock).
    counter(int mode, int window_seconds, utils::clock* clock = nullptr);
    virtual ~counter();

    counter(const counter&) = delete;
    counter& operator=(const counter&) = delete;

    void add(quint32 amount);
    // The statistic as of the latest sample, truncated toward zero.
    quint32 value() const;

protected:
    // Drops the samples older than the window and recomputes the statistic. Called
    // with the mutex held.
    void update();

private:
    struct sample {
        qint64 time = 0; // ms since 1970-01-01 UTC
        quint32 amount = 0;
    };

    qint64 now() const;

    double statistic = 0;
    QList<sample> samples; // oldest first
    int window;
    mutable QMutex mutex;
    int mode;
    quint64 sum = 0;
    utils::clock* clock;
};

} // namespace utils::stat
