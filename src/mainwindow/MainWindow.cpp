#include "mainwindow/MainWindow.h"

#include "api/client.h"
#include "api/user_info.h"
#include "core/logs/record.h"
#include "styling/facility.h"
#include "core/utils/accessibility.h"
#include "core/utils/clock.h"
#include "core/utils/constants.h"
#include "db/events/manager.h"
#include "db/preview_cache.h"
#include "db/server.h"
#include "db/servers.h"
#include "debug/VJournalWindow.h"
#include "displays/manager.h"
#include "grid/VGrid.h"
#include "grid/VGridView.h"
#include "mainwindow/VTopPanel.h"
#include "mainwindow/session_monitor.h"
#include "player/screen_recorder.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "sidenav/VSideNav.h"
#include "sidenav/VSideNavBottomPanel.h"
#include "sidenav/sidenav_proxy.h"
#include "storage/controller.h"
#include "widgets/VFramelessCentralWidget.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QSet>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QScreen>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QShortcut>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QSystemTrayIcon>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <stdexcept>

// The resource library is static: its images are registered before first use.
static void init_images()
{
    Q_INIT_RESOURCE(images);
}

namespace {

std::function<void(QWidget*)> feedback_runner;

using node_tag = sidenav_model::node_tag;
using tag_compound = sidenav_model::tag_compound;

const QString camera_icon = QStringLiteral(":svg/sidenav/cameras.svg");
const QString group_icon = QStringLiteral(":svg/sidenav/my_view_groups.svg");
const QString zone_icon = QStringLiteral(":svg/sidenav/zone.svg");

// A page of a section whose own class comes later: an empty widget under its name.
QWidget* placeholder_page(QWidget* parent, const QString& name)
{
    auto* page = new QWidget(parent);
    page->setObjectName(name);
    return page;
}

MainWindow::group read_group(const QJsonObject& object)
{
    MainWindow::group g;
    g.name = object.value(QStringLiteral("Name")).toString();
    g.id = object.value(QStringLiteral("ID")).toInt();
    g.parent_id = object.value(QStringLiteral("ParentID")).toInt();
    for (const QJsonValue& id : object.value(QStringLiteral("CameraIDList")).toArray())
        g.camera_ids.append(id.toInt());
    return g;
}

void sort_records_by_name(sidenav_model::record_list& records)
{
    std::stable_sort(records.begin(), records.end(),
                     [](const sidenav_model::record& a, const sidenav_model::record& b) { return a.name < b.name; });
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
    clock = utils::clock::or_system(env.clock);
    qRegisterMetaType<MainWindow::group>("MainWindow::group");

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

    stack = new QStackedWidget(this);
    nav_model = new sidenav_model(this, settings_source);
    alarm_monitor = placeholder_page(stack, QStringLiteral("alarm_monitor"));
    start_widget = placeholder_page(stack, QStringLiteral("main_start_widget"));

    build_sidenav();

    const db::server* main_server = registry->find(QString());
    if (!main_server)
        error(function, QStringLiteral("No main server: the window opens without its parts"));
    top_panel = new VTopPanel(this);
    top_panel->setLogoutVisible(true);
    top_panel->setSideNavWidth(int(sidenav_width));
    top_panel->setPlaySoundVisible(main_server && main_server->has_intercoms());

    grid = new VGrid(stack);
    grid->setObjectName(QStringLiteral("main_grid"));
    if (!app.monitoring_hidden)
        screens = placeholder_page(stack, QStringLiteral("screens"));

    add_guard_monitors();

    events = placeholder_page(stack, QStringLiteral("events"));
    downloads = placeholder_page(stack, QStringLiteral("downloads"));

    styling::facility* styles = styling::facility::instance();
    styles->add(QStringLiteral("Верхняя панель"), top_panel, {QStringLiteral("VTopPanel")});
    styles->add(QStringLiteral("Основное окно"), this, {QStringLiteral("global")});
    styles->add(QStringLiteral("Заголовок безромочного окна"), this,
                {QStringLiteral("global"), QStringLiteral("VTitleBar")});

    web_page = placeholder_page(stack, QStringLiteral("web_page"));

    auto* window_layout = new QVBoxLayout();
    auto* side_layout = new QVBoxLayout();
    sidenav_bottom_panel = new VSideNavBottomPanel();
    sidenav_container = new QWidget();
    splitter = new QSplitter(Qt::Horizontal);
    sidenav_bottom_panel->hide();
    sidenav_container->setObjectName(QStringLiteral("sidenav_bottom"));
    sidenav_container->setMinimumWidth(default_sidenav_width);
    sidenav_container->setMaximumWidth(max_sidenav_width);

    connect(splitter, &QSplitter::splitterMoved, this, [this](int, int) { sync_sidenav_state(); });

    // The journal viewer on Alt+L, with the debug shortcuts on.
    if (debug.debug_shortcuts) {
        auto* journal_shortcut = new QShortcut(QKeySequence(QStringLiteral("Alt+L")), this);
        journal_shortcut->setContext(Qt::WindowShortcut);
        connect(journal_shortcut, &QShortcut::activated, journal_shortcut,
                [] { debug::VJournalWindow::show_instance(false); });
    }

    side_layout->setSpacing(0);
    side_layout->setContentsMargins(0, 0, 0, 0);
    side_layout->addWidget(sidenav);
    side_layout->addWidget(sidenav_bottom_panel);
    sidenav_container->setLayout(side_layout);
    window_layout->setSpacing(0);
    window_layout->setContentsMargins(0, 0, 0, 0);
    window_layout->addWidget(top_panel);
    window_layout->addWidget(splitter);
    splitter->setObjectName(QStringLiteral("views_splitter"));
    splitter->addWidget(sidenav_container);
    splitter->addWidget(stack);
    splitter->setStretchFactor(1, 1);
    for (QWidget* page : {alarm_monitor, start_widget, static_cast<QWidget*>(grid), events, screens, web_page,
                          zone_control, downloads}) {
        if (page)
            stack->addWidget(page);
    }

    if (VFramelessWindow::systemTitleBar()) {
        auto* central = new QWidget();
        central->setLayout(window_layout);
        setCentralWidget(central);
    } else {
        auto* frameless = new VFramelessCentralWidget(this);
        setCentralWidget(frameless);
        auto* content = new QWidget(this);
        content->setLayout(window_layout);
        frameless->setCentralWidget(content);
        frameless->setTitleBarMode(VFramelessCentralWidget::TitleBarMode::MainCaption);
        frameless->setLeftTitleBarWidget(top_panel->leftWidget(), false);
        frameless->setRightTitleBarWidget(top_panel->rightWidget(), false);
        top_panel->hide();
    }

    load_cameras();

    db::servers::subscriber_cbs callbacks;
    callbacks.added = [this](const QString& ident) { on_server_added(ident); };
    callbacks.name_changed = [this](const QString& ident) { on_server_name_changed(ident); };
    callbacks.removed = [this](const QString& ident) { on_server_removed(ident); };
    callbacks.unavailable_changed = [this](const common::camera::ident_list& all,
                                           const common::camera::ident_list& available,
                                           const common::camera::ident_list& unavailable) {
        on_cameras_availability_changed(all, available, unavailable);
    };
    registry->subscribe(this, callbacks);

    // The event service decides whether the screens root shows while monitoring is hidden.
    connect(db::events::manager::instance(), &db::events::manager::sse_allowed, this, [this](bool allowed) {
        const tag_compound screens_tag(node_tag::screens, 0);
        const QModelIndex index = nav_model->index_of(screens_tag, 2);
        emit nav_model->dataChanged(index, index, {Qt::DisplayRole});
        nav_proxy->set_hidden(screens_tag, !allowed && settings_source->app_settings().monitoring_hidden);
    });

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
}

MainWindow::~MainWindow()
{
    screen_recorder::stop();
    grid->set_clear_on_hide(false);
    if (screens)
        screens->hide();
    // The registry's timers end with the window; its servers stay alive.
    db::servers::instance()->unsubscribe(this);
    db::servers::instance()->stop();
}

void MainWindow::build_sidenav()
{
    nav_proxy = new sidenav_proxy(this);
    nav_proxy->setSourceModel(nav_model);
    nav_proxy->setRecursiveFilteringEnabled(true);
    sidenav = new VSideNav(nullptr, clock);
    sidenav->setModel(nav_proxy);
    nav_proxy->set_hidden(tag_compound(node_tag::quick_player_widget, 0), true);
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
        zone_control = placeholder_page(stack, QStringLiteral("zone_control"));
        return;
    }
    if (settings_source->app_settings().monitoring_hidden && !db::events::manager::instance()->is_sse_allowed())
        nav_proxy->set_hidden(tag_compound(node_tag::screens, 0), true);
    nav_proxy->set_hidden(tag_compound(node_tag::guard_monitor, 0), true);
}

