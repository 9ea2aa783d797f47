// Finds what a person would read as cut on a window: the visible labels, buttons and
// tabs whose text needs more room than they have (measured with their font and
// their style's margins), widgets cut by the edge of what holds them, and windows
// that reach past their screen's available area.
#pragma once

#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVector>

class QGraphicsView;
class QWidget;

namespace testsupport {

struct cut_text {
    QString widget; // class and object name path, from the window down
    QString text;
    int needs = 0;  // pixels the text needs, across (or down, for wrapped text)
    int has = 0;    // pixels it has
    QString describe() const;
};

// Every visible label, button and tab of the window (the window included, when it
// is one of them) whose text is cut: a one-line text wider than its room, a wrapped
// text taller than its room, a widget reaching past a parent that clips it (what
// lies in a scroll area's viewport may scroll). A text elided with "…" whose tool
// tip holds the whole text passes (names from servers are shown so).
QVector<cut_text> cut_texts(const QWidget* window);

// The window when it reaches past its screen's available area.
QVector<cut_text> outside_screen(const QWidget* window);

// The texts a graphics view draws (its scene's text items) that a person reads as
// cut: reaching past the view's visible part, lying over another text of the
// scene, or under a shown widget of the same window that stands over the view
// (one that is neither the view, inside it, nor holds it).
QVector<cut_text> cut_scene_texts(const QGraphicsView* view);

// Both over every visible top-level window of the application.
QVector<cut_text> cut_texts_of_all_windows();

// One line per finding, for a test's failure message.
QString describe(const QVector<cut_text>& found);

// Global rectangles among `keep_free` that the window covers.
QVector<QRect> covered(const QWidget* window, const QVector<QRect>& keep_free);

} // namespace testsupport
