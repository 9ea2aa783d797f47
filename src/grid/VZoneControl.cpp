#include "grid/VZoneControl.h"

#include "app/logs/record.h"

#include <QtGui/QPainter>
#include <QtWidgets/QStyle>

VZoneControl::VZoneControl(QWidget* parent)
    : VGridWidget(common::grid::data_struct::zone_control, logs::category::zones, parent)
{
}

common::view_cell VZoneControl::data() const
{
    return common::view_cell::make_zone_control(m_key.server);
}

bool VZoneControl::open(const storage::entry_key& key, std::shared_ptr<common::grid::data_struct> data)
{
    m_key = storage::entry_key(key.server, storage::zone_control, 0);
    m_cell_data = std::move(data);
    set_log_name(m_key.to_display_string());
    return true;
}

void VZoneControl::set_grid_placement(bool in_grid)
{
    setProperty("placement", in_grid ? QStringLiteral("grid") : QString());
    style()->unpolish(this);
    style()->polish(this);
}

void VZoneControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x1d, 0x1f, 0x21));
}
