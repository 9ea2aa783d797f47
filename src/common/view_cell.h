// One cell of a saved view: what it shows (`common::view::cell`).
#pragma once

#include "common/camera/ident.h"
#include "storage/entry_key.h"

namespace storage {
struct map_info;
}

namespace common {

struct schema;

class view_cell
{
public:
    // The empty camera cell: key (main, camera, 0).
    view_cell();
    explicit view_cell(const camera::ident& camera);
    // The map's key, its bounds as the text.
    explicit view_cell(const storage::map_info& map);
    // Key (plan's server, plan, plan's id).
    explicit view_cell(const schema& plan);
    static view_cell make_quick_player();
    static view_cell make_zone_control(const QString& server);

    // A camera cell with a camera, or a cell of any other known kind.
    bool is_valid() const;

    // Camera (server and id), text and key.
    bool operator==(const view_cell& other) const;
    bool operator!=(const view_cell& other) const { return !(*this == other); }

    storage::entry_key key;
    QString text; // a map cell's bounds
    camera::ident camera;
};

} // namespace common
