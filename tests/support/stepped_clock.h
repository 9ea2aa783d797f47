// A clock for stopwatch tests: steady time moves only by advance_us, in
// microseconds; wall time is fixed. Single shots are not for it (use
// utils::manual_clock).
#pragma once

#include "core/utils/clock.h"

#include <QtCore/QtGlobal>

namespace testsupport {

class stepped_clock final : public utils::clock
{
public:
    QDateTime now() const override { return QDateTime(QDate(2024, 1, 1), QTime(12, 0)); }
    steady_point steady() const override { return point; }
    void single_shot(int, QObject*, std::function<void()>) override { qFatal("stepped_clock has no timers"); }

    void advance_us(long long us) { point += std::chrono::microseconds(us); }

private:
    steady_point point = steady_point(std::chrono::seconds(1000));
};

} // namespace testsupport
