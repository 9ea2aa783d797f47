// Shows users which monitor is which: each monitor's number and name for a while.
#pragma once

#include "settings/structures/monitor.h"

#include <QtCore/QList>

namespace utils {
class clock;
}

namespace displays {

class identifier
{
public:
    virtual ~identifier() = default;
    // False, showing nothing, for an empty list or under one second; otherwise the
    // numbers go up on every monitor of the list and true.
    virtual bool show(const QList<settings::structures::monitor>& monitors, int seconds) = 0;
};

// A full-screen overlay per monitor (VMonitorNumberOverlay), closed by the clock's
// single shots (nullptr: the system clock).
class overlay_identifier : public identifier
{
public:
    explicit overlay_identifier(utils::clock* clock = nullptr);
    bool show(const QList<settings::structures::monitor>& monitors, int seconds) override;

private:
    utils::clock* clock;
};

} // namespace displays
