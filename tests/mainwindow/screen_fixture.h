// What the tests of a signed-in main window over a whole virtual screen share: the
// test server signed in as its administrator with the players' buttons always
// shown, the window over the screen's available area, settled layouts, and real
// clicks delivered to whichever window stands at a point of the screen.
#pragma once

#include "content_fixture.h"

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QString>

class MainWindow;
class QWidget;

namespace screentest {

struct signed_in {
    contenttest::server_fixture server;

    // Isolates the user folders, starts the server over the shared data and the
    // files given, and makes its administrator's account the process's, every
    // player's buttons always shown.
    bool start(const QMap<QString, QByteArray>& files = {});
    QString error() const { return server.error; }
};

// Shows the window over the primary screen's whole available area; false when it
// is not exposed there.
bool show_over_screen(MainWindow& window);
// Runs the layout requests and posted events a few turns, as the bars fold their
// rows to their cells once laid out.
void settle_layouts();
// The widget's rectangle in global coordinates.
QRect global_rect(const QWidget* widget);
QString rect_text(const QRect& rect);
// The widget that a click at the global point would reach, or nullptr.
QWidget* widget_at(QPoint global);
// Moves the pointer to the global point and clicks there, in whichever window
// stands at that point; false when no window does.
bool click_at(QPoint global);

} // namespace screentest
