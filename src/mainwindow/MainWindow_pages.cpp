// Pages of the central stack and helpers of the tree: opening in the main grid, the
// empty page, selecting and revealing an element, the side panel's state.
#include "mainwindow/MainWindow.h"

#include "widgets/dialog_runners.h"

#include "events/VEvents.h"
#include "grid/VGrid.h"
#include "mainwindow/VTopPanel.h"
#include "sidenav/VSideNav.h"
#include "sidenav/sidenav_proxy.h"

#include <QtCore/QItemSelectionModel>
#include <QtCore/QTimer>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStackedWidget>

using tag_compound = sidenav_model::tag_compound;

void MainWindow::show_journal(const db::events::event_filter& filter, int target)
{
    const bool with_cameras = !filter.cameras.isEmpty();
    if (!with_cameras && target != back_none)
        return;
    top_panel->setBackVisible(target != back_none);
    if (with_cameras)
        events->apply_filter(filter);
    back_target = target;
    if (target == back_main_grid) {
        back_tag = current_tag;
        grid_focus = false;
    }
    stack->setCurrentWidget(events);
    if (!with_cameras)
        events->reset_filter();
    top_panel->setSectionName(QStringLiteral("Журнал событий"));
    select_tag(tag_compound(sidenav_model::node_tag::journal, 0));
}

void MainWindow::show_journal_for_cameras(const common::camera::ident_list& cameras, int target)
{
    if (cameras.isEmpty() && target != back_none)
        return;
    db::events::event_filter filter;
    for (const common::camera::ident& camera : cameras)
        filter.add_camera(camera);
    show_journal(filter, target);
}

bool MainWindow::view_fits(const common::view& view)
{
    if (view.view_type != 1 || view.cell_count() <= common::view::grid_config::max_shown_cells)
        return true;
    const QSize size = view.grid_size();
    warning(QStringLiteral("view_fits"),
            QStringLiteral("View %1 of %2x%3 cells is not opened: more than %4 cells")
                .arg(view.id)
                .arg(size.width())
                .arg(size.height())
                .arg(common::view::grid_config::max_shown_cells));
    const int side = static_cast<int>(common::view::grid_config::max_shown_side);
    widgets::dialog_runners::run_message(
        this, QMessageBox::Warning, QStringLiteral("Вид не открыт"),
        QStringLiteral("Вид «%1» из %2×%3 ячеек слишком велик: открываются виды не больше %4×%5 ячеек.")
            .arg(view.name)
            .arg(size.width())
            .arg(size.height())
            .arg(side)
            .arg(side),
        QMessageBox::Ok);
    return false;
}

bool MainWindow::open_in_main_grid(const tag_compound& tag, const common::view& view)
{
    if (!view_fits(view))
        return false;
    top_panel->setSectionName(view.name);
    grid->set_title(view.name);
    if (view.view_type == 1) {
        if (view.count == 0 && !view.grid.is_valid())
            return true;
        stack->setCurrentWidget(grid);
        grid->open_view(tag, view, QDateTime());
    } else if (view.view_type == 2) {
        stack->setCurrentWidget(grid);
        grid->open_map(tag, view.bounds);
    }
    return true;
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

void MainWindow::schedule_sidenav_fit()
{
    if (sidenav_fit_pending)
        return;
    sidenav_fit_pending = true;
    QTimer::singleShot(0, this, [this] {
        sidenav_fit_pending = false;
        fit_sidenav_to_names();
    });
}

void MainWindow::fit_sidenav_to_names()
{
    if (!splitter || !isVisible() || sidenav_collapsed || sidenav_sized_by_user)
        return;
    const int shown = splitter->sizes().value(0);
    if (shown <= 0 || shown >= max_sidenav_width)
        return;
    // What the panel holds besides the tree across (none as built; kept should it change).
    const int beside = sidenav_container->width() - sidenav->width();
    const int wanted = std::min(int(max_sidenav_width), sidenav->wanted_width() + std::max(0, beside));
    if (wanted <= shown)
        return;
    const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
    splitter->setSizes({wanted, std::max(0, total - wanted)});
    sync_sidenav_state();
}
