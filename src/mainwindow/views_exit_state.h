// The main window's state of saving the views and of its exit: views the user file
// refused (MainWindow_setup.cpp, MainWindow_presets.cpp), the registry the views
// setup began with, and the close that closes every window (MainWindow_events.cpp).
#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QStringList>

namespace mainwindow {

struct views_exit_state {
    // The views as the user made them while the user file refuses them (empty once
    // they are stored): the server copy sends these, and the exit tries them again.
    QJsonObject unstored_views;
    // The servers of the registry when the views setup began.
    QStringList setup_servers;
    // The close event is closing every window after a settled exit.
    bool closing_all = false;
    // The exit runs without anyone to answer (a signal asked the program to end):
    // no question is asked, each takes its default.
    bool unattended_exit = false;
};

} // namespace mainwindow
