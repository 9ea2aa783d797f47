#include "grid/VGridMap.h"

#include "app/logs/record.h"

VGridMap::VGridMap(QWidget* parent)
    : VGridWebPage(common::grid::data_struct::map, logs::category::map, parent)
{
}

common::view_cell VGridMap::data() const
{
    common::view_cell cell;
    cell.key = m_key;
    cell.text = m_bounds;
    return cell;
}

bool VGridMap::open(const storage::entry_key& key, std::shared_ptr<common::grid::data_struct> data)
{
    if (!accepts_data(data))
        return false;
    const auto* map = dynamic_cast<const map_data_struct*>(data.get());
    m_key = key;
    m_bounds = map ? map->bounds : QString();
    m_cell_data = std::move(data);
    set_log_name(key.to_display_string());
    load(QStringLiteral("/account/map/embed"), QString());
    return true;
}
