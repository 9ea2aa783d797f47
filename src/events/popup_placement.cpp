#include "events/popup_placement.h"

#include <algorithm>

namespace events {

std::optional<QPoint> popup_place(const QRect& area, const QSize& size, const QVector<QRect>& keep_clear,
                                  int margin)
{
    if (area.isEmpty() || size.isEmpty())
        return std::nullopt;
    const int corner_x = area.x() + area.width() - size.width() - margin;
    const int corner_y = area.y() + area.height() - size.height() - margin;
    if (corner_x < area.x() || corner_y < area.y())
        return std::nullopt;
    QVector<QRect> grown;
    grown.reserve(keep_clear.size());
    for (const QRect& rect : keep_clear) {
        if (rect.isValid())
            grown << rect.adjusted(-margin, -margin, margin, margin);
    }
    const auto clear = [&grown, &size](int x, int y) {
        const QRect strip(QPoint(x, y), size);
        return std::none_of(grown.cbegin(), grown.cend(), [&strip](const QRect& r) { return r.intersects(strip); });
    };
    if (clear(corner_x, corner_y))
        return QPoint(corner_x, corner_y);

    // A clear place, if there is one, touches a rectangle it keeps clear of or the
    // corner's edges: the candidates are those lines.
    QVector<int> xs{corner_x};
    QVector<int> ys{corner_y};
    for (const QRect& rect : grown) {
        xs << rect.left() - size.width() << rect.right() + 1;
        ys << rect.top() - size.height() << rect.bottom() + 1;
    }
    std::optional<QPoint> best;
    int best_cost = 0;
    for (int y : ys) {
        if (y < area.y() || y > corner_y)
            continue;
        for (int x : xs) {
            if (x < area.x() || x > corner_x)
                continue;
            const int cost = (corner_x - x) + (corner_y - y);
            if (best && (cost > best_cost || (cost == best_cost && x <= best->x())))
                continue;
            if (clear(x, y)) {
                best = QPoint(x, y);
                best_cost = cost;
            }
        }
    }
    return best;
}

} // namespace events
