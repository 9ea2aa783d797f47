// Activation of tree elements: what a click on an element shows, with the
// bookkeeping of the current element, the view to go back to and the selected view.
#include "mainwindow/MainWindow.h"

#include "grid/VGrid.h"
#include "mainwindow/VTopPanel.h"
#include "settings/manager.h"
#include "sidenav/sidenav_proxy.h"

#include <QtCore/QDateTime>
#include <QtWidgets/QStackedWidget>

namespace {

using node_tag = sidenav_model::node_tag;
using tag_compound = sidenav_model::tag_compound;

} // namespace

void MainWindow::onSideNavPanelActivated(const QModelIndex&)
{
}

void MainWindow::onSideNavClicked(const QModelIndex& index)
{
    const QString function = QStringLiteral("onSideNavClicked");
    const QModelIndex element = nav_proxy->mapToSource(index.siblingAtColumn(0));
    if (!element.isValid())
        return;
    const tag_compound tag = element.data(sidenav_model::tag_role).value<tag_compound>();

    if (tag.type != node_tag::quick_player_widget) {
        const tag_compound previous = current_tag;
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
    case node_tag::common_views_element:
    case node_tag::private_views_element:
    case node_tag::maps_and_plans_map:
        back_target = back_main_grid;
        back_tag = tag;
        if (views_setup)
            nav_model->set_current(tag);
        open_in_main_grid(tag, element.data(sidenav_model::data_role).value<common::view>());
        remember_selected_view(element);
        top_panel->setBackVisible(false);
        break;
    case node_tag::cameras_element: {
        if (views_setup)
            break;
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
        // Every camera, and the live events queued while the page was hidden.
        show_journal_for_cameras({}, back_none);
        break;
    default:
        break;
    }
}

void MainWindow::remember_selected_view(const QModelIndex& index)
{
    const QVariant tag = index.data(sidenav_model::tag_role);
    settings_source->set_selected_view(tag.canConvert<tag_compound>() ? tag.value<tag_compound>() : tag_compound());
}
