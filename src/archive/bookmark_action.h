// The command carried by every bookmark signal of the timelines.
#pragma once

#include <QtCore/QMetaType>

namespace widgets::timeline {

enum class bookmark_action_type : int {
    add = 1,      // add a bookmark at the given time
    download = 2, // download the archive at the bookmark
    edit = 3,     // edit the bookmark's comment
    journal = 4,  // open the bookmark journal
    open = 5,     // open the archive at the bookmark
    remove = 6,   // delete the bookmark
};

} // namespace widgets::timeline

Q_DECLARE_METATYPE(widgets::timeline::bookmark_action_type)
