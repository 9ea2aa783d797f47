// Content of the tree's other roots: the alarm screens, common and private views
// and maps of the user settings, every server's plans, new maps and views, and the
// plans reloaded on plan events.
#include "mainwindow/MainWindow.h"

#include "api/client.h"
#include "api/user_info.h"
#include "db/server.h"
#include "db/servers.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "sidenav/VSideNav.h"
#include "sidenav/sidenav_proxy.h"
#include "storage/controller.h"

#include <QtGui/QIcon>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

using node_tag = sidenav_model::node_tag;
using tag_compound = sidenav_model::tag_compound;

const QString folder_icon = QStringLiteral(":svg/sidenav/my_view_groups.svg");
const QString map_icon = QStringLiteral(":svg/cam_view/map.svg");
const QString plan_icon = QStringLiteral(":svg/sidenav/floor_plan.svg");
const QString new_map_name = QStringLiteral("Новая карта");

const tag_compound maps_root(node_tag::maps_and_plans, 0);

// Name and icon of a new square view of count cells; none for other counts.
QPair<QString, QString> square_view_name(uint count)
{
    switch (count) {
    case 1:
        return {QStringLiteral("1 камера"), QStringLiteral(":svg/cam_view/grid1.svg")};
    case 4:
    case 9:
    case 16:
    case 25:
    case 36:
    case 49:
    case 64: {
        const int side = static_cast<int>(std::sqrt(static_cast<double>(count)));
        return {QStringLiteral("%1x%1").arg(side), QStringLiteral(":svg/cam_view/grid%1.svg").arg(side)};
    }
    default:
        return {};
    }
}

} // namespace

QString MainWindow::view_grid_icon(const common::view& view)
{
    const QSize size = view.grid_size();
    if (size.width() == size.height() && view.capacity() == view.cell_count()) {
        const auto side = static_cast<int>(std::sqrt(static_cast<double>(view.cell_count())));
        return QStringLiteral(":svg/cam_view/grid%1.svg").arg(std::clamp(side, 1, 8));
    }
    return QStringLiteral(":svg/cam_view/grid_merged.svg");
}

void MainWindow::load_views()
{
    batch_tags.clear();
    add_view_list(settings_source->view_records(1), tag_compound(node_tag::common_views, 0));
    batch_tags.clear();
    add_view_list(settings_source->view_records(2), tag_compound(node_tag::private_views, 0));
    batch_tags.clear();
    if (!nav_model->view_records(0).isEmpty())
        sidenav->collapse(proxy_index_of(tag_compound(node_tag::cameras, 0)));
}

void MainWindow::add_view_list(const sidenav_model::record_list& stored, const tag_compound& root)
{
    const bool common = root.type == node_tag::common_views;
    try {
        const sidenav_model::record_list records = view_tree_records(stored);
        if (common)
            nav_model->add_common_views(records, root);
        else
            nav_model->add_private_views(records, root);
    } catch (const std::invalid_argument& e) {
        error(QStringLiteral("load_views"), QStringLiteral("%1: %2")
                                                .arg(common ? QStringLiteral("add_common_views")
                                                            : QStringLiteral("add_private_views"),
                                                     QString::fromUtf8(e.what())));
    }
}

sidenav_model::record_list MainWindow::view_tree_records(const sidenav_model::record_list& records)
{
    sidenav_model::record_list out;
    for (sidenav_model::record r : records) {
        if (r.tag.is_view_or_map()) {
            const common::view view = r.data.value<common::view>();
            if (view.view_type == 2)
                continue;
            // A tag met twice (a hand-edited file, an import) would make two elements
            // that the tree's index cannot tell apart: the first one stays.
            if (nav_model->contains(r.tag) || batch_tags.count(r.tag)) {
                warning(QStringLiteral("load_views"),
                        QStringLiteral("View %1 \"%2\" is in the tree already, left out").arg(r.tag.to_string(), r.name));
                continue;
            }
            batch_tags.insert(r.tag);
            if (view.view_type == 1)
                r.icon = QIcon(view_grid_icon(view));
        } else {
            if (!r.tag.is_valid() || nav_model->contains(r.tag) || batch_tags.count(r.tag))
                r.tag = fresh_tag(r.tag.type);
            else
                batch_tags.insert(r.tag);
            r.icon = QIcon(folder_icon);
            r.children = view_tree_records(r.children);
        }
        out.append(r);
    }
    return out;
}

