#include "archive/dialog_placement.h"

#include <QtCore/QtGlobal>

namespace archive {

QPoint dialog_position(const QPoint& cursor, const QSize& size, const QRect& available, bool clamp)
{
    QPoint at = cursor - QPoint(size.width(), size.height());
    if (!clamp || !available.isValid())
        return at;
    // Lower limit last: it wins over an empty range.
    at.setX(qMax(available.left(), qMin(at.x(), available.right() - size.width())));
    at.setY(qMax(available.top(), qMin(at.y(), available.bottom() - size.height())));
    return at;
}

} // namespace archive
