#include "common/view_cell.h"

#include "storage/schema.h"
#include "storage/map_info.h"

namespace common {

view_cell::view_cell()
    : key(QString(), storage::camera, 0)
{
}

view_cell::view_cell(const camera::ident& c)
    : key(c.server, storage::camera, c.id)
    , camera(c)
{
}

view_cell::view_cell(const storage::map_info& map)
    : key(map.key)
    , text(map.bounds)
{
}

view_cell::view_cell(const schema& plan)
    : key(plan.key())
{
}

view_cell view_cell::make_quick_player()
{
    view_cell cell;
    cell.key = storage::entry_key(QString(), storage::quick_player, 0);
    return cell;
}

view_cell view_cell::make_zone_control(const QString& server)
{
    view_cell cell;
    cell.key = storage::entry_key(server, storage::zone_control, 0);
    return cell;
}

bool view_cell::is_valid() const
{
    if (key.type == storage::camera)
        return camera.id != 0;
    return key.type != storage::none;
}

bool view_cell::operator==(const view_cell& other) const
{
    return camera == other.camera && text == other.text && key == other.key;
}

} // namespace common