void MainWindow::load_alarm_monitors()
{
    const QString function = QStringLiteral("load_alarm_monitors");
    try {
        nav_model->remove_alarm_monitors();
        sidenav_model::record_list records;
        std::set<tag_compound> taken;
        for (const common::alarm_monitor& monitor : settings_source->user_settings().alarm_monitors) {
            sidenav_model::record r;
            r.tag = tag_compound(node_tag::alarm_monitor, static_cast<quint32>(monitor.id));
            r.name = monitor.name;
            // Two screens of one id (a hand-edited file) would share one element.
            if (nav_model->contains(r.tag) || !taken.insert(r.tag).second) {
                warning(function, QStringLiteral("Alarm screen %1 \"%2\" is in the tree already, left out")
                                      .arg(r.tag.to_string(), r.name));
                continue;
            }
            records.append(r);
        }
        nav_model->add_alarm_monitors(records);
    } catch (const std::invalid_argument& e) {
        error(function, QStringLiteral("add_alarm_monitors: %1").arg(QString::fromUtf8(e.what())));
    }
}

void MainWindow::load_maps()
{
    const QString function = QStringLiteral("load_maps");
    try {
        nav_model->remove_maps_and_plans(true, false);
        batch_tags.clear();
        QList<storage::map_info> maps;
        const sidenav_model::record_list records = map_tree_records(settings_source->map_records(), maps);
        batch_tags.clear();
        nav_model->add_maps_and_plans(records, true, maps_root);
        storage::controller::instance()->add_maps(maps, true);
    } catch (const std::invalid_argument& e) {
        batch_tags.clear();
        error(function, QStringLiteral("add_maps_and_plans: %1").arg(QString::fromUtf8(e.what())));
    }
}

sidenav_model::record_list MainWindow::map_tree_records(const sidenav_model::record_list& records,
                                                        QList<storage::map_info>& maps)
{
    sidenav_model::record_list out;
    for (sidenav_model::record r : records) {
        if (r.tag.is_view_or_map()) {
            if (nav_model->contains(r.tag) || batch_tags.count(r.tag)) {
                warning(QStringLiteral("load_maps"),
                        QStringLiteral("Map %1 \"%2\" is in the tree already, left out").arg(r.tag.to_string(), r.name));
                continue;
            }
            batch_tags.insert(r.tag);
            if (r.data.canConvert<common::view>()) {
                const common::view view = r.data.value<common::view>();
                if (view.view_type == 2)
                    r.icon = QIcon(map_icon);
                maps.append(storage::map_info{storage::entry_key(QString(), storage::map, r.tag.id), view.bounds,
                                              view.name});
            }
        } else {
            if (!r.tag.is_valid() || nav_model->contains(r.tag) || batch_tags.count(r.tag))
                r.tag = fresh_tag(r.tag.type);
            else
                batch_tags.insert(r.tag);
            r.icon = QIcon(folder_icon);
            r.children = map_tree_records(r.children, maps);
        }
        out.append(r);
    }
    return out;
}

void MainWindow::load_plans()
{
    const QString function = QStringLiteral("load_plans");
    try {
        nav_model->remove_maps_and_plans(false, true);
        batch_tags.clear();
        sidenav_model::record_list records;
        for (db::server* server : db::servers::instance()->list()) {
            if (!server->api())
                continue;
            const QList<common::schema> schemas = server->api()->getUserInfo().schemas;
            for (const common::schema& schema : schemas) {
                sidenav_model::record r;
                r.tag = fresh_tag(node_tag::maps_and_plans_plan);
                r.name = schema.name;
                r.icon = QIcon(plan_icon);
                r.data = QVariant::fromValue(schema);
                records.append(r);
            }
            storage::controller::instance()->add_schemas(schemas, true);
        }
        batch_tags.clear();
        // Plans stay ahead of the map folders, whichever comes first.
        nav_model->add_maps_and_plans(records, false, maps_root);
    } catch (const std::invalid_argument& e) {
        batch_tags.clear();
        error(function, QStringLiteral("add_maps_and_plans: %1").arg(QString::fromUtf8(e.what())));
    }
}

bool MainWindow::has_web_pages() const
{
    for (const node_tag type : {node_tag::maps_and_plans_plan, node_tag::maps_and_plans_map, node_tag::tm_report}) {
        if (!nav_model->named_data_of_type(type).isEmpty())
            return true;
    }
    return false;
}

