// What the main window has told the user of the event streams and the journal's log
// file in the system messages (MainWindow_badges.cpp), so that each is told once.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace mainwindow {

struct sse_notices {
    // The servers whose stream loss was told and whose recovery is not yet: each
    // loss is told once, and the recovery after it once.
    QStringList sse_lost_servers;
    // The log folder whose failure the system messages told last.
    QString told_log_folder;
};

} // namespace mainwindow
