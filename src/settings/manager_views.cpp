// The saved views and maps of the current account: their navigation records, and the
// bound on the cells that the views of the whole user file hold.
#include "settings/manager.h"
#include "settings/user_settings.h"

#include "common/directory.h"
#include "common/view.h"
#include "settings/user_settings_file.h"

namespace settings {

namespace {

using node = sidenav_tags::node_tag;

// Records of a tree of saved views or maps; folders get random tags.
sidenav_tags::record_list element_records(const QList<common::element_ptr>& elements, node folder_type,
                                           node item_type)
{
    sidenav_tags::record_list records;
    for (const common::element_ptr& element : elements) {
        if (!element)
            continue;
        sidenav_tags::record record;
        if (element->type == common::element::directory_kind) {
            const auto folder = std::static_pointer_cast<common::directory>(element);
            record.tag = sidenav_tags::tag_compound::make_random(folder_type);
            record.name = folder->name;
            record.children = element_records(folder->children, folder_type, item_type);
        } else if (element->type == common::element::view_kind) {
            const auto view = std::static_pointer_cast<common::view>(element);
            record.tag = sidenav_tags::tag_compound(item_type, static_cast<quint32>(view->id));
            record.name = view->name;
            record.data = QVariant::fromValue(*view);
        } else {
            continue;
        }
        records.append(record);
    }
    return records;
}

} // namespace

bool manager::set_maps(const sidenav_tags::record_list& records)
{
    QList<common::element_ptr> converted;
    try {
        for (const sidenav_tags::record& record : records)
            converted.append(record_element(record, {node::maps_and_plans_dir}, {node::maps_and_plans_map}));
    } catch (...) {
        user->maps.list = converted;
        throw;
    }
    const quint64 cells = user_settings::view_cells(converted);
    if (cells > user_settings::view_cells(user->maps.list)) {
        const quint64 rest = user->view_cells() - user_settings::view_cells(user->maps.list);
        if (!views_fit(QStringLiteral("set_maps"), rest + cells, cells_besides(user_file_accounts_array(), account)))
            return false;
    }
    user->maps.list = converted;
    return true;
}

sidenav_tags::record_list manager::map_records() const
{
    return element_records(user->maps.list, node::maps_and_plans_dir, node::maps_and_plans_map);
}

sidenav_tags::record_list manager::view_records(int kind) const
{
    if (kind == 0)
        return {};
    if (kind == 1)
        return element_records(user->views.pub, node::common_views_dir, node::common_views_element);
    return element_records(user->views.priv, node::private_views_dir, node::private_views_element);
}

quint64 manager::cells_besides(const QJsonArray& accounts, const settings::account& owner) const
{
    const bool signed_in = !account.login.isEmpty();
    quint64 total = 0;
    bool owner_skipped = false;
    bool current_counted = false;
    for (const QJsonValue& element : accounts) {
        if (!owner_skipped && element_of(element, owner)) {
            owner_skipped = true;
            continue;
        }
        if (signed_in && !current_counted && element_of(element, account)) {
            // The current account's element is written from memory at the next save.
            current_counted = true;
            total += user->view_cells();
            continue;
        }
        total += stored_view_cells(element);
    }
    if (signed_in && !current_counted && !(owner.server == account.server && owner.login == account.login))
        total += user->view_cells();
    return total;
}

bool manager::views_fit(const QString& function, quint64 cells, quint64 others)
{
    const quint64 file_left = others < common::view::max_file_cells ? common::view::max_file_cells - others : 0;
    const quint64 allowed = std::min(common::view::max_record_cells, file_left);
    if (cells <= allowed)
        return true;
    user_failure.what = user_file_failure::kind::views_limit;
    user_failure.detail.clear();
    error(function, QStringLiteral("The change is refused: its views would hold %1 cells, but the user settings file "
                                   "leaves them %2 (%3 in all, %4 held by the other accounts)")
                        .arg(cells)
                        .arg(allowed)
                        .arg(common::view::max_file_cells)
                        .arg(others));
    return false;
}

} // namespace settings
