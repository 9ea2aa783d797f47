// What the journal needs of the logging section of the user settings: whether it
// writes the daily log file, where, and how rotation treats old files. Start-up
// fills it from the settings; the journal keeps a copy.
#pragma once

#include <QtCore/QString>

namespace logs {

struct log_file_options {
    bool enable = false;
    QString directory; // empty: the default location
    bool compress = true;
    bool delete_old = true;
    int delete_after = 5; // days
};

} // namespace logs
