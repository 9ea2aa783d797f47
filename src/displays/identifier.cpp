#include "displays/identifier.h"

#include "displays/VMonitorNumberOverlay.h"

namespace displays {

overlay_identifier::overlay_identifier(utils::clock* clock)
    : clock(clock)
{
}

bool overlay_identifier::show(const QList<settings::structures::monitor>& monitors, int seconds)
{
    if (monitors.isEmpty() || seconds < 1)
        return false;
    for (const settings::structures::monitor& m : monitors)
        VMonitorNumberOverlay::show_on_monitor(m, seconds, clock);
    return true;
}

} // namespace displays
