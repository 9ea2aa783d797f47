// Pages of the central stack and helpers of the tree: opening in the main grid, the
// empty page, selecting and revealing an element, the side panel's state.
#include "mainwindow/MainWindow.h"

#include "grid/VGrid.h"
#include "mainwindow/VTopPanel.h"
#include "sidenav/VSideNav.h"
#include "sidenav/sidenav_proxy.h"

#include <QtCore/QItemSelectionModel>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStackedWidget>

using tag_compound = sidenav_model::tag_compound;

void MainWindow::open_in_main_grid(const tag_compound& tag, const common::view& view)
{
    top_panel->setSectionName(view.name);
    grid->set_title(view.name);
    if (view.view_type == 1) {
        if (view.count == 0 && !view.grid.is_valid())
            return;
        stack->setCurrentWidget(grid);
        grid->open_view(tag, view, QDateTime());
    } else if (view.view_type == 2) {
        stack->setCurrentWidget(grid);
        grid->open_map(tag, view.bounds);
    }
}

void MainWindow::show_empty_page()
{
    stack->setCurrentWidget(start_widget);
    top_panel->setSectionName(QString());
    if (views_setup)
        nav_model->set_current(back_tag);
    else
        back_tag = tag_compound();
}

QModelIndex MainWindow::proxy_index_of(const tag_compound& tag) const
{
    return nav_proxy->mapFromSource(nav_model->index_of(tag));
}

void MainWindow::select_tag(const tag_compound& tag)
{
    QItemSelectionModel* selection = sidenav->selectionModel();
    selection->clear();
    const QModelIndex index = proxy_index_of(tag);
    if (!index.isValid())
        return;
    selection->select(index, QItemSelectionModel::SelectCurrent | QItemSelectionModel::Rows);
    sidenav->scrollTo(index, QAbstractItemView::EnsureVisible);
}

void MainWindow::reveal_tag(const tag_compound& tag)
{
    if (!nav_model->contains(tag))
        return;
    QList<QModelIndex> chain;
    for (QModelIndex index = nav_model->index_of(tag); index.isValid(); index = index.parent())
        chain.prepend(nav_proxy->mapFromSource(index));
    for (const QModelIndex& index : chain) {
        if (index.isValid())
            sidenav->expand(index);
    }
    const QModelIndex element = proxy_index_of(tag);
    QItemSelectionModel* selection = sidenav->selectionModel();
    if (element.isValid() && !selection->selectedIndexes().contains(element)) {
        selection->clear();
        selection->select(element, QItemSelectionModel::SelectCurrent | QItemSelectionModel::Rows);
    }
}

void MainWindow::sync_sidenav_state()
{
    QWidget* side = splitter->widget(0);
    const bool collapsed = !side || side->visibleRegion().isEmpty();
    if (!collapsed) {
        sidenav_width = splitter->sizes().value(0);
        top_panel->setSideNavWidth(int(sidenav_width));
    }
    if (collapsed != sidenav_collapsed) {
        sidenav_collapsed = collapsed;
        top_panel->setSideNavCollapsed(collapsed);
    }
}
