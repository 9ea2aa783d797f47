// What the tree's menu entries do: new views, groups and maps, copies and moves,
// clearing, renaming and removing, adding to views and sending to floating windows.
#include "mainwindow/MainWindow.h"

#include "db/server.h"
#include "db/servers.h"
#include "displays/layout.h"
#include "displays/manager.h"
#include "displays/window.h"
#include "events/VAlarmMonitor.h"
#include "grid/VGrid.h"
#include "settings/manager.h"
#include "settings/structures/floating_window.h"
#include "settings/user_settings.h"
#include "settings_ui/ServersDialog.h"
#include "settings_ui/SettingsWindow.h"
#include "sidenav/VSideNav.h"
#include "sidenav/sidenav_proxy.h"
#include "widgets/dialog_runners.h"
#include "widgets/floating_window.h"

#include <QtWidgets/QAction>

#include <stdexcept>

namespace {

using node_tag = sidenav_model::node_tag;
using tag_compound = sidenav_model::tag_compound;

const QString menu_group_icon = QStringLiteral(":svg/sidenav/my_view_groups.svg");

// The cell count of a square new-view entry.
uint square_count(MainWindow::menu action)
{
    const uint side = uint(int(action) - int(MainWindow::menu::new_view_1)) + 1;
    return side * side;
}

} // namespace

void MainWindow::start_views_setup()
{
    set_views_setup_mode(true);
    nav_model->begin_edit();
}

void MainWindow::onSideNavTreeMenuTriggered(QAction* action)
{
    const QString function = QStringLiteral("onSideNavTreeMenuTriggered");
    menu_tag entry;
    if (action && action->data().canConvert<menu_tag>())
        entry = action->data().value<menu_tag>();
    const QModelIndex index = entry.index;
    const tag_compound tag = index.data(sidenav_model::tag_role).value<tag_compound>();

    switch (static_cast<menu>(entry.action)) {
    case menu::add_to_current_view:
    case menu::add_to_view: {
        const tag_compound target = entry.action == int(menu::add_to_current_view) ? back_tag : entry.data.value<tag_compound>();
        const QModelIndex target_index = nav_model->index_of(target);
        const bool is_current = target.is_valid() && target == back_tag;
        if (tag.type == node_tag::cameras_server || tag.type == node_tag::cameras_dir ||
            tag.type == node_tag::cameras_element) {
            add_cameras_to_view(tag, target_index, is_current);
            // In the views setup the setup's own save stores the change.
            if (!views_setup)
                save_views(true);
        } else {
            add_entry_to_view(index.data(sidenav_model::entry_key_role).value<storage::entry_key>(), target_index,
                              is_current);
        }
        break;
    }
    case menu::new_group:
        add_new_group(tag, index);
        break;
    case menu::additional_servers:
        onButtonAddServerClicked();
        break;
    case menu::new_view_1:
    case menu::new_view_2x2:
    case menu::new_view_3x3:
    case menu::new_view_4x4:
    case menu::new_view_5x5:
    case menu::new_view_6x6:
    case menu::new_view_7x7:
    case menu::new_view_8x8:
        create_view(square_count(static_cast<menu>(entry.action)), tag, index, common::view::grid_config());
        break;
    case menu::new_view_grid:
        create_view(0, tag, index, entry.data.value<common::view::grid_config>());
        break;
    case menu::new_map:
        create_map(tag);
        break;
    case menu::clear_view: {
        common::view view = index.data(sidenav_model::data_role).value<common::view>();
        view.clear_cells();
        nav_model->setData(index, QVariant::fromValue(view), sidenav_model::data_role);
        if (tag == back_tag) {
            grid->open_view(tag, view, QDateTime());
            grid->deinit_all(QString());
        }
        if (!views_setup)
            save_views(true);
        break;
    }
    case menu::copy_to_group: {
        const tag_compound copy = nav_model->copy_to_group(tag, entry.data.value<tag_compound>());
        if (!copy.is_valid())
            break;
        reveal_tag(copy);
        const QModelIndex shown = proxy_index_of(copy);
        sidenav->scrollTo(shown);
        sidenav->edit_element(shown);
        break;
    }
    case menu::move_to_group: {
        nav_model->move_view_to_group(tag, entry.data.value<tag_compound>());
        select_tag(tag);
        const QModelIndex shown = proxy_index_of(tag);
        if (shown.isValid())
            onSideNavClicked(shown);
        break;
    }
    case menu::remove:
        remove_element(tag);
        break;
    case menu::open_floating:
        switch (tag.type) {
        case node_tag::alarm_monitor:
        case node_tag::common_views_element:
        case node_tag::private_views_element:
        case node_tag::guard_monitor:
        case node_tag::maps_and_plans_map:
        case node_tag::maps_and_plans_plan:
        case node_tag::monitoring:
            open_floating_window(tag, true, nullptr);
            break;
        default:
            break;
        }
        break;
    case menu::open_report_floating:
        open_floating_window(tag, true, nullptr);
        break;
    case menu::open_journal_floating:
        open_floating_window(tag_compound(node_tag::journal, 0), true, nullptr);
        break;
    case menu::send_to_monitor: {
        monitor_target target;
        if (entry.data.canConvert<monitor_target>())
            target = entry.data.value<monitor_target>();
        mixins::floating_window* window = open_floating_window(tag, true, nullptr);
        if (auto* widget = dynamic_cast<QWidget*>(window)) {
            displays::window::place(widget, displays::manager::instance()->monitor_by_index(target.monitor),
                                    static_cast<displays::placement>(target.placement), QRect());
        }
        break;
    }
    case menu::rename:
        sidenav->edit_element(nav_proxy->mapFromSource(index.siblingAtColumn(0)));
        break;
    case menu::configure_alarm_monitor:
        run_settings_page(int(settings::ui::page_ident::alarm_monitor), QVariant(int(tag.id)),
                          {int(settings::ui::page_ident::alarm_monitor)});
        break;
    case menu::server_setup:
        open_server_setup(index.data(sidenav_model::data_role).toString());
        break;
    case menu::views_setup:
        start_views_setup();
        break;
    default:
        debug(function, QStringLiteral("Menu action %1 does nothing").arg(entry.action));
        break;
    }
}

