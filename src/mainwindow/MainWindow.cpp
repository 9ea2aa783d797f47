#include "mainwindow/MainWindow.h"

#include "api/auth_events.h"
#include "api/client.h"
#include "api/user_info.h"
#include "styling/facility.h"
#include "core/logs/journal.h"
#include "core/utils/accessibility.h"
#include "core/utils/constants.h"
#include "core/utils/desktop.h"
#include "db/events/manager.h"
#include "db/preview_cache.h"
#include "db/server.h"
#include "db/servers.h"
#include "debug/VAppParamsWindow.h"
#include "debug/VEventsDebug.h"
#include "debug/engineering_menu.h"
#include "displays/VScreens.h"
#include "displays/layout.h"
#include "displays/VProfileEditDialog.h"
#include "displays/profiles_menu.h"
#include "downloads/VDownloads.h"
#include "downloads/manager.h"
#include "displays/reports_provider.h"
#include "events/VAlarmMonitor.h"
#include "events/VEvents.h"
#include "events/VMessages.h"
#include "events/VPopupPanel.h"
#include "grid/VGrid.h"
#include "grid/VZoneControl.h"
#include "intercom/VPlayAudioDialog.h"
#include "intercom/sip_client.h"
#include "mainwindow/VTopPanel.h"
#include "mainwindow/session_monitor.h"
#include "player/screen_recorder.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "settings_ui/ServersDialog.h"
#include "settings_ui/SettingsWindow.h"
#include "sidenav/VSideNav.h"
#include "sidenav/VSideNavBottomPanel.h"
#include "sidenav/sidenav_expansion.h"
#include "sidenav/sidenav_proxy.h"
#include "storage/controller.h"
#include "widgets/VFramelessCentralWidget.h"
#include "widgets/VPageStack.h"
#include "widgets/plain_tool_tips.h"
#include "widgets/web_view.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QIcon>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QSystemTrayIcon>
#include <QtWidgets/QVBoxLayout>

#include <memory>
#include <stdexcept>

// The resource library is static: its images are registered before first use.
static void init_images()
{
    Q_INIT_RESOURCE(images);
    Q_INIT_RESOURCE(svg);
}

namespace {

using node_tag = sidenav_model::node_tag;
using tag_compound = sidenav_model::tag_compound;

const QString zone_icon = QStringLiteral(":svg/sidenav/zone.svg");

// A page of a section whose own class comes later: an empty widget under its name.
QWidget* placeholder_page(QWidget* parent, const QString& name)
{
    auto* page = new QWidget(parent);
    page->setObjectName(name);
    return page;
}

} // namespace

MainWindow::MainWindow()
    : MainWindow(environment{})
{
}

MainWindow::MainWindow(const environment& env)
    : VFramelessWindow(nullptr)
    , mixins::logging::writer(logs::category::core, QStringLiteral("window"))
{
    build(env);
}

