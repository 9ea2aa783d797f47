// What a floating window shows, as the content of a display-profile assignment, and
// which monitor a point of the desktop lies on.
#pragma once

#include "settings/structures/content_spec.h"
#include "settings/structures/monitor_target.h"

#include <QtCore/QPoint>

namespace settings::structures {
class floating_window;
}

namespace displays {

class manager;

// The content of a saved floating-window record: its kind and ident turned into a
// type, `ref_id` and `sub_scope`; an empty type when the window cannot be captured.
settings::structures::content_spec window_content(const settings::structures::floating_window& record);

// The target of the first monitor whose geometry holds the point (edges included),
// else of the monitor with screen index 0.
settings::structures::monitor_target monitor_target_at(const manager* monitors, const QPoint& point);
settings::structures::monitor_target monitor_target_at(const QPoint& point);

} // namespace displays
