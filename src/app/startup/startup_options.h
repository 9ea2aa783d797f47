// The parsed command line, filled once at start-up and read only by main.
#pragma once

#include <QtCore/QString>

struct startup_options {
    bool app = false;          // "--app": application mode; without it the launcher
    QString connection;        // "--connection user:password@host": fills the login fields
    bool force_login = false;  // "--force-login"
    bool no_autologin = false; // "--no-autologin" (the login dialog reads the arguments itself)
    QString proxy;             // "--proxy": application-wide network proxy
    QString title;             // "--title": main window title
    QString tool;              // "--tool": "logs" runs the journal viewer alone
    bool xcompat = false;      // "--xcompat": the launcher runs the application on xcb
    QString window_icon;       // "--window_icon": icon file of all windows
};
