#include "grid/VGridPlan.h"

#include "app/logs/record.h"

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
