// The colours that mark display profiles in menus, editors and the schedule strip.
#pragma once

#include "settings/structures/profile.h"

#include <QtCore/QList>
#include <QtGui/QColor>

namespace displays {

constexpr int palette_size = settings::structures::profile_color_count;

// The eight colours, in index order.
const QList<QColor>& profile_palette();
// The colour of a stored colour index: the palette entry at |index mod 8|, so that
// any integer, negative ones included, gives a colour.
QColor profile_color(int index);

} // namespace displays
