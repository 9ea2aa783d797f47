// Activation of tree elements: what a click on an element shows, with the
// bookkeeping of the current element, the view to go back to and the selected view;
// in the views setup mode a camera, plan or quick player goes into the current view.
#include "mainwindow/MainWindow.h"

#include "displays/VScreens.h"
#include "events/VAlarmMonitor.h"
#include "grid/VGrid.h"
#include "grid/VZoneControl.h"
#include "mainwindow/VTopPanel.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "sidenav/sidenav_proxy.h"
#include "storage/controller.h"
#include "widgets/web_view.h"

#include <QtCore/QDateTime>
#include <QtWidgets/QStackedWidget>

namespace {

using node_tag = sidenav_model::node_tag;
using tag_compound = sidenav_model::tag_compound;

} // namespace

void MainWindow::onSideNavPanelActivated(const QModelIndex&)
{
}

bool MainWindow::leave_setup(const tag_compound& tag, QModelIndex& element)
{
    if (!views_setup)
        return true;
    finish_views_setup(false, false);
    // A discarded setup puts the tree back: the element is found again.
    element = nav_model->index_of(tag);
    return element.isValid();
}

void MainWindow::onSideNavClicked(const QModelIndex& index)
{
    const QString function = QStringLiteral("onSideNavClicked");
    QModelIndex element = nav_proxy->mapToSource(index.siblingAtColumn(0));
    if (!element.isValid())
        return;
    const tag_compound tag = element.data(sidenav_model::tag_role).value<tag_compound>();

    const tag_compound previous = current_tag;
    if (tag.type != node_tag::quick_player_widget) {
        if (!previous.is_valid() || previous.is_view()) {
            back_target = back_main_grid;
            back_tag = previous;
            if (views_setup)
                nav_model->set_current(previous);
        }
        top_panel->setBackVisible(back_tag.is_valid() && previous.is_valid() && previous.type != node_tag::journal
                                  && (tag.type == node_tag::cameras_element || tag.type == node_tag::journal)
                                  && !views_setup);
        current_tag = tag;
        info(function, tr("Switched to nav element %1").arg(tag.to_string()));
    }

    switch (tag.type) {
    case node_tag::alarm_monitor: {
        if (!leave_setup(tag, element))
            break;
        const settings::user_settings& user = settings_source->user_settings();
        const int position = user.alarm_monitor_index(static_cast<int>(tag.id));
        if (position < 0)
            break;
        const common::alarm_monitor monitor = user.alarm_monitors.at(position);
        stack->setCurrentWidget(alarm_monitor);
        alarm_monitor->set_alarm_monitor(monitor);
        back_target = back_none;
        back_tag = tag_compound();
        top_panel->setSectionName(monitor.name);
        break;
    }
    case node_tag::common_views_element:
    case node_tag::private_views_element:
    case node_tag::maps_and_plans_map:
        back_target = back_main_grid;
        back_tag = tag;
        if (views_setup)
            nav_model->set_current(tag);
        if (!open_in_main_grid(tag, element.data(sidenav_model::data_role).value<common::view>())) {
            // Refused: nothing is shown, and the next start does not try it again.
            show_empty_page();
            if (settings_source->selected_view() == tag)
                settings_source->set_selected_view(tag_compound());
            break;
        }
        remember_selected_view(element);
        top_panel->setBackVisible(false);
        break;
    case node_tag::cameras_element: {
        if (views_setup) {
            // Nothing is stored until the setup ends.
            add_cameras_to_view(tag, nav_model->index_of(back_tag), true);
            break;
        }
        const auto camera = element.data(sidenav_model::data_role).value<common::camera::ident>();
        info(function, tr("Activating camera %1").arg(camera.to_string()));
        if (camera.id == 0)
            break;
        const QString name = element.data(Qt::DisplayRole).toString();
        top_panel->setSectionName(name);
        grid->set_title(name);
        stack->setCurrentWidget(grid);
        // The camera alone plays its full stream.
        grid->open_view(tag, common::view::from_camera(common::camera::ident(camera.server, camera.id)), QDateTime());
        break;
    }
    case node_tag::journal:
        if (!leave_setup(tag, element))
            break;
        // Every camera, and the live events queued while the page was hidden.
        show_journal_for_cameras({}, back_none);
        break;
    case node_tag::tm_report: {
        if (!leave_setup(tag, element))
            break;
        const QString address = element.data(sidenav_model::data_role).toString();
        const QModelIndex parent = element.parent();
        stack->setCurrentWidget(web_page);
        info(QStringLiteral("open_report"), tr("Opening report: %1").arg(address));
        web_page->open_url(QString(), address, QString());
        back_target = back_none;
        back_tag = tag_compound();
        const QString name = element.data(Qt::DisplayRole).toString();
        const bool in_group =
            parent.data(sidenav_model::tag_role).value<tag_compound>().type == node_tag::tm_report_dir;
        top_panel->setSectionName(in_group ? parent.data(Qt::DisplayRole).toString() + QLatin1Char('/') + name : name);
        break;
    }
    case node_tag::guard_monitor:
        if (!leave_setup(tag, element) || !zone_control)
            break;
        top_panel->setSectionName(QStringLiteral("Управление зонами"));
        zone_control->set_server(element.data(sidenav_model::data_role).toString());
        stack->setCurrentWidget(zone_control);
        break;
    case node_tag::maps_and_plans_plan: {
        if (views_setup && previous.is_view()) {
            grid->add_entries({element.data(sidenav_model::entry_key_role).value<storage::entry_key>()});
            break;
        }
        if (!leave_setup(tag, element))
            break;
        const common::schema plan = element.data(sidenav_model::data_role).value<common::schema>();
        top_panel->setSectionName(plan.name);
        stack->setCurrentWidget(grid);
        grid->open_plan(tag, plan);
        break;
    }
    case node_tag::monitoring:
        if (!leave_setup(tag, element) || !screens)
            break;
        if (stack->currentWidget() == screens)
            screens->restoreSettings();
        stack->setCurrentWidget(screens);
        back_target = back_none;
        back_tag = tag_compound();
        remember_selected_view(element);
        top_panel->setSectionName(QStringLiteral("Экраны"));
        break;
    case node_tag::quick_player_widget:
        if (views_setup)
            grid->add_entries({storage::entry_key(QString(), storage::quick_player, 0)});
        break;
    default:
        break;
    }
}

