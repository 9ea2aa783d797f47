// The camera lists the main window is waiting for again (MainWindow_cameras.cpp): a
// server whose list did not come is told once in the system messages, and its list
// coming at a later check rebuilds the tree and says so.
#pragma once

#include <QtCore/QStringList>

namespace mainwindow {

struct camera_list_recovery {
    // The servers whose missing camera list the system messages told.
    QStringList told_missing_cameras;
};

} // namespace mainwindow