void MainWindow::watch_displays(int delay_ms)
{
    display_delay_ms = std::max(0, delay_ms);
    const auto watch_screen = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, &MainWindow::display_changed, Qt::UniqueConnection);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch_screen(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, watch_screen](QScreen* screen) {
        watch_screen(screen);
        display_changed();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this](QScreen*) { display_changed(); });
}

void MainWindow::display_changed()
{
    if (display_change_pending)
        return;
    display_change_pending = true;
    clock->single_shot(display_delay_ms, this, [this] {
        display_change_pending = false;
        info(QStringLiteral("display_changed"), QStringLiteral("Display configuration changed"));
        displays::manager::instance()->refresh();
    });
}

void MainWindow::session_locked()
{
    info(QStringLiteral("session_locked"), QStringLiteral("Session locked"));
    if (screen_recorder::is_running())
        screen_recorder::stop();
}

void MainWindow::session_unlocked()
{
    info(QStringLiteral("session_unlocked"), QStringLiteral("Session unlocked"));
    start_screen_recorder();
}

void MainWindow::set_clock(utils::clock* c)
{
    clock = utils::clock::or_system(c);
}

void MainWindow::set_feedback_runner(std::function<void(QWidget*)> run)
{
    feedback_runner = std::move(run);
}

void MainWindow::start_screen_recorder()
{
    const settings::user_settings user = settings_source->user_settings();
    if (!user.logging.screen_record_enable)
        return;
    QList<int> cameras;
    QJsonArray targets;
    if (const db::server* main_server = db::servers::instance()->find(QString())) {
        cameras = main_server->screen_record_cameras();
        targets = main_server->api()->getUploadCameraStreamers();
    }
    qDebug() << "ScreenRecordCameras:" << cameras;
    qDebug() << "UploadCameraStreamers:" << targets;
    screen_recorder::start(targets, user.logging.screen_record_camera_id, user.logging.screen_record_fps, this);
}

