// A map's record as the storage controller keeps it.
#pragma once

#include "storage/entry_key.h"

#include <QtCore/QString>

namespace storage {

struct map_info {
    entry_key key;  // kind map; also names the server
    QString bounds; // saved visible area as text; empty for a new map
    QString name;

    bool operator==(const map_info& other) const
    {
        return key == other.key && bounds == other.bounds && name == other.name;
    }
    bool operator!=(const map_info& other) const { return !(*this == other); }
};

} // namespace storage