void MainWindow::build(const environment& env)
{
    const QString function = QStringLiteral("MainWindow");
    settings_source = env.settings ? env.settings : settings::manager::instance();
    // Every tool tip of the window's pages, popups and dialogs shown as written.
    widgets::plain_tool_tips::install();
    clock = utils::clock::or_system(env.clock);
    open_meter = utils::time_meter(clock);
    restore_delay_ms = env.restore_delay_ms;
    update_offer_delay_ms = env.update_offer_delay_ms;
    web_engine_start_delay_ms = env.web_engine_start_delay_ms;
    cloud_box_delay_ms = env.cloud_version_box_delay_ms;
    restart_to_login = env.restart_to_login ? env.restart_to_login : std::function<void()>(&utils::restart_to_login);
    qRegisterMetaType<MainWindow::group>("MainWindow::group");
    qRegisterMetaType<MainWindow::menu_tag>("MainWindow::menu_tag");
    qRegisterMetaType<MainWindow::monitor_target>("MainWindow::monitor_target");

    utils::accessibility::set_identity(this, QStringLiteral("main_window"), QStringLiteral("Главное окно Велунар"),
                                       QString());
    setWindowTitle(utils::product_name());

    const settings::app_settings app = settings_source->app_settings();
    const settings::debug_settings debug = settings_source->debug_settings();
    const settings::user_settings& user = settings_source->user_settings();
    const int check_interval = user.common.na_camera_check_interval;

    db::events::manager* event_cache = db::events::manager::instance();
    event_cache->set_enabled(user.cache.events.enabled);
    event_cache->set_max_count(user.cache.events.count);
    event_cache->set_max_lifecycle(int(user.cache.events.lifetime));
    db::cache::preview* previews = db::cache::preview::instance();
    previews->set_enabled(user.cache.image.enabled);
    previews->set_max_lifecycle(int(user.cache.image.lifetime));

    db::servers* registry = db::servers::instance();
    registry->for_each([](db::server* s) {
        storage::controller::instance()->add_server(s->ident());
        return true;
    });
    registry->set_check_interval(check_interval);
    settings_source->subscribe(this);

    // The window's own sheets go on while it has no children, and every child is
    // made in its final place: a sheet set on a built tree, or a styled subtree moved
    // to another parent, restyles every widget below it once more.
    styling::facility* styles = styling::facility::instance();
    styles->add(QStringLiteral("Основное окно"), this, {QStringLiteral("global")});
    styles->add(QStringLiteral("Заголовок безромочного окна"), this,
                {QStringLiteral("global"), QStringLiteral("VTitleBar")});
    QWidget* content = build_frame();

    engineering_menu = new utils::engineering_menu(this, settings_source);
    app_params_window = new debug::VAppParamsWindow(this, settings_source);
    events_debug = new VEventsDebug(nullptr, settings_source);

    messages = new VMessages(this, clock);
    // Called on the journal's writing thread: handed over to this one. The window
    // takes the listener away before it goes.
    logs::journal::instance()->set_file_failure_listener([this](const QString& path) {
        QMetaObject::invokeMethod(this, [this, path] { on_log_file_failed(path); }, Qt::QueuedConnection);
    });
    logs::journal::instance()->set_file_write_listener(
        [this](const QString& path, bool failing, const QString& reason, qint64 lost) {
            QMetaObject::invokeMethod(
                this, [this, path, failing, reason, lost] { on_log_file_write(path, failing, reason, lost); },
                Qt::QueuedConnection);
        });
    servers_dialog = new ServersDialog(this);

    // Display profiles open their windows through the tree, as the user does.
    displays::layout::services layout_services;
    layout_services.settings = settings_source;
    layout_services.clock = clock;
    display_layout = new displays::layout(
        this, [this](const settings::structures::assignment& assignment) { return window_for_assignment(assignment); },
        [this] { return floating_windows; }, this, layout_services);

    profiles_menu = new displays::profiles_menu(this, display_layout, this, layout_services);
    // The profile editor fills a profile from the windows open now.
    VProfileEditDialog::setLayoutCapture([layout = QPointer<displays::layout>(display_layout)](qint64 profile_id) {
        return layout ? layout->capture_current(profile_id) : QList<settings::structures::assignment>();
    });
    connect_profiles();

    // The display-profile editor offers the reports of the tree.
    displays::set_reports_provider([this] { return report_links(); });

    play_audio_dialog = new VPlayAudioDialog(this);
    nav_model = new sidenav_model(this, settings_source);
    alarm_monitor = new VAlarmMonitor(stack, clock);
    // The screens reach the settings window only through this runner.
    VAlarmMonitor::set_settings_runner([](QWidget* parent, int page, const QVariant& data, const QList<int>& pages) {
        QList<settings::ui::page_ident> only;
        for (const int listed : pages)
            only << static_cast<settings::ui::page_ident>(listed);
        SettingsWindow window(parent);
        return window.open_page(static_cast<settings::ui::page_ident>(page), data, only);
    });
    popup_panel = new VPopupPanel(nullptr, clock);
    start_widget = placeholder_page(stack, QStringLiteral("main_start_widget"));

    build_sidenav();
    let_events_run();

    const db::server* main_server = registry->find(QString());
    if (!main_server)
        error(function, QStringLiteral("No main server: the window opens without its parts"));
    top_panel = new VTopPanel(content);
    top_panel->setLogoutVisible(true);
    top_panel->setSideNavWidth(int(sidenav_width));
    top_panel->setPlaySoundVisible(main_server && main_server->has_intercoms());

    grid = new VGrid(stack);
    grid->setObjectName(QStringLiteral("main_grid"));
    if (!app.monitoring_hidden)
        screens = new VScreens(stack, settings_source, nullptr, QStringLiteral("Мониторинг"));

    add_guard_monitors();
    let_events_run();

    events = new VEvents(stack, nullptr, QStringLiteral("Панель событий"), false);
    events->setObjectName(QStringLiteral("events"));
    let_events_run();
    events->fill_filters();
    downloads = new VDownloads(stack);
    downloads->setObjectName(QStringLiteral("downloads"));
    let_events_run();

    styles->add(QStringLiteral("Сообщения системы"), messages, {QStringLiteral("global"), QStringLiteral("VMessages")});
    styles->add(QStringLiteral("Серверы"), servers_dialog, {QStringLiteral("global"), QStringLiteral("ServersDialog")});
    styles->add(QStringLiteral("Воспроизведение звука"), play_audio_dialog,
                {QStringLiteral("global"), QStringLiteral("PlayAudioDialog")});
    styles->add(QStringLiteral("Верхняя панель"), top_panel, {QStringLiteral("VTopPanel")});

    // The web views reach the download manager through these.
    web_view::download_functions web_downloads;
    web_downloads.start = [](const QUrl& url, const QString& server) {
        return ::downloads::manager::instance()->start_download(url, server, true, true, true);
    };
    web_downloads.working_file = [](const QUuid& id) { return ::downloads::manager::instance()->get_record(id).target; };
    web_downloads.move_after = [](const QUuid& id, const QString& path, bool rename_by_meta) {
        return ::downloads::manager::instance()->move_after(id, path, rename_by_meta);
    };
    web_downloads.download_path = [manager = settings_source](const QString& file_name) {
        return manager->user_settings().download.file_path(file_name);
    };
    web_view::set_download_functions(web_downloads);

    web_page = new web_view(stack);
    web_page->setObjectName(QStringLiteral("web_page"));

    connect_panels();
    connect_slots();
    make_shortcuts(debug.debug_shortcuts);

    auto* window_layout = static_cast<QVBoxLayout*>(content->layout());
    window_layout->insertWidget(0, top_panel);
    for (QWidget* page : {static_cast<QWidget*>(alarm_monitor), start_widget, static_cast<QWidget*>(grid),
                          static_cast<QWidget*>(events), static_cast<QWidget*>(screens),
                          static_cast<QWidget*>(web_page), static_cast<QWidget*>(zone_control), static_cast<QWidget*>(downloads)}) {
        if (page)
            stack->addWidget(page);
    }
    if (!VFramelessWindow::systemTitleBar()) {
        auto* frameless = static_cast<VFramelessCentralWidget*>(centralWidget());
        frameless->setLeftTitleBarWidget(top_panel->leftWidget(), false);
        frameless->setRightTitleBarWidget(top_panel->rightWidget(), false);
        top_panel->hide();
    }
    let_events_run();

    // A server that demands a new password is answered once its request returned.
    // Connected here, after the passes of the build and before its first request.
    connect(api::auth_events::instance(), &api::auth_events::password_change_required, this,
            &MainWindow::handle_password_change, Qt::QueuedConnection);
    connect(api::auth_events::instance(), &api::auth_events::session_refused, this,
            &MainWindow::tell_session_refused, Qt::QueuedConnection);
    load_alarm_monitors();
    load_cameras(true);
    load_cloud_data();
    load_plans();
    load_maps();
    load_views();
    if (screens) {
        let_events_run();
        const common::camera::group directory = screens_camera_groups();
        let_events_run();
        screens->setDirectory(directory);
    }

    db::servers::subscriber_cbs callbacks;
    callbacks.added = [this](const QString& ident) { on_server_added(ident); };
    callbacks.name_changed = [this](const QString& ident) { on_server_name_changed(ident); };
    callbacks.removed = [this](const QString& ident) { on_server_removed(ident); };
    callbacks.cameras_loaded = [this](const QString& ident) { on_cameras_loaded(ident); };
    callbacks.unavailable_changed = [this](const common::camera::ident_list& all,
                                           const common::camera::ident_list& available,
                                           const common::camera::ident_list& unavailable) {
        on_cameras_availability_changed(all, available, unavailable);
    };
    registry->subscribe(this, callbacks);
    catch_up_camera_lists();

    connect_event_service();

    session = new session_monitor(env.session_bus ? *env.session_bus : QDBusConnection::systemBus(),
                                  env.session_path, this);
    connect(session, &session_monitor::locked, this, &MainWindow::session_locked);
    connect(session, &session_monitor::unlocked, this, &MainWindow::session_unlocked);

    watch_displays(env.display_change_delay_ms);
    resize(1280, 800);

    init_images();
    tray_icon = new QSystemTrayIcon(this);
    tray_icon->setObjectName(QStringLiteral("tray_icon"));
    start_screen_recorder();
    add_sip_badge();
    load_reports();
}

