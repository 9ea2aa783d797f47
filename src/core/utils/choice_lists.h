// Constant choice lists shared by the settings pages and windows: built at
// program start, never changed, safe to read from any thread.
#pragma once

#include "core/utils/combo_helpers.h"

namespace utils {

// Grid side of an alarm monitor screen; data int (1, 2, 3).
extern const QList<combo_item> grid_side_items;
// Duration in seconds (10 … 60); data int.
extern const QList<combo_item> duration_items;
// duration_items followed by "1 час" (3600); data int.
extern const QList<combo_item> duration_hour_items;
// Minimum journal level; data unsigned int, the logs::message_level numbers.
extern const QList<combo_item> journal_level_items;
// Message source of the journal viewer: "Любой" (int 1000, any category), the
// special sources, the unspecified category and the program's own categories;
// separators carry int 0, the categories their number as unsigned int.
extern const QList<combo_item> journal_category_items;
// Frame rate of the desktop recording; data int (frames per second).
extern const QList<combo_item> frame_rate_items;
// Grid of the camera screens window; data QSize (columns x rows).
extern const QList<combo_item> screen_grid_items;

// The same lists under the names the windows use.
extern const QList<combo_item>& small_grid_choices;
extern const QList<combo_item>& duration_choices;
extern const QList<combo_item>& long_duration_choices;
extern const QList<combo_item>& frame_rate_choices;
extern const QList<combo_item>& grid_choices;

} // namespace utils

namespace logs {

extern const QList<utils::combo_item>& level_choices;
extern const QList<utils::combo_item>& category_choices;

} // namespace logs

// Steps of the timelines' time scale, in seconds (1 s … 4 h).
extern const QList<double> timeline_scale_steps;
