// A clock that only moves when told: tests set the wall time, advance both times
// and watch the single shots come due, without sleeping.
#pragma once

#include "core/utils/clock.h"

#include <QtCore/QPointer>

#include <mutex>
#include <vector>

namespace utils {

class manual_clock final : public clock
{
public:
    // Starts at `start` wall time (local) and an arbitrary steady time.
    explicit manual_clock(const QDateTime& start = QDateTime(QDate(2024, 1, 1), QTime(12, 0)));

    QDateTime now() const override;
    steady_point steady() const override;
    void single_shot(int milliseconds, QObject* context, std::function<void()> function) override;

    // Moves wall and steady time forward by `milliseconds` and runs the single
    // shots that come due, each at its due time, earliest first (equal times in the
    // order they were started); a shot started by another with a due time inside the
    // step runs in the same call. Call it from the thread of the contexts.
    void advance(qint64 milliseconds);
    // Sets the wall time alone (a change of date, a clock set back); steady time and
    // the single shots stay where they are.
    void set_now(const QDateTime& time);
    // Single shots waiting, and the milliseconds until the next (-1: none).
    int pending() const;
    qint64 next_due_in() const;

private:
    struct shot {
        qint64 due = 0; // steady milliseconds
        quint64 order = 0;
        QPointer<QObject> context;
        std::function<void()> function;
    };

    mutable std::mutex mutex;
    QDateTime wall;
    qint64 steady_ms = 0;
    quint64 next_order = 0;
    std::vector<shot> shots;
};

} // namespace utils