void MainWindow::let_events_run()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

MainWindow::~MainWindow()
{
    logs::journal::instance()->set_file_failure_listener({});
    logs::journal::instance()->set_file_write_listener({});
    // The children outlive the window's own members: none of their signals may
    // reach it from here on (a name editor still open in the tree commits its text
    // when the window hides it).
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
    displays::set_reports_provider(displays::reports_provider());
    grid->set_clear_on_hide(false);
    if (screens)
        screens->hide();
    const db::server* main_server = db::servers::instance()->find(QString());
    if (main_server && main_server->api() && main_server->api()->hasSipServer()) {
        db::sip::client* sip = db::sip::client::instance();
        // The badge goes with the window: it no longer follows the SIP state.
        disconnect(sip, nullptr, this, nullptr);
        if (sip->state() == db::sip::client::connected)
            sip->stop();
    }
    screen_recorder::stop();
    // The registry's timers end with the window; its servers stay alive.
    db::servers::instance()->unsubscribe(this);
    db::servers::instance()->stop();
    delete popup_panel;
    delete events_debug;
    delete engineering_menu;
}

QWidget* MainWindow::build_frame()
{
    auto* window_layout = new QVBoxLayout();
    window_layout->setSpacing(0);
    window_layout->setContentsMargins(0, 0, 0, 0);
    QWidget* content = nullptr;
    if (VFramelessWindow::systemTitleBar()) {
        content = new QWidget();
        content->setLayout(window_layout);
        setCentralWidget(content);
    } else {
        auto* frameless = new VFramelessCentralWidget(this);
        setCentralWidget(frameless);
        content = new QWidget(this);
        content->setLayout(window_layout);
        frameless->setCentralWidget(content);
        frameless->setTitleBarMode(VFramelessCentralWidget::TitleBarMode::MainCaption);
    }

    splitter = new QSplitter(Qt::Horizontal, content);
    splitter->setObjectName(QStringLiteral("views_splitter"));
    window_layout->addWidget(splitter);
    sidenav_container = new QWidget(splitter);
    sidenav_container->setObjectName(QStringLiteral("sidenav_bottom"));
    sidenav_container->setMinimumWidth(default_sidenav_width);
    sidenav_container->setMaximumWidth(max_sidenav_width);
    auto* side_layout = new QVBoxLayout(sidenav_container);
    side_layout->setSpacing(0);
    side_layout->setContentsMargins(0, 0, 0, 0);
    stack = new VPageStack(splitter);
    splitter->addWidget(sidenav_container);
    splitter->addWidget(stack);
    splitter->setStretchFactor(1, 1);
    return content;
}