void MainWindow::on_screen_recorder_started()
{
    info(QStringLiteral("on_screen_recorder_started"), QStringLiteral("Screen recorder started"));
    tray_icon->setIcon(QIcon(QStringLiteral(":images/screen_record.svg")));
    tray_icon->setToolTip(QCoreApplication::applicationName() + QStringLiteral(". Идет запись экрана"));
    tray_icon->show();
}

void MainWindow::on_screen_recorder_stopped()
{
    info(QStringLiteral("on_screen_recorder_stopped"), QStringLiteral("Screen recorder stopped"));
    tray_icon->hide();
}

void MainWindow::on_screen_recorder_error(QString error_message)
{
    screen_recorder::stop();
    if (error_message == QLatin1String("reconnect")) {
        start_screen_recorder();
        return;
    }

    settings::manager* manager = settings_source;
    settings::user_settings user = manager->user_settings();
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Ошибка"),
                    QStringLiteral("Произошла ошибка во время записи экрана."), QMessageBox::NoButton, this);
    QPushButton* retry = box.addButton(tr("Попробовать\nещё раз"), QMessageBox::ActionRole);
    QPushButton* report = box.addButton(tr("Сообщить\nо проблеме"), QMessageBox::ActionRole);
    box.addButton(tr("Закрыть"), QMessageBox::RejectRole);

    // Left alone, the box presses its retry after the countdown.
    int counter = retry_countdown_from;
    std::function<void()> tick = [&] {
        if (counter <= 0) {
            retry->click();
            return;
        }
        retry->setText(tr("Попробовать\nещё раз (%1)").arg(counter));
        --counter;
        clock->single_shot(retry_countdown_ms, &box, tick);
    };
    clock->single_shot(retry_countdown_ms, &box, tick);
    box.exec();

    if (box.clickedButton() == report && feedback_runner)
        feedback_runner(this);
    if (box.clickedButton() == retry) {
        start_screen_recorder();
        return;
    }
    user.logging.screen_record_enable = false;
    manager->set_user_settings(manager->current_account(), user);
}

