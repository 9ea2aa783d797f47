#include "grid/VZoneControl.h"

#include "core/logs/record.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyle>

VZoneControl::VZoneControl(QWidget* parent)
    : VGridWidget(common::grid::data_struct::zone_control, logs::category::zones, parent)
{
}

void VZoneControl::fill_context_menu(QMenu* menu, bool in_view)
{
    if (!m_edit_mode || !in_view)
        return;
    QAction* remove = menu->addAction(QStringLiteral("Удалить"));
    remove->setData(QVariant::fromValue(common::menu_item(remove_command)));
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

void VZoneControl::set_edit_mode(bool on)
{
    VGridWidget::set_edit_mode(on);
    left_pressed = false;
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

void VZoneControl::mousePressEvent(QMouseEvent* event)
{
    if (m_edit_mode && event->button() == Qt::LeftButton) {
        drag_start = event->pos();
        left_pressed = true;
        event->accept();
        return;
    }
    VGridWidget::mousePressEvent(event);
}

void VZoneControl::mouseMoveEvent(QMouseEvent* event)
{
    if (m_edit_mode && left_pressed && (event->buttons() & Qt::LeftButton)
        && (event->pos() - drag_start).manhattanLength() >= QApplication::startDragDistance()) {
        left_pressed = false;
        start_drag(this);
        return;
    }
    VGridWidget::mouseMoveEvent(event);
}
