#include "grid/VGridKeyCell.h"

#include "app/logs/record.h"

#include <QtGui/QPainter>

VGridKeyCell::VGridKeyCell(int type, QWidget* parent)
    : VGridWidget(type, log_category_of(type), parent)
{
}

int VGridKeyCell::log_category_of(int type)
{
    switch (type) {
    case common::grid::data_struct::map: return logs::category::map;
    case common::grid::data_struct::plan: return logs::category::plan;
    case common::grid::data_struct::zone_control: return logs::category::zones;
    default: return logs::category::player;
    }
}

common::view_cell VGridKeyCell::data() const
{
    common::view_cell cell;
    cell.key = m_key;
    if (m_key.type == storage::camera)
        cell.camera = common::camera::ident(m_key.server, static_cast<uint>(m_key.id));
    return cell;
}

bool VGridKeyCell::open(const storage::entry_key& key, std::shared_ptr<common::grid::data_struct> data)
{
    if (type() == common::grid::data_struct::zone_control) {
        m_key = storage::entry_key(key.server, storage::zone_control, 0);
        set_log_name(m_key.to_display_string());
        return true;
    }
    if (!accepts_data(data))
        return false;
    m_key = key;
    m_cell_data = std::move(data);
    set_log_name(key.to_display_string());
    update();
    return true;
}

void VGridKeyCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x1d, 0x1f, 0x21));
}