void MainWindow::settings_updated(settings::notify)
{
}

void MainWindow::onSideNavPanelActivated(const QModelIndex&)
{
}

// Camera tree.

tag_compound MainWindow::fresh_tag(node_tag type)
{
    for (int draw = 0; draw < max_random_draws; ++draw) {
        const tag_compound tag = tag_compound::make_random(type);
        if (!nav_model->contains(tag) && batch_tags.find(tag) == batch_tags.end()) {
            batch_tags.insert(tag);
            return tag;
        }
    }
    throw std::invalid_argument(QStringLiteral("No free id for a new element of type %1 after %2 draws")
                                    .arg(int(type))
                                    .arg(max_random_draws)
                                    .toStdString());
}

sidenav_model::record MainWindow::camera_record(const QJsonObject& camera, const QString& server)
{
    sidenav_model::record r;
    r.tag = fresh_tag(node_tag::cameras_element);
    r.name = camera.value(QStringLiteral("Name")).toString();
    r.icon = QIcon(camera_icon);
    r.data = QVariant::fromValue(
        common::camera::ident(server, uint(camera.value(QStringLiteral("CameraID")).toInt())));
    return r;
}

void MainWindow::load_cameras()
{
    const QString function = QStringLiteral("load_cameras");
    const QList<db::server*> servers = db::servers::instance()->list();
    for (int position = 0; position < servers.size(); ++position) {
        db::server* server = servers.at(position);
        const QJsonArray groups = server->api() ? server->api()->getAccountGroupCameras() : QJsonArray();
        const tag_compound server_tag(node_tag::cameras_server, quint32(position));
        try {
            nav_model->add_camera_server(quint32(position), server->display_name());
        } catch (const std::invalid_argument& e) {
            error(function, QStringLiteral("add_camera_server: %1").arg(QString::fromUtf8(e.what())));
            continue;
        }
        nav_model->setData(nav_model->index_of(server_tag), server->ident(), sidenav_model::data_role);
        server_tags.insert(server->ident(), server_tag);
        const QJsonArray cameras = server->cameras();
        try {
            batch_tags.clear();
            const sidenav_model::record_list records = groups.isEmpty()
                                                           ? field_mode_records(cameras, server)
                                                           : group_mode_records(groups, cameras, server);
            nav_model->add_cameras(records, server_tag);
        } catch (const std::invalid_argument& e) {
            error(function, QStringLiteral("add_cameras of %1: %2").arg(server->display_name(), QString::fromUtf8(e.what())));
        }
    }
    batch_tags.clear();
    if (servers.size() == 1)
        sidenav->expandRecursively(proxy_index_of(tag_compound(node_tag::cameras, 0)), 1);
}

sidenav_model::record_list MainWindow::group_mode_records(const QJsonArray& groups, const QJsonArray& cameras,
                                                          db::server* server)
{
    QMap<int, QJsonObject> camera_map;
    for (const QJsonValue& value : cameras) {
        const QJsonObject camera = value.toObject();
        camera_map.insert(camera.value(QStringLiteral("CameraID")).toInt(), camera);
    }
    QMap<int, group> group_map;
    QMap<int, QList<int>> parent_child_map;
    QSet<int> grouped;
    for (const QJsonValue& value : groups) {
        QString text;
        QDebug(&text) << value;
        debug(QStringLiteral("load_cameras"), text);
        const group g = read_group(value.toObject());
        group_map.insert(g.id, g);
        parent_child_map[g.parent_id].append(g.id);
        for (int id : g.camera_ids)
            grouped.insert(id);
    }

    QList<group> roots;
    for (int id : parent_child_map.value(0)) {
        if (id == 0) {
            // Its own parent: the top level itself.
            warning(QStringLiteral("build_group_hierarchy"),
                    QStringLiteral("Camera group %1 is already on its path, skipped").arg(id));
            continue;
        }
        group root = group_map.value(id);
        group_path = {0};
        build_group_hierarchy(root, group_map, parent_child_map);
        roots.append(root);
    }
    group_path.clear();
    std::stable_sort(roots.begin(), roots.end(), [](const group& a, const group& b) { return a.name < b.name; });

    sidenav_model::record_list records;
    for (const group& root : roots)
        add_group_to_side_nav(root, camera_map, records, server);

    QList<QJsonObject> ungrouped;
    for (const QJsonValue& value : cameras) {
        const QJsonObject camera = value.toObject();
        if (!grouped.contains(camera.value(QStringLiteral("CameraID")).toInt()))
            ungrouped.append(camera);
    }
    std::stable_sort(ungrouped.begin(), ungrouped.end(), camera_name_less);
    for (const QJsonObject& camera : ungrouped)
        records.append(camera_record(camera, server->ident()));
    return records;
}