namespace {

bool holds_tag(const sidenav_model::record_list& records, const tag_compound& tag)
{
    for (const sidenav_model::record& r : records) {
        if (r.tag == tag || holds_tag(r.children, tag))
            return true;
    }
    return false;
}

} // namespace

bool MainWindow::is_stored_element(const tag_compound& tag) const
{
    switch (tag.type) {
    case node_tag::common_views_element: return holds_tag(settings_source->view_records(1), tag);
    case node_tag::private_views_element: return holds_tag(settings_source->view_records(2), tag);
    case node_tag::maps_and_plans_map: return holds_tag(settings_source->map_records(), tag);
    default: return true;
    }
}

void MainWindow::remember_selected_view(const QModelIndex& index)
{
    const QVariant value = index.data(sidenav_model::tag_role);
    const tag_compound tag = value.canConvert<tag_compound>() ? value.value<tag_compound>() : tag_compound();
    // A view made in the setup and not stored yet is remembered once it is stored:
    // the next start would find nothing under its tag.
    if (!is_stored_element(tag))
        return;
    settings_source->set_selected_view(tag);
}

void MainWindow::activate_tag(const tag_compound& tag)
{
    select_tag(tag);
    onSideNavClicked(proxy_index_of(tag));
}

void MainWindow::onSideNavModelRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last)
{
    for (int row = first; row <= last; ++row) {
        const tag_compound tag = nav_model->index(row, 0, parent).data(sidenav_model::tag_role).value<tag_compound>();
        if (tag.is_valid() && tag.is_view_or_map() && tag == back_tag) {
            show_empty_page();
            return;
        }
    }
}

void MainWindow::add_cameras_to_view(const tag_compound& source, const QModelIndex& view_index, bool is_current)
{
    common::camera::ident_list cameras;
    if (source.type == node_tag::cameras_server || source.type == node_tag::cameras_dir) {
        try {
            for (const sidenav_model::record& r : nav_model->cameras_of(source, false))
                cameras.append(r.data.canConvert<common::camera::ident>() ? r.data.value<common::camera::ident>()
                                                                          : common::camera::ident());
        } catch (const std::invalid_argument& e) {
            warning(QStringLiteral("add_cameras_to_view"), QString::fromUtf8(e.what()));
            return;
        }
    } else if (source.type == node_tag::cameras_element) {
        cameras.append(nav_model->index_of(source).data(sidenav_model::data_role).value<common::camera::ident>());
    } else {
        return;
    }
    if (view_index.isValid())
        add_camera_list_to_view(cameras, view_index, is_current);
}

void MainWindow::add_camera_list_to_view(const common::camera::ident_list& cameras, const QModelIndex& view_index,
                                         bool is_current)
{
    if (cameras.isEmpty() || !view_index.isValid())
        return;
    common::view view = view_index.data(sidenav_model::data_role).value<common::view>();
    common::camera::ident_list placed;
    for (const common::camera::ident& camera : cameras) {
        if (view.contains_camera(camera))
            continue;
        common::camera::ident copy = camera;
        // A one-cell view plays the full stream.
        if (view.count == 1)
            copy.data.light = false;
        if (view.add_camera(copy))
            placed.append(copy);
    }
    nav_model->setData(view_index, QVariant::fromValue(view), sidenav_model::data_role);
    if (is_current)
        grid->add_cameras(placed);
}

void MainWindow::add_entry_to_view(const storage::entry_key& key, const QModelIndex& view_index, bool is_current)
{
    if (!view_index.isValid() || key.type == storage::none)
        return;
    common::view::cell cell;
    switch (key.type) {
    case storage::map:
        cell = common::view::cell(storage::controller::instance()->get_map(key));
        break;
    case storage::plan:
        cell = common::view::cell(storage::controller::instance()->get_schema(key));
        break;
    case storage::quick_player:
        cell = common::view::cell::make_quick_player();
        break;
    default:
        break;
    }
    if (!cell.is_valid())
        return;
    common::view view = view_index.data(sidenav_model::data_role).value<common::view>();
    view.add_cell(cell);
    nav_model->setData(view_index, QVariant::fromValue(view), sidenav_model::data_role);
    if (is_current)
        grid->add_entries({key});
}