void MainWindow::open_server_setup(const QString& server_ident)
{
    db::server* server = db::servers::instance()->find(server_ident);
    if (!server) {
        warning(QStringLiteral("open_server_setup"),
                QStringLiteral("Server \"%1\" is no longer registered, nothing to set up").arg(server_ident));
        return;
    }
    ServersDialog::open_server_setup(server, this);
}

void MainWindow::add_new_group(const tag_compound& parent, const QModelIndex& index)
{
    node_tag type = node_tag::none;
    switch (parent.type) {
    case node_tag::common_views:
    case node_tag::common_views_dir:
        type = node_tag::common_views_dir;
        break;
    case node_tag::private_views:
    case node_tag::private_views_dir:
        type = node_tag::private_views_dir;
        break;
    case node_tag::maps_and_plans:
    case node_tag::maps_and_plans_dir:
        type = node_tag::maps_and_plans_dir;
        break;
    default:
        return;
    }
    try {
        batch_tags.clear();
        const tag_compound tag = fresh_tag(type);
        batch_tags.clear();
        common::view view;
        view.id = static_cast<int>(tag.id);
        const sidenav_model::record r{tag, tr("Новая группа"), QIcon(menu_group_icon), QVariant::fromValue(view), {}};
        if (type == node_tag::common_views_dir)
            nav_model->add_common_views({r}, parent);
        else if (type == node_tag::private_views_dir)
            nav_model->add_private_views({r}, parent);
        else
            nav_model->add_maps_and_plans({r}, true, parent);
        const QModelIndex shown = proxy_index_of(tag);
        sidenav->expand(nav_proxy->mapFromSource(index));
        sidenav->expand(shown.parent());
        sidenav->edit_new_element(shown);
        // In the views setup the setup's own save stores the new group.
        if (views_setup)
            return;
        if (type == node_tag::maps_and_plans_dir)
            save_maps(true);
        else
            save_views(true);
    } catch (const std::invalid_argument& e) {
        batch_tags.clear();
        error(QStringLiteral("menu::new_group"), QString::fromUtf8(e.what()));
    }
}

void MainWindow::close_floating_of(const tag_compound& tag)
{
    const QList<mixins::floating_window*> windows = floating_windows;
    for (mixins::floating_window* window : windows) {
        if (window->save().ident_tag() != tag)
            continue;
        display_layout->release_window(window);
        window->close_window();
    }
}

void MainWindow::remove_element(const tag_compound& tag)
{
    const QString function = QStringLiteral("remove");
    try {
        switch (tag.type) {
        case node_tag::alarm_monitor: {
            settings::user_settings next = settings_source->user_settings().deep_copy();
            const int position = next.alarm_monitor_index(int(tag.id));
            if (position < 0)
                return;
            const QString name = nav_model->index_of(tag).data(Qt::DisplayRole).toString();
            const QMessageBox::StandardButton answer = widgets::dialog_runners::run_message(
                this, QMessageBox::Question, tr("Удаление тревожного экрана"),
                tr("Удалить тревожный экран \"%1\"?").arg(name), QMessageBox::Yes | QMessageBox::No,
                QMessageBox::NoButton);
            if (answer != QMessageBox::Yes)
                return;
            nav_model->remove_alarm_monitor(tag);
            next.alarm_monitors.removeAt(position);
            settings_source->set_user_settings(settings_source->current_account(), next);
            settings_source->save_all();
            if (current_tag == tag)
                show_empty_page();
            if (alarm_monitor->alarm_monitor().id == int(tag.id))
                alarm_monitor->set_alarm_monitor(common::alarm_monitor());
            break;
        }
        case node_tag::common_views_dir:
        case node_tag::common_views_element:
            nav_model->remove_common_view_node(tag);
            break;
        case node_tag::private_views_dir:
        case node_tag::private_views_element:
            nav_model->remove_private_view_node(tag);
            break;
        case node_tag::maps_and_plans_dir:
        case node_tag::maps_and_plans_map:
            nav_model->remove_map_node(tag);
            break;
        default:
            return;
        }
    } catch (const std::invalid_argument& e) {
        error(function, QString::fromUtf8(e.what()));
        return;
    }
    close_floating_of(tag);
    if (tag.is_view_tree_node() && !views_setup)
        save_views(true);
}