void MainWindow::build_group_hierarchy(group& parent_group, const QMap<int, group>& group_map,
                                       const QMap<int, QList<int>>& parent_child_map)
{
    const auto entry = parent_child_map.constFind(parent_group.id);
    if (entry == parent_child_map.constEnd())
        return;
    group_path.append(parent_group.id);
    QList<group> children;
    for (int id : *entry) {
        if (group_path.contains(id)) {
            warning(QStringLiteral("build_group_hierarchy"),
                    QStringLiteral("Camera group %1 is already on its path, skipped").arg(id));
            continue;
        }
        group child = group_map.value(id);
        build_group_hierarchy(child, group_map, parent_child_map);
        children.append(child);
    }
    group_path.removeLast();
    std::stable_sort(children.begin(), children.end(), [](const group& a, const group& b) { return a.name < b.name; });
    parent_group.children = children;
}

void MainWindow::add_group_to_side_nav(const group& g, QMap<int, QJsonObject>& camera_mappings,
                                       sidenav_model::record_list& rec_list, db::server* const server)
{
    sidenav_model::record element;
    element.tag = fresh_tag(node_tag::cameras_dir);
    element.name = g.name;
    element.icon = QIcon(group_icon);
    for (const group& child : g.children)
        add_group_to_side_nav(child, camera_mappings, element.children, server);
    sidenav_model::record_list camera_elements;
    for (int id : g.camera_ids) {
        const auto found = camera_mappings.constFind(id);
        if (found != camera_mappings.constEnd())
            camera_elements.append(camera_record(*found, server->ident()));
    }
    sort_records_by_name(camera_elements);
    element.children.append(camera_elements);
    if (!element.children.isEmpty())
        rec_list.append(element);
}

sidenav_model::record_list MainWindow::field_mode_records(const QJsonArray& cameras, db::server* server)
{
    QMap<QString, QList<int>> groups;
    QList<int> ungrouped;
    group_cameras_by_account(cameras, groups, ungrouped);
    sidenav_model::record_list records;
    for (auto it = groups.constBegin(); it != groups.constEnd(); ++it) {
        sidenav_model::record element;
        element.tag = fresh_tag(node_tag::cameras_dir);
        element.name = it.key();
        element.icon = QIcon(group_icon);
        QMap<QString, int> names;
        unique_camera_names(cameras, it.value(), names);
        for (int position : names)
            element.children.append(camera_record(cameras.at(position).toObject(), server->ident()));
        records.append(element);
    }
    QMap<QString, int> names;
    unique_camera_names(cameras, ungrouped, names);
    for (int position : names)
        records.append(camera_record(cameras.at(position).toObject(), server->ident()));
    return records;
}

void MainWindow::group_cameras_by_account(const QJsonArray& cameras, QMap<QString, QList<int>>& groups,
                                          QList<int>& ungrouped)
{
    for (int position = 0; position < cameras.size(); ++position) {
        const QJsonObject camera = cameras.at(position).toObject();
        if (camera.contains(QStringLiteral("AccountGroups"))) {
            for (const QJsonValue& value : camera.value(QStringLiteral("AccountGroups")).toArray()) {
                const QJsonObject account_group = value.toObject();
                if (value.isObject() && account_group.contains(QStringLiteral("Name")))
                    groups[account_group.value(QStringLiteral("Name")).toString()].append(position);
            }
            continue;
        }
        const QString name = camera.value(QStringLiteral("AccountObjectName")).toString();
        if (name.isEmpty())
            ungrouped.append(position);
        else
            groups[name].append(position);
    }
}

