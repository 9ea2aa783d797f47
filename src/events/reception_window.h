// How late the live events of one server reach the journal, over a recent window.
#pragma once

#include <QtCore/QtGlobal>

#include <deque>

namespace events {

// An event's delay is its arrival by the local clock less its own stamp: the
// difference of the two clocks plus how late it came. The least delay among the
// server's events of the last window_s seconds stands for the clocks' difference, and
// lateness is a delay beyond it. An event stamped after its arrival (a clock ahead of
// ours, a camera's stray stamp) is no measure: it neither counts as in time nor sets
// the others late.
class reception_window
{
public:
    static constexpr qint64 window_s = 300;

    // The event's delay, arrived at steady second `at_s` (never going back): its
    // lateness in seconds, or -1 when it is no measure.
    qint64 add(qint64 at_s, qint64 delay_s);

private:
    struct second {
        qint64 at_s;
        qint64 least_s;
    };
    // Increasing in both fields, at most one entry a second: the front is the least
    // delay of the window.
    std::deque<second> least;
};

} // namespace events
