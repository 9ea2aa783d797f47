// The window's signal connections, in the order construction makes them.
#include "mainwindow/MainWindow.h"

#include "db/events/manager.h"
#include "debug/VJournalWindow.h"
#include "events/VEvents.h"
#include "grid/VGrid.h"
#include "intercom/sip_client.h"
#include "settings/manager.h"
#include "sidenav/VSideNav.h"
#include "sidenav/VSideNavBottomPanel.h"
#include "sidenav/sidenav_proxy.h"

#include <QtWidgets/QShortcut>
#include <QtWidgets/QSplitter>

using node_tag = sidenav_model::node_tag;
using tag_compound = sidenav_model::tag_compound;

// The panels' signals, in the order construction makes them; the receivers of the
// other sections join as they come.
void MainWindow::connect_panels()
{
    // The main grid edits the shown view and moves the shown map.
    connect(grid, &VGrid::view_data_changed, this, &MainWindow::p_players_view_data_changed);
    connect(grid, &VGrid::map_bounds_changed, this, &MainWindow::on_map_bounds_changed);
    // The views setup ends with its save or cancel button.
    connect(sidenav_bottom_panel, &VSideNavBottomPanel::setup_finished, this, &MainWindow::on_views_setup_finished);
    // A click on a tree element shows it.
    connect(sidenav, &QAbstractItemView::clicked, this, &MainWindow::onSideNavClicked);
    // The shown view leaves with its element.
    connect(nav_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &MainWindow::onSideNavModelRowsAboutToBeRemoved);
    connect(splitter, &QSplitter::splitterMoved, this, [this](int, int) { sync_sidenav_state(); });
    // The journal's unread events become the badges of its element and the events root.
    connect(events, &VEvents::unread_event, this, &MainWindow::p_events_unread_event);
}

// The journal viewer on Alt+L, with the debug shortcuts on.
void MainWindow::make_shortcuts(bool debug_shortcuts)
{
    if (debug_shortcuts) {
        auto* journal_shortcut = new QShortcut(QKeySequence(QStringLiteral("Alt+L")), this);
        journal_shortcut->setContext(Qt::WindowShortcut);
        connect(journal_shortcut, &QShortcut::activated, journal_shortcut,
                [] { debug::VJournalWindow::show_instance(false); });
    }
}

// The event service decides whether the screens root shows while monitoring is
// hidden; its streams' losses and recoveries become system messages.
void MainWindow::connect_event_service()
{
    db::events::manager* manager = db::events::manager::instance();
    connect(manager, &db::events::manager::sse_allowed, this, [this](bool allowed) {
        const tag_compound screens_tag(node_tag::screens, 0);
        const QModelIndex index = nav_model->index_of(screens_tag, 2);
        emit nav_model->dataChanged(index, index, {Qt::DisplayRole});
        nav_proxy->set_hidden(screens_tag, !allowed && settings_source->app_settings().monitoring_hidden);
    });
    connect(manager, &db::events::manager::sse_connection, this, &MainWindow::on_sse_connection);
    // Plan events reload the plans.
    connect(manager, &db::events::manager::sse_event, this, &MainWindow::on_sse_event);
}

// The SIP state follows on the access-control root's badge.
void MainWindow::connect_sip()
{
    connect(db::sip::client::instance(), &db::sip::client::state_changed, this, &MainWindow::on_sip_state_changed);
}
