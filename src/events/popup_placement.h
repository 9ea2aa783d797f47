// Where the popup strip stands: in the bottom-right corner of the screen's available
// area, or as near to it as it can be while it leaves the controls it must not cover
// free.
#pragma once

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QVector>

#include <optional>

namespace events {

// The top-left corner of a strip of `size` inside `area`: its right and bottom edges
// `margin` inside the area's when that covers none of `keep_clear`; else the place,
// inside the area and `margin` away from every rectangle of `keep_clear`, that is
// nearest that corner (fewest pixels up and left, up before left on a tie). Nothing
// when no place is clear: the strip is taller or wider than any free room.
std::optional<QPoint> popup_place(const QRect& area, const QSize& size, const QVector<QRect>& keep_clear,
                                  int margin);

} // namespace events
