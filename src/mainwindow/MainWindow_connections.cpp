// The window's signal connections, in the order construction makes them.
#include "mainwindow/MainWindow.h"

#include "db/events/manager.h"
#include "debug/VEventsDebug.h"
#include "debug/engineering_menu.h"
#include "displays/activator.h"
#include "displays/layout.h"
#include "displays/profiles_menu.h"
#include "displays/scheduler.h"
#include "downloads/VDownloads.h"
#include "downloads/manager.h"
#include "debug/VJournalWindow.h"
#include "displays/VScreens.h"
#include "events/VAlarmMonitor.h"
#include "events/VEvents.h"
#include "events/VPopupPanel.h"
#include "grid/VGrid.h"
#include "grid/VGridView.h"
#include "grid/VZoneControl.h"
#include "mainwindow/VTopPanel.h"
#include "mainwindow/popup_keep_clear.h"
#include "widgets/web_view.h"
#include "intercom/sip_client.h"
#include "settings/manager.h"
#include "sidenav/VSideNav.h"
#include "sidenav/VSideNavBottomPanel.h"
#include "settings_ui/SettingsWindow.h"
#include "sidenav/sidenav_proxy.h"

#include <QtWidgets/QMenu>
#include <QtWidgets/QShortcut>
#include <QtWidgets/QSplitter>

using node_tag = sidenav_model::node_tag;
using tag_compound = sidenav_model::tag_compound;

// The panels' signals, in the order construction makes them; the receivers of the
// other sections join as they come.
void MainWindow::connect_panels()
{
    // The alarm screen asks for the journal.
    connect(alarm_monitor, &VAlarmMonitor::bookmark_journal_requested, this,
            &MainWindow::s_grid_bookmark_journal_requested);
    connect(alarm_monitor, &VAlarmMonitor::player_bookmark_journal_requested, this,
            &MainWindow::s_players_bookmark_journal_requested);
    connect(alarm_monitor, &VAlarmMonitor::player_events_requested, this, &MainWindow::onPlayerEventsClicked);
    // A report page opens cameras in a floating window.
    connect(web_page, &web_view::open_floating_cameras, web_page,
            [this](QWidget* const parent, common::camera::ident_list cameras, QDateTime date) {
                open_floating_cameras(parent, tag_compound(), cameras, date);
            });
    // The main grid: focus, the shown view and map, floating cameras and plans.
    connect(grid, &VGrid::camera_focused, this, &MainWindow::s_players_camera_focused);
    connect(grid, &VGrid::camera_unfocused, this, &MainWindow::s_players_camera_unfocused);
    connect(grid, &VGrid::view_data_changed, this, &MainWindow::p_players_view_data_changed);
    connect(grid, &VGrid::map_bounds_changed, this, &MainWindow::on_map_bounds_changed);
    connect(grid, &VGrid::open_floating_cameras, grid, [this](QWidget* const parent, common::camera::ident_list cameras) {
        open_floating_cameras(parent, tag_compound(), cameras, QDateTime());
    });
    connect(grid, &VGrid::open_floating_plan, this,
            [this](QWidget* const parent, QString url) { open_floating_plan(parent, url); });
    VGridView* cells = grid->grid();
    connect(cells, &VGridView::bookmark_journal_requested, this, &MainWindow::s_grid_bookmark_journal_requested);
    connect(cells, &VGridView::eventsButtonClicked, this, &MainWindow::onTimelineEventsClicked);
    connect(cells, &VGridView::player_events_requested, this, &MainWindow::onPlayerEventsClicked);
    connect(cells, &VGridView::player_bookmark_journal_requested, this,
            &MainWindow::s_players_bookmark_journal_requested);
    // A click on an event popup opens the event in the journal.
    connect(popup_panel, &VPopupPanel::event_clicked, this, &MainWindow::s_popup_clicked);
    // The top panel.
    connect(top_panel, &VTopPanel::back, this, &MainWindow::p_top_panel_back);
    connect(top_panel, &VTopPanel::search_changed, this, &MainWindow::p_top_panel_search_changed);
    connect(top_panel, &VTopPanel::section_clicked, this, &MainWindow::p_top_panel_section_clicked);
    connect(top_panel, &VTopPanel::download_clicked, this, [this] { p_top_panel_open_download_manager(QUuid()); });
    if (screens) {
        connect(screens, &VScreens::bookmark_journal_requested, this, &MainWindow::s_grid_bookmark_journal_requested);
        connect(screens, &VScreens::camera_focused, this, &MainWindow::p_screens_camera_focused);
        connect(screens, &VScreens::events_clicked, this, &MainWindow::p_screens_events_clicked);
        connect(screens, &VScreens::player_bookmark_journal_requested, this,
                &MainWindow::s_players_bookmark_journal_requested);
        connect(screens, &VScreens::player_events_requested, this, &MainWindow::onPlayerEventsClicked);
    }
    // The views setup ends with its save or cancel button.
    connect(sidenav_bottom_panel, &VSideNavBottomPanel::setup_finished, this, &MainWindow::on_views_setup_finished);
    // A click on a tree element shows it.
    connect(sidenav, &QAbstractItemView::clicked, this, &MainWindow::onSideNavClicked);
    // The shown view leaves with its element.
    connect(nav_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &MainWindow::onSideNavModelRowsAboutToBeRemoved);
    connect(splitter, &QSplitter::splitterMoved, this, &MainWindow::p_spitter_splitterMoved);
    // The side panel widens as far as it may to show the names whole.
    connect(nav_proxy, &QAbstractItemModel::rowsInserted, this, &MainWindow::schedule_sidenav_fit);
    connect(nav_proxy, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QVector<int>& roles) {
                if (roles.isEmpty() || roles.contains(Qt::DisplayRole)
                    || roles.contains(sidenav_model::notifications_role))
                    schedule_sidenav_fit();
            });
    connect(nav_proxy, &QAbstractItemModel::modelReset, this, &MainWindow::schedule_sidenav_fit);
    connect(nav_proxy, &QAbstractItemModel::layoutChanged, this, &MainWindow::schedule_sidenav_fit);
    connect(sidenav, &QTreeView::expanded, this, &MainWindow::schedule_sidenav_fit);
    // The journal's unread events become the badges of its element and the events root.
    connect(events, &VEvents::unread_event, this, &MainWindow::p_events_unread_event);
    // Live events the shown journal could not keep up with: one line in the messages.
    connect(events, &VEvents::live_events_not_shown, this, &MainWindow::p_events_live_events_not_shown);
    // A zone control's plan opens in a floating window.
    if (zone_control)
        connect(zone_control, &VZoneControl::open_floating_plan, this, &MainWindow::open_floating_zone_plan);
}

