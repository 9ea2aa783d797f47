#include "settings/screen_fit.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <algorithm>

namespace settings {

QRect on_screen(const QRect& stored, const QSize& fallback)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return stored;
    // Numbers no desktop reaches are taken for no rectangle at all (and keep the
    // corners' sums within int).
    constexpr int far = 1 << 24;
    const bool sane = qAbs(qint64(stored.x())) < far && qAbs(qint64(stored.y())) < far && stored.width() < far
                      && stored.height() < far;
    const bool sized = sane && stored.width() > 0 && stored.height() > 0;
    if (sized) {
        const auto on_some_screen = [&screens](const QPoint& point) {
            return std::any_of(screens.begin(), screens.end(),
                               [&point](const QScreen* screen) { return screen->geometry().contains(point); });
        };
        // A window across two monitors is left where it is.
        if (on_some_screen(stored.topLeft()) && on_some_screen(stored.topRight())
            && on_some_screen(stored.bottomLeft()) && on_some_screen(stored.bottomRight()))
            return stored;
    }

    // The screen holding most of the window, else the one nearest to its centre
    // (the primary one for a window of no size).
    const QScreen* target = nullptr;
    qint64 best_area = 0;
    if (sized) {
        for (const QScreen* screen : screens) {
            const QRect common = screen->geometry().intersected(stored);
            const qint64 area = qint64(common.width()) * common.height();
            if (!common.isEmpty() && area > best_area) {
                best_area = area;
                target = screen;
            }
        }
        if (!target) {
            const QPoint centre = stored.center();
            qint64 best_distance = -1;
            for (const QScreen* screen : screens) {
                const QRect g = screen->geometry();
                const qint64 dx = qMax(0, qMax(g.left() - centre.x(), centre.x() - g.right()));
                const qint64 dy = qMax(0, qMax(g.top() - centre.y(), centre.y() - g.bottom()));
                const qint64 distance = dx * dx + dy * dy;
                if (best_distance < 0 || distance < best_distance) {
                    best_distance = distance;
                    target = screen;
                }
            }
        }
    }
    // A sized window that met no screen goes to (100, 100) when a screen holds that
    // point; that screen is then the one it opens on.
    QPoint away_from_screens;
    bool to_usual_spot = false;
    if (sized && best_area == 0) {
        const QPoint usual(100, 100);
        for (const QScreen* screen : screens) {
            if (screen->geometry().contains(usual)) {
                target = screen;
                away_from_screens = usual;
                to_usual_spot = true;
                break;
            }
        }
    }
    if (!target)
        target = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen() : screens.first();

    const QRect area = target->availableGeometry();
    QSize size = sized ? stored.size()
                       : (fallback.width() > 0 && fallback.height() > 0 ? fallback
                                                                         : QSize(fallback_window_width, fallback_window_height));
    size = size.boundedTo(area.size());
    QRect placed(QPoint(0, 0), size);
    const auto keep_inside = [&area](QRect& r) {
        r.moveLeft(qBound(area.left(), r.left(), area.right() - r.width() + 1));
        r.moveTop(qBound(area.top(), r.top(), area.bottom() - r.height() + 1));
    };
    if (best_area > 0) {
        placed.moveTopLeft(stored.topLeft());
        keep_inside(placed);
    } else if (to_usual_spot) {
        // A window that met no screen keeps its size at the usual spot, (100, 100),
        // inside the screen that holds that spot.
        placed = QRect(away_from_screens, size);
        keep_inside(placed);
    } else {
        placed.moveCenter(area.center());
    }
    return placed;
}

} // namespace settings
