// The camera lists the main window is waiting for again (MainWindow_cameras.cpp): a
// server whose list did not come is told once in the system messages, and its list
// coming at a later check rebuilds the tree and says so, even when it came while the
// window was still being built.
#pragma once

#include <QtCore/QStringList>

namespace mainwindow {

struct camera_list_recovery {
    // The servers whose missing camera list the system messages told.
    QStringList told_missing_cameras;
    // The servers whose part of the tree was made while their list was missing: a list
    // that came before the window listened to the registry is caught up with from here.
    QStringList built_without_cameras;
};

} // namespace mainwindow