// The profiles menu asks for the settings of profiles and tells of changed profiles.
void MainWindow::connect_profiles()
{
    connect(profiles_menu, &displays::profiles_menu::profiles_changed, this, &MainWindow::on_profiles_changed);
    connect(profiles_menu, &displays::profiles_menu::settings_requested, this, [this] {
        run_settings_page(int(settings::ui::page_ident::monitors), QVariant(), {});
        after_settings();
    });
}

// Downloads, settings, account, engineering and the tree's menus, buttons and names.
void MainWindow::connect_slots()
{
    connect(alarm_monitor, &VAlarmMonitor::video_download_requested, this,
            &MainWindow::s_grid_video_download_requested);
    connect(downloads, &VDownloads::displayed, this, &MainWindow::s_downloads_displayed);
    connect(downloads, &VDownloads::settings_requested, this, &MainWindow::s_downloads_settings_requested);
    connect(downloads::manager::instance(), &downloads::manager::global_status, this,
            [this](downloads::manager::record_status status) { set_download_color(int(status)); });
    connect(engineering_menu, &utils::engineering_menu::triggered, this,
            &MainWindow::p_top_panel_engineering_menu_triggered);
    connect(grid, &VGrid::video_download_requested, this, &MainWindow::s_grid_video_download_requested);
    connect(popup_panel, &VPopupPanel::open_download, this, &MainWindow::s_popup_open_download);
    connect(popup_panel, &VPopupPanel::open_download_folder, this, &MainWindow::s_popup_open_download_folder);
    connect(popup_panel, &VPopupPanel::open_download_manger, this, &MainWindow::s_popup_open_download_manager);
    // The popups never cover the top panel or the buttons whose clicks made them,
    // also when a bar shows under the strip later.
    auto* keep_clear = new popup_keep_clear(popup_panel, this, top_panel);
    popup_panel->set_keep_clear([keep_clear] { return keep_clear->areas(); });
    connect(top_panel, &VTopPanel::settings_clicked, this, &MainWindow::settingsButtonClicked);
    connect(top_panel, &VTopPanel::profiles_clicked, this, &MainWindow::p_top_panel_profiles);
    top_panel->setProfilesVisible(settings_source->videowall_enabled());
    update_profiles_indicator();
    connect(top_panel, &VTopPanel::engineering_menu, this, &MainWindow::p_top_panel_engineering_menu_requested);
    connect(top_panel, &VTopPanel::logout_clicked, this, &MainWindow::p_top_lanel_logout_clicked);
    connect(top_panel, &VTopPanel::play_sound, this, &MainWindow::p_top_panel_play_sound);
    if (screens)
        connect(screens, &VScreens::video_download_requested, this, &MainWindow::s_grid_video_download_requested);
    connect(sidenav, &QWidget::customContextMenuRequested, this, &MainWindow::on_sidenav_context_menu);
    connect(sidenav, &VSideNav::element_button, this, &MainWindow::p_sidenav_element_button);
    connect(sidenav, &VSideNav::element_named, this, &MainWindow::p_sidenav_element_named);
    connect(events, &VEvents::video_download_requested, this, &MainWindow::s_grid_video_download_requested);
    // The profiles button's colour follows the schedules and the manual mode.
    connect(displays::activator::instance(), &displays::activator::manual_mode_changed, this,
            [this](bool) { update_profiles_indicator(); });
    connect(displays::scheduler::instance(), &displays::scheduler::status_changed, this,
            [this](displays::scheduler::status) { update_profiles_indicator(); });
}