void MainWindow::build_sidenav()
{
    nav_proxy = new sidenav_proxy(this);
    nav_proxy->setSourceModel(nav_model);
    nav_proxy->setRecursiveFilteringEnabled(true);
    sidenav = new VSideNav(sidenav_container, clock);
    sidenav->setModel(nav_proxy);
    search_expansion = new sidenav_expansion(sidenav, clock);
    nav_proxy->set_hidden(tag_compound(node_tag::quick_player_widget, 0), true);
    sidenav_bottom_panel = new VSideNavBottomPanel(sidenav_container);
    sidenav_bottom_panel->hide();
    sidenav_container->layout()->addWidget(sidenav);
    sidenav_container->layout()->addWidget(sidenav_bottom_panel);
}

void MainWindow::add_sip_badge()
{
    const db::server* main_server = db::servers::instance()->find(QString());
    if (!main_server || !main_server->api() || !main_server->api()->hasSipServer())
        return;
    nav_model->ensure_pacs_root();
    db::sip::client* sip = db::sip::client::instance();
    auto badge = std::make_shared<sidenav_model::record_icon>();
    apply_sip_state(*badge, sip->state());
    nav_model->add_notification(tag_compound(node_tag::pacs, 0), badge);
    connect_sip();
    sip->set_main_window(this);
}

void MainWindow::add_guard_monitors()
{
    QList<db::server*> guard_servers;
    db::servers::instance()->for_each([&guard_servers](db::server* s) {
        if (s->api() && s->api()->getUserInfo().guard_user)
            guard_servers.append(s);
        return true;
    });
    for (db::server* s : guard_servers) {
        try {
            batch_tags.clear();
            sidenav_model::record element;
            element.tag = fresh_tag(node_tag::guard_monitor);
            element.name = guard_servers.size() > 1
                               ? QStringLiteral("Управление зонами (%1)").arg(s->display_name())
                               : QStringLiteral("Управление зонами");
            element.icon = QIcon(zone_icon);
            element.data = s->ident();
            nav_model->add_guard_monitor(element);
        } catch (const std::invalid_argument& e) {
            error(QStringLiteral("add_guard_monitor"), QString::fromUtf8(e.what()));
        }
    }
    if (!guard_servers.isEmpty()) {
        zone_control = new VZoneControl(stack);
        return;
    }
    if (settings_source->app_settings().monitoring_hidden && !db::events::manager::instance()->is_sse_allowed())
        nav_proxy->set_hidden(tag_compound(node_tag::screens, 0), true);
    nav_proxy->set_hidden(tag_compound(node_tag::guard_monitor, 0), true);
}
