// A window over a whole monitor that shows its number and name, for identification.
#pragma once

#include "settings/structures/monitor.h"

#include <QtWidgets/QWidget>

namespace utils {
class clock;
}

class VMonitorNumberOverlay : public QWidget
{
    Q_OBJECT

public:
    // One overlay over the screen of the monitor's index (none when that screen is
    // gone): on top, taking neither clicks nor the focus, closed and deleted
    // `seconds` later by the clock (nullptr: the system clock).
    static void show_on_monitor(const settings::structures::monitor& monitor, int seconds,
                                utils::clock* clock = nullptr);

    // The pixel sizes of the number and of the name on an overlay `height` pixels high.
    static int number_pixel_size(int height);
    static int name_pixel_size(int height);

    // The monitor it shows.
    const settings::structures::monitor& shown_monitor() const { return monitor; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    explicit VMonitorNumberOverlay(const settings::structures::monitor& monitor);

    settings::structures::monitor monitor;
};
