// Whether the user's Tab or Backtab key is down: the fields that open a popup when
// they are tabbed into tell the user's Tab from the focus that the program moves on
// with a tab reason (Qt does so from a focused widget that is disabled).
#pragma once

#include <QtCore/QObject>

namespace archive {

// One watch for the application, an event filter of the QApplication.
class tab_key_watch : public QObject
{
public:
    // Starts watching (once; later calls do nothing).
    static void start();
    // A Tab or Backtab key press is being handled: pressed and not yet released, and
    // no other key or mouse button pressed since.
    static bool pressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit tab_key_watch(QObject* parent);
    static tab_key_watch* instance();

    bool down = false;
};

} // namespace archive