void MainWindow::create_map(tag_compound parent)
{
    if (parent.type != node_tag::maps_and_plans && parent.type != node_tag::maps_and_plans_dir)
        return;
    // A new map is a change of the setup: its snapshot is taken without it, so that
    // the map is stored with the setup or the user is asked before it is dropped.
    if (!views_setup)
        start_views_setup();
    try {
        batch_tags.clear();
        const tag_compound tag = fresh_tag(node_tag::maps_and_plans_map);
        batch_tags.clear();
        common::view view;
        view.view_type = 2;
        view.count = 1;
        view.id = static_cast<int>(tag.id);
        sidenav_model::record r{tag, new_map_name, QIcon(map_icon), QVariant::fromValue(view), {}};
        nav_model->add_maps_and_plans({r}, true, parent);
        storage::controller::instance()->add_maps(
            {storage::map_info{storage::entry_key(QString(), storage::map, tag.id), QString(), new_map_name}}, true);
        open_new_element(tag);
    } catch (const std::invalid_argument& e) {
        batch_tags.clear();
        error(QStringLiteral("create_map"), QString::fromUtf8(e.what()));
    }
}

void MainWindow::create_view(uint count, tag_compound parent_tag, QModelIndex, common::view::grid_config grid)
{
    const bool common = parent_tag.type == node_tag::common_views || parent_tag.type == node_tag::common_views_dir;
    const bool own = parent_tag.type == node_tag::private_views || parent_tag.type == node_tag::private_views_dir;
    if (!common && !own)
        return;
    common::view view;
    view.view_type = 1;
    QString icon;
    if (grid.is_valid()) {
        view.count = grid.width * grid.height;
        view.name = QStringLiteral("Особый");
        icon = QStringLiteral(":svg/cam_view/grid_merged.svg");
        view.grid = grid;
    } else {
        view.count = count;
        const QPair<QString, QString> named = square_view_name(count);
        view.name = named.first;
        icon = named.second;
        const auto side = static_cast<quint64>(std::sqrt(static_cast<double>(count)));
        view.grid = common::view::grid_config(side, side);
    }
    view.count = std::min<quint64>(view.count, common::view::grid_config::max_cells);
    for (quint64 i = 0; i < view.count; ++i)
        view.cells.append(common::view::cell(common::camera::ident()));
    // As with a new map: the setup's snapshot is taken before the view exists.
    if (!views_setup)
        start_views_setup();
    try {
        batch_tags.clear();
        const tag_compound tag = fresh_tag(common ? node_tag::common_views_element : node_tag::private_views_element);
        batch_tags.clear();
        view.id = static_cast<int>(tag.id);
        const sidenav_model::record r{tag, view.name, icon.isEmpty() ? QIcon() : QIcon(icon),
                                      QVariant::fromValue(view), {}};
        if (common)
            nav_model->add_common_views({r}, parent_tag);
        else
            nav_model->add_private_views({r}, parent_tag);
        open_new_element(tag);
    } catch (const std::invalid_argument& e) {
        batch_tags.clear();
        error(QStringLiteral("create_view"), QString::fromUtf8(e.what()));
    }
}

void MainWindow::open_new_element(const tag_compound& tag)
{
    const QModelIndex index = proxy_index_of(tag);
    if (!index.isValid())
        return;
    sidenav->expand(index.parent());
    sidenav->setCurrentIndex(index);
    onSideNavClicked(index);
    sidenav->edit_new_element(index);
}

void MainWindow::on_sse_event(QString server, db::events::event_ptr event)
{
    if (!event || event->subject_id < 413 || event->subject_id > 415)
        return;
    db::server* source = db::servers::instance()->find(server);
    if (!source || !source->api())
        return;
    // The plan shown, by its server and id: another server may hold a plan of that id.
    std::optional<common::schema> shown;
    if (current_tag.type == node_tag::maps_and_plans_plan) {
        const QModelIndex index = nav_model->index_of(current_tag);
        if (index.isValid())
            shown = index.data(sidenav_model::data_role).value<common::schema>();
    }
    source->api()->reloadUserSettings();
    load_plans();
    update_floating_plans(server, event->subject_id);
    if (!shown || shown->id == 0)
        return;
    const tag_compound found = nav_model->find_tag(node_tag::maps_and_plans_plan, [&shown](const QString&,
                                                                                          const QVariant& data) {
        const common::schema plan = data.value<common::schema>();
        return plan.id != shown->id || plan.server != shown->server;
    });
    if (found.is_valid()) {
        select_tag(found);
        onSideNavClicked(proxy_index_of(found));
    } else {
        show_empty_page();
    }
}
