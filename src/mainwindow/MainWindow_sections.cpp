// Sections and navigation: the journal requested from grids, players, the
// monitoring screen and popups, the download manager page, the back button and the
// states it returns to, the focus of players, the side panel's folding and the
// search of the tree.
#include "mainwindow/MainWindow.h"

#include "displays/VScreens.h"
#include "downloads/VDownloads.h"
#include "events/VEvents.h"
#include "grid/VGrid.h"
#include "mainwindow/VTopPanel.h"
#include "sidenav/VSideNav.h"
#include "sidenav/sidenav_expansion.h"
#include "sidenav/sidenav_proxy.h"

#include <QtCore/QRegularExpression>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStackedWidget>

using node_tag = sidenav_model::node_tag;
using tag_compound = sidenav_model::tag_compound;

namespace {

const QString journal_name = QStringLiteral("Журнал событий");
// Archive bookmarks among the event subjects.
constexpr int bookmark_subject = 215;

db::events::event_filter camera_filter(const common::camera::ident_list& cameras, bool bookmarks)
{
    db::events::event_filter filter;
    for (const common::camera::ident& camera : cameras)
        filter.add_camera(camera);
    if (bookmarks)
        filter.subjects.append(bookmark_subject);
    return filter;
}

} // namespace

void MainWindow::onEventsClicked()
{
    stack->setCurrentWidget(events);
    top_panel->setSectionName(journal_name);
}

void MainWindow::onTimelineEventsClicked(common::camera::ident_list cameras)
{
    if (grid->in_focus_mode())
        grid->exit_focus_mode();
    show_journal_for_cameras(cameras, back_main_grid);
}

void MainWindow::p_screens_events_clicked(common::camera::ident_list cameras)
{
    show_journal_for_cameras(cameras, back_monitoring);
}

void MainWindow::s_grid_bookmark_journal_requested(common::camera::ident_list cameras)
{
    const db::events::event_filter filter = camera_filter(cameras, true);
    if (grid->in_focus_mode())
        grid->exit_focus_mode();
    if (filter.cameras.isEmpty())
        return;
    top_panel->setBackVisible(true);
    events->apply_filter(filter);
    back_target = back_main_grid;
    back_tag = current_tag;
    grid_focus = false;
    stack->setCurrentWidget(events);
    top_panel->setSectionName(journal_name);
    select_tag(tag_compound(node_tag::journal, 0));
}

void MainWindow::onPlayerEventsClicked(common::camera::ident_list cameras)
{
    const db::events::event_filter filter = camera_filter(cameras, false);
    open_floating_window(tag_compound(node_tag::journal, 0), true, &filter);
}

void MainWindow::s_players_bookmark_journal_requested(common::camera::ident_list cameras)
{
    const db::events::event_filter filter = camera_filter(cameras, true);
    open_floating_window(tag_compound(node_tag::journal, 0), true, &filter);
}

void MainWindow::s_popup_clicked(db::events::ident id, db::events::event_ptr event)
{
    stack->setCurrentWidget(events);
    top_panel->setSectionName(journal_name);
    const tag_compound journal(node_tag::journal, 0);
    select_tag(journal);
    onSideNavClicked(proxy_index_of(journal));
    if (windowState().testFlag(Qt::WindowMinimized))
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    VFramelessWindow::activateWindow();
    events->open_event(id, std::move(event));
}

void MainWindow::s_players_camera_focused(uint slot, common::camera::ident camera)
{
    Q_UNUSED(slot)
    Q_UNUSED(camera)
    top_panel->setBackVisible(true);
    back_target = back_main_grid;
    grid_focus = true;
}

void MainWindow::s_players_camera_unfocused(uint slot, common::camera::ident camera)
{
    Q_UNUSED(slot)
    Q_UNUSED(camera)
    top_panel->setBackVisible(false);
    back_target = back_main_grid;
    grid_focus = false;
}

void MainWindow::p_screens_camera_focused(bool focused)
{
    back_target = back_monitoring;
    screens_focus = focused;
    top_panel->setBackVisible(focused);
}

void MainWindow::p_top_panel_back()
{
    switch (back_target) {
    case back_monitoring: {
        // A floating monitoring window may set this target while the section is hidden.
        if (!screens)
            break;
        if (screens_focus)
            screens->leaveFocusMode();
        const tag_compound monitoring(node_tag::monitoring, 0);
        select_tag(monitoring);
        onSideNavClicked(proxy_index_of(monitoring));
        break;
    }
    case back_main_grid:
        if (grid_focus)
            grid->exit_focus_mode();
        else if (back_tag.is_valid())
            activate_tag(back_tag);
        break;
    case back_journal: {
        const tag_compound journal(node_tag::journal, 0);
        select_tag(journal);
        onSideNavClicked(proxy_index_of(journal));
        break;
    }
    default:
        break;
    }
    top_panel->setBackVisible(false);
}

void MainWindow::p_top_panel_open_download_manager(QUuid id)
{
    if (stack->currentWidget() == events)
        back_target = back_journal;
    else if (screens && stack->currentWidget() == screens)
        back_target = back_monitoring;
    top_panel->setBackVisible(true);
    stack->setCurrentWidget(downloads);
    top_panel->setSectionName(QStringLiteral("Менеджер загрузок"));
    if (!id.isNull())
        downloads->focus_download(id);
}

void MainWindow::p_top_panel_section_clicked()
{
    const int total = width();
    if (sidenav_collapsed)
        splitter->setSizes({int(sidenav_width), total - int(sidenav_width)});
    else
        splitter->setSizes({0, total});
    sidenav_collapsed = !sidenav_collapsed;
    top_panel->setSideNavCollapsed(sidenav_collapsed);
}

void MainWindow::p_spitter_splitterMoved(int pos, int index)
{
    Q_UNUSED(pos)
    Q_UNUSED(index)
    sidenav_sized_by_user = true;
    sync_sidenav_state();
}

void MainWindow::p_top_panel_search_changed(QString text)
{
    // The tree folds before the filter changes: under expanded rows the proxy's
    // removals and insertions each make the tree lay out again (seconds at 50 000
    // cameras), under folded ones they cost nearly nothing. The rows then open in
    // parts, from the top, so that no key holds the GUI thread for the whole tree.
    search_expansion->cancel();
    sidenav->collapseAll();
    nav_proxy->setFilterRegularExpression(
        QRegularExpression(QRegularExpression::escape(text), QRegularExpression::CaseInsensitiveOption));
    if (!text.isEmpty()) {
        search_expansion->start();
        return;
    }
    if (current_tag.is_valid())
        reveal_tag(current_tag);
}