// The journal viewer on Alt+L, with the debug shortcuts on; the settings on Alt+S.
void MainWindow::make_shortcuts(bool debug_shortcuts)
{
    if (debug_shortcuts) {
        auto* journal_shortcut = new QShortcut(QKeySequence(QStringLiteral("Alt+L")), this);
        journal_shortcut->setContext(Qt::WindowShortcut);
        connect(journal_shortcut, &QShortcut::activated, journal_shortcut,
                [] { debug::VJournalWindow::show_instance(false); });
    }
    auto* settings_shortcut = new QShortcut(QKeySequence(QStringLiteral("Alt+S")), this);
    settings_shortcut->setContext(Qt::WindowShortcut);
    connect(settings_shortcut, &QShortcut::activated, settings_shortcut, [this] { settingsButtonClicked(); });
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

    // The event-stream inspector hears the manager after the fact. The fetched map
    // is the manager's and may change before the queued call runs: it goes as a copy.
    VEventsDebug* inspector = events_debug;
    connect(manager, &db::events::manager::fetchSortedEvents, inspector,
            [inspector](int camera_id, QMap<unsigned long long, QJsonObject>* events, common::camera::ident) {
                if (!events)
                    return;
                auto copy = std::make_shared<QMap<unsigned long long, QJsonObject>>(*events);
                QMetaObject::invokeMethod(
                    inspector, [inspector, camera_id, copy] { inspector->addSortedEvents(camera_id, copy.get()); },
                    Qt::QueuedConnection);
            },
            Qt::DirectConnection);
    connect(manager, &db::events::manager::sse_connection, inspector, &VEventsDebug::sse_connection,
            Qt::QueuedConnection);
    // Events straight from the stream: a queued call for each event of a flood cost a
    // wake-up of the event loop apiece, also while nothing is captured.
    connect(manager, &db::events::manager::sse_event, inspector, &VEventsDebug::sse_event);
}

// The SIP state follows on the access-control root's badge.
void MainWindow::connect_sip()
{
    connect(db::sip::client::instance(), &db::sip::client::state_changed, this, &MainWindow::on_sip_state_changed);
}