void MainWindow::unique_camera_names(const QJsonArray& cameras, const QList<int>& positions,
                                     QMap<QString, int>& names)
{
    for (int position : positions) {
        QString key = cameras.at(position).toObject().value(QStringLiteral("Name")).toString();
        while (names.contains(key))
            key.append(QLatin1Char(' '));
        names.insert(key, position);
    }
}

bool MainWindow::camera_name_less(const QJsonObject& a, const QJsonObject& b)
{
    return a.value(QStringLiteral("Name")).toString() < b.value(QStringLiteral("Name")).toString();
}

common::camera::group MainWindow::screens_camera_groups() const
{
    common::camera::group root;
    sidenav_model::record_list records;
    try {
        records = nav_model->cameras_of(tag_compound(node_tag::cameras_server, 0), true);
    } catch (const std::invalid_argument&) {
        return root;
    }
    const std::function<void(common::camera::group&, const sidenav_model::record_list&, int)> walk =
        [&walk](common::camera::group& parent, const sidenav_model::record_list& level_records, int level) {
            for (const sidenav_model::record& r : level_records) {
                if (r.tag.type == node_tag::cameras_dir) {
                    common::camera::group g;
                    g.id = int(r.tag.id);
                    g.level = level;
                    g.name = r.name;
                    walk(g, r.children, level + 1);
                    parent.groups.append(g);
                } else {
                    parent.cameras.append(r.data.canConvert<common::camera::ident>()
                                              ? r.data.value<common::camera::ident>()
                                              : common::camera::ident());
                }
            }
        };
    walk(root, records, 0);
    return root;
}

void MainWindow::on_server_added(const QString&)
{
    rebuild_camera_tree(false);
}

void MainWindow::on_server_removed(const QString&)
{
    rebuild_camera_tree(true);
}

void MainWindow::rebuild_camera_tree(bool removal)
{
    if (removal)
        grid->reset_players_without_server();
    updateViews();
    nav_model->clear_cameras();
    server_tags.clear();
    load_cameras();
}

void MainWindow::on_server_name_changed(const QString& ident)
{
    const db::server* server = db::servers::instance()->find(ident);
    if (!server || !server_tags.contains(ident))
        return;
    nav_model->rename(server_tags.value(ident), server->display_name());
}

void MainWindow::on_cameras_availability_changed(const common::camera::ident_list& all,
                                                 const common::camera::ident_list& available,
                                                 const common::camera::ident_list& unavailable)
{
    nav_model->mark_unavailable_cameras(all);
    // The floating grids join the main grid when they exist.
    const QList<VGridView*> grids{grid->grid()};
    for (VGridView* view : grids) {
        for (const common::camera::ident& camera : available) {
            if (view->has_camera(camera))
                view->reopen_camera(camera, false);
        }
        for (const common::camera::ident& camera : unavailable) {
            if (view->has_camera(camera))
                view->reopen_camera(camera, true);
        }
    }
}

void MainWindow::updateViews()
{
    const QStringList connected = db::servers::instance()->idents();
    update_view_node(nav_model->common_views_index(), connected);
    update_view_node(nav_model->private_views_index(), connected);
}

void MainWindow::update_view_node(const QModelIndex& index, const QStringList& connected)
{
    if (!index.isValid())
        return;
    common::view view = index.data(sidenav_model::data_role).value<common::view>();
    if (view.view_type == 0) {
        for (int row = 0; row < nav_model->rowCount(index); ++row)
            update_view_node(nav_model->index(row, 0, index), connected);
        return;
    }
    if (view.view_type != 1)
        return;
    for (common::view::cell& cell : view.cells) {
        if (!cell.key.server.isEmpty() && !connected.contains(cell.key.server))
            cell = common::view::cell();
    }
    nav_model->setData(index, QVariant::fromValue(view), sidenav_model::data_role);
}

// Pages and tree helpers.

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
