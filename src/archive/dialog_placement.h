// Where the timelines put their date-time dialog.
#pragma once

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSize>

namespace archive {

// Top-left corner of a dialog of `size` whose bottom-right corner lies at the
// cursor. With clamp and a valid `available` area (the available geometry of the
// screen under the cursor), the dialog is then moved into that area; where the
// area is smaller than the dialog, its left (top) edge wins.
QPoint dialog_position(const QPoint& cursor, const QSize& size, const QRect& available, bool clamp);

} // namespace archive
