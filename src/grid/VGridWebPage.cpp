#include "grid/VGridWebPage.h"

#include "app/logs/record.h"

#include <QtGui/QPainter>

VGridWebPage::VGridWebPage(int type, int log_category, QWidget* parent)
    : VGridWidget(type, log_category, parent)
{
}

void VGridWebPage::load(const QString& url_, const QString& post_data)
{
    url = url_;
    post = post_data;
}

void VGridWebPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x1d, 0x1f, 0x21));
}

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

VGridPlan::VGridPlan(QWidget* parent)
    : VGridWebPage(common::grid::data_struct::plan, logs::category::plan, parent)
{
}

common::view_cell VGridPlan::data() const
{
    common::view_cell cell;
    cell.key = storage::entry_key(QString(), storage::plan, m_key.id);
    return cell;
}

bool VGridPlan::open(const storage::entry_key& key, std::shared_ptr<common::grid::data_struct> data)
{
    if (!accepts_data(data))
        return false;
    const auto* plan = dynamic_cast<const plan_data_struct*>(data.get());
    m_key = key;
    m_url = plan ? plan->url : QString();
    m_title = plan ? plan->title : QString();
    m_cell_data = std::move(data);
    set_log_name(key.to_display_string());
    load(m_url, QString());
    return true;
}
