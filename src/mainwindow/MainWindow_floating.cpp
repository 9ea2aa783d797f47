// Floating windows: the detached windows of tree elements and the ad-hoc camera and
// plan windows, the list of the tracked ones, their restore at start, the question
// and the storing at exit, and the plan events that retitle or close them.
#include "mainwindow/MainWindow.h"

#include "db/server.h"
#include "db/servers.h"
#include "displays/VScreens.h"
#include "displays/layout.h"
#include "events/VAlarmMonitor.h"
#include "events/VFloatingEvents.h"
#include "grid/VFloatingReport.h"
#include "grid/VGrid.h"
#include "grid/VGridView.h"
#include "grid/VZoneControl.h"
#include "settings/manager.h"
#include "settings/structures/assignment.h"
#include "settings/structures/floating_window.h"
#include "settings/user_settings.h"
#include "storage/schema.h"
#include "widgets/VFramelessDialog.h"
#include "widgets/floating_window.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QMessageBox>

using node_tag = sidenav_model::node_tag;
using tag_compound = sidenav_model::tag_compound;
using floating_record = settings::structures::floating_window;

namespace {

const QString restore_function = QStringLiteral("restore_floating_window");

MainWindow::box_runner& box_runner_slot()
{
    static MainWindow::box_runner run;
    return run;
}

// The main window's flags with the minimise and maximise buttons, without help.
Qt::WindowFlags floating_flags(const QWidget* main_window)
{
    return (main_window->windowFlags() | Qt::WindowMinMaxButtonsHint) & ~Qt::WindowContextHelpButtonHint;
}

} // namespace

void MainWindow::set_box_runner(box_runner run)
{
    box_runner_slot() = std::move(run);
}

int MainWindow::run_box(QMessageBox* box)
{
    const MainWindow::box_runner& run = box_runner_slot();
    return run ? run(box) : box->exec();
}

mixins::floating_window* MainWindow::openFloatingView(QWidget* parent, tag_compound tag, common::view view,
                                                      QString url, bool save, QDateTime date)
{
    Q_UNUSED(parent)
    open_meter.restart();
    if (view.view_type < 1 || view.view_type > 3) {
        warning(QStringLiteral("openFloatingView"), QStringLiteral("Invalid view type"));
        return nullptr;
    }
    if (!view_fits(view))
        return nullptr;
    auto* window = new VGrid(nullptr);
    window->setStyleSheet(QStringLiteral("VGridView { background-color: #1d1f21; }"));
    window->set_detachable(false);
    if (tag.is_valid() && save)
        track_floating_window(window);
    if (!view.name.isEmpty()) {
        window->setWindowTitle(view.name);
        window->set_title(view.name);
    }
    connect(window, &VGrid::open_floating_cameras, window,
            [this](QWidget* const from, common::camera::ident_list cameras) {
                open_floating_cameras(from, tag_compound(), cameras, QDateTime());
            });
    connect(window, &VGrid::open_floating_plan, this,
            [this](QWidget* const from, QString address) { open_floating_plan(from, address); });
    VGridView* cells = window->grid();
    connect(cells, &VGridView::bookmark_journal_requested, this, &MainWindow::s_grid_bookmark_journal_requested);
    connect(cells, &VGridView::player_bookmark_journal_requested, this,
            &MainWindow::s_players_bookmark_journal_requested);
    connect(cells, &VGridView::player_events_requested, this, &MainWindow::onPlayerEventsClicked);
    if (save)
        connect(window, &VGrid::closing, window, &QObject::deleteLater);
    window->setWindowFlags(floating_flags(this));

    if (view.view_type == 1) {
        if (view.is_single() && !view.cells.isEmpty() && view.cells.first().is_valid()) {
            const common::view::cell& cell = view.cells.first();
            QString title = QStringLiteral("Просмотр вида");
            if (cell.key.type == storage::entry_type::camera) {
                // A server that is not connected has no name to give.
                if (const db::server* server = db::servers::instance()->find(cell.camera.server))
                    title = server->camera_name(int(cell.camera.id));
            }
            window->setWindowTitle(title);
        }
        connect(cells, &VGridView::eventsButtonClicked, this, &MainWindow::onTimelineEventsClicked);
        connect(window, &VGrid::video_download_requested, this, &MainWindow::s_grid_video_download_requested);
        window->setMinimumSize(700, 520);
        window->set_fullscreen_button_visible(true);
        window->open_view(tag, view, date);
    } else if (view.view_type == 2) {
        window->setMinimumSize(640, 480);
        window->open_map(tag, view.bounds);
    } else {
        window->setMinimumSize(640, 480);
        common::schema plan;
        if (tag.is_valid())
            plan = nav_model->index_of(tag).data(sidenav_model::data_role).value<common::schema>();
        else
            plan.url = url;
        window->open_plan(tag, plan);
    }
    VFramelessDialog::show(window, nullptr);
    debug_nofunc(QStringLiteral("Floating view opened in %1").arg(open_meter.elapsed_text()));
    return window;
}

void MainWindow::show_floating(QWidget* window, mixins::floating_window* floating, bool track)
{
    VFramelessDialog::show(window, nullptr);
    if (!track)
        return;
    track_floating_window(floating);
    floating->set_close_callback([window] { window->deleteLater(); });
}

mixins::floating_window* MainWindow::open_floating_window(const tag_compound& tag, bool track,
                                                          const db::events::event_filter* filter)
{
    if (!tag.is_valid())
        return nullptr;
    const QModelIndex index = nav_model->index_of(tag);
    const QVariant data = index.data(sidenav_model::data_role);
    switch (tag.type) {
    case node_tag::alarm_monitor: {
        const settings::user_settings& user = settings_source->user_settings();
        const int position = user.alarm_monitor_index(int(tag.id));
        if (position < 0)
            return nullptr;
        const common::alarm_monitor monitor = user.alarm_monitors.at(position);
        auto* window = new VAlarmMonitor(nullptr, clock);
        connect(window, &VAlarmMonitor::bookmark_journal_requested, this,
                &MainWindow::s_grid_bookmark_journal_requested);
        connect(window, &VAlarmMonitor::player_bookmark_journal_requested, this,
                &MainWindow::s_players_bookmark_journal_requested);
        connect(window, &VAlarmMonitor::player_events_requested, this, &MainWindow::onPlayerEventsClicked);
        connect(window, &VAlarmMonitor::video_download_requested, this,
                &MainWindow::s_grid_video_download_requested);
        window->set_detachable(false);
        window->set_alarm_monitor(monitor);
        window->setWindowTitle(monitor.name);
        show_floating(window, window, track);
        return window;
    }
    case node_tag::common_views_element:
    case node_tag::private_views_element: {
        if (!index.isValid())
            return nullptr;
        const common::view view = data.value<common::view>();
        if (view.view_type != 1 && view.view_type != 2)
            return nullptr;
        return openFloatingView(nullptr, tag, view, QString(), track, QDateTime());
    }
    case node_tag::journal: {
        auto* window = new VFloatingEvents(nullptr);
        connect(window, &VFloatingEvents::video_download_requested, this,
                &MainWindow::s_grid_video_download_requested);
        window->setWindowTitle(QStringLiteral("Журнал событий"));
        window->setWindowFlags(floating_flags(this));
        window->setMinimumSize(1120, 640);
        if (filter)
            window->apply_filter(*filter);
        show_floating(window, window, track);
        return window;
    }
    case node_tag::tm_report: {
        const QString address = data.toString();
        if (address.isEmpty())
            return nullptr;
        auto* window = new VFloatingReport(nullptr);
        connect(window, &VFloatingReport::floating_cameras_requested, this,
                [this](QWidget* const from, common::camera::ident_list cameras, QDateTime date) {
                    open_floating_cameras(from, tag_compound(), cameras, date);
                });
        window->setWindowTitle(index.data(Qt::DisplayRole).toString());
        window->setMinimumSize(700, 520);
        window->open_url(address);
        show_floating(window, window, track);
        return window;
    }
    case node_tag::guard_monitor: {
        if (!index.isValid())
            return nullptr;
        auto* window = new VZoneControl(nullptr);
        connect(window, &VZoneControl::open_floating_plan, this, &MainWindow::open_floating_zone_plan);
        window->set_server(data.toString());
        window->setWindowTitle(QStringLiteral("Управление зонами"));
        show_floating(window, window, track);
        return window;
    }
    case node_tag::maps_and_plans_map:
        if (!index.isValid())
            return nullptr;
        return openFloatingView(nullptr, tag, data.value<common::view>(), QString(), track, QDateTime());
    case node_tag::maps_and_plans_plan: {
        if (!index.isValid())
            return nullptr;
        const common::schema plan = data.value<common::schema>();
        common::view view;
        view.name = plan.name;
        view.view_type = 3;
        return openFloatingView(nullptr, tag, view, QString(), track, QDateTime());
    }
    case node_tag::monitoring: {
        auto* window = new VScreens(nullptr, settings_source, nullptr, QStringLiteral("Мониторинг (окно)"));
        connect(window, &VScreens::bookmark_journal_requested, this, &MainWindow::s_grid_bookmark_journal_requested);
        connect(window, &VScreens::camera_focused, this, &MainWindow::p_screens_camera_focused);
        connect(window, &VScreens::events_clicked, this, &MainWindow::p_screens_events_clicked);
        connect(window, &VScreens::player_bookmark_journal_requested, this,
                &MainWindow::s_players_bookmark_journal_requested);
        connect(window, &VScreens::player_events_requested, this, &MainWindow::onPlayerEventsClicked);
        connect(window, &VScreens::video_download_requested, this, &MainWindow::s_grid_video_download_requested);
        window->set_detachable(false);
        window->resetFloatingIdent();
        window->setWindowTitle(QStringLiteral("Мониторинг"));
        window->setDirectory(screens_camera_groups());
        show_floating(window, window, track);
        window->restoreSettings();
        return window;
    }
    default:
        return nullptr;
    }
}

mixins::floating_window* MainWindow::open_floating_cameras(QWidget* parent, const tag_compound& tag,
                                                           const common::camera::ident_list& cameras,
                                                           const QDateTime& date)
{
    common::view view;
    view.name = QStringLiteral("Просмотр");
    view.view_type = 1;
    view.grid = common::view::grid_config::from_camera_count(quint64(cameras.size()));
    view.count = quint64(cameras.size());
    for (const common::camera::ident& camera : cameras)
        view.cells.append(common::view::cell(camera));
    view.fill_empty_cells();
    return openFloatingView(parent, tag, view, QString(), false, date);
}

mixins::floating_window* MainWindow::open_floating_plan(QWidget* parent, const QString& url)
{
    common::view view;
    view.name = QStringLiteral("Просмотр");
    view.view_type = 3;
    return openFloatingView(parent, tag_compound(), view, url, false, QDateTime());
}

tag_compound MainWindow::find_plan_tag(const QString& server, int id) const
{
    return nav_model->find_tag(node_tag::maps_and_plans_plan, [&server, id](const QString&, const QVariant& data) {
        const common::schema plan = data.value<common::schema>();
        return plan.id != id || plan.server != server;
    });
}

tag_compound MainWindow::find_zone_control_tag(const QString& server) const
{
    return nav_model->find_tag(node_tag::guard_monitor,
                               [&server](const QString&, const QVariant& data) { return data.toString() != server; });
}

bool MainWindow::open_floating_zone_plan(storage::entry_key key)
{
    const tag_compound found = find_plan_tag(key.server, int(key.id));
    if (!found.is_valid())
        return false;
    open_floating_window(found, false, nullptr);
    return true;
}

void MainWindow::track_floating_window(mixins::floating_window* window)
{
    auto* widget = dynamic_cast<QWidget*>(window);
    if (!widget)
        return;
    floating_windows.append(window);
    display_layout->track_floating_window(window);
    connect(widget, &QObject::destroyed, this, [this, window] { floating_windows.removeOne(window); });
}

mixins::floating_window* MainWindow::window_for_assignment(const settings::structures::assignment& assignment)
{
    const tag_compound tag = tag_for_assignment(assignment);
    if (!tag.is_valid())
        return nullptr;
    return open_floating_window(tag, true, nullptr);
}

void MainWindow::warn_floating(const QString& text)
{
    warning(restore_function, text);
}

void MainWindow::restore_floating_window(uint position, const floating_record& record)
{
    if (record.type < floating_record::alarm_monitor || record.type > floating_record::view)
        return;
    const QString at = QStringLiteral("Floating window ident \"%1\" at position %2 ").arg(record.ident).arg(position);
    const auto invalid_base = [&] {
        warn_floating(at + QStringLiteral("has invalid ident base for type %1").arg(floating_record::type_name(record.type)));
    };
    const auto missing_server = [&](const QString& server) {
        warn_floating(at + QStringLiteral("requires missing server \"%1\"").arg(server));
    };
    mixins::floating_window* window = nullptr;
    switch (record.type) {
    case floating_record::guard_monitor: {
        if (!record.ident_is(QStringLiteral("server")))
            return invalid_base();
        const QString server = floating_record::server_of(record.ident_value());
        // The zone-control element of that server: each holds its server as data.
        const tag_compound tag = db::servers::instance()->find(server) ? find_zone_control_tag(server) : tag_compound();
        if (!tag.is_valid())
            return missing_server(server);
        window = open_floating_window(tag, true, nullptr);
        break;
    }
    case floating_record::events:
        window = open_floating_window(tag_compound(node_tag::journal, 0), true, nullptr);
        break;
    case floating_record::monitoring:
        window = open_floating_window(tag_compound(node_tag::monitoring, 0), true, nullptr);
        break;
    case floating_record::plan: {
        if (!record.ident_is(QStringLiteral("server")))
            return invalid_base();
        const QString value = record.ident_value();
        const QStringList parts = value.split(QLatin1Char(':'), Qt::KeepEmptyParts);
        if (parts.size() != 2) {
            return warn_floating(
                at + QStringLiteral("has invalid payload format: expected \"server:ID\", got %1").arg(value));
        }
        const QString server = floating_record::server_of(parts.first());
        if (!db::servers::instance()->find(server))
            return missing_server(server);
        const uint id = parts.last().toUInt();
        // The plan of that server: another server may hold a plan of the same id.
        const tag_compound tag = find_plan_tag(server, int(id));
        if (!tag.is_valid())
            return warn_floating(at + QStringLiteral("requires missing schema ID \"%1\"").arg(id));
        window = open_floating_window(tag, true, nullptr);
        break;
    }
    case floating_record::report: {
        if (!record.ident_is(QStringLiteral("report")))
            return invalid_base();
        const tag_compound tag = find_report_tag(record.ident_value());
        if (!tag.is_valid())
            return warn_floating(at + QStringLiteral("refers to a missing report"));
        window = open_floating_window(tag, true, nullptr);
        break;
    }
    default: {
        if (!record.ident_is(QStringLiteral("tag")))
            return invalid_base();
        const tag_compound tag = record.ident_tag();
        if (!tag.is_valid())
            return warn_floating(at + QStringLiteral("has invalid tag"));
        if (!nav_model->contains(tag)) {
            return warn_floating(QStringLiteral("Floating window tag \"%1\" at position %2 missing in model")
                                     .arg(tag.to_string())
                                     .arg(position));
        }
        window = open_floating_window(tag, true, nullptr);
        break;
    }
    }
    if (window)
        window->restore(record);
}

bool MainWindow::confirm_floating_windows_on_exit(bool allow_cancel)
{
    QList<mixins::floating_window*> windows;
    for (mixins::floating_window* window : qAsConst(floating_windows)) {
        if (!display_layout->owns_window(window))
            windows.append(window);
    }
    settings::user_settings user = settings_source->user_settings();
    const auto store_windows = [&user, &windows] {
        user.ui.floating.clear();
        for (const mixins::floating_window* window : qAsConst(windows))
            user.ui.floating.append(window->save());
    };
    if (windows.isEmpty()) {
        user.ui.floating.clear();
    } else if (user.common.floating_views.ask_on_exit && unattended_exit) {
        // The question's default answer.
        store_windows();
    } else if (user.common.floating_views.ask_on_exit) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Сохранение открытых видов"),
                        QStringLiteral("Восстановить открытые окна при следующем запуске?"),
                        allow_cancel ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel
                                     : QMessageBox::Yes | QMessageBox::No,
                        this);
        box.setDefaultButton(QMessageBox::Yes);
        auto* never_ask = new QCheckBox(QStringLiteral("Больше не спрашивать"), &box);
        box.setCheckBox(never_ask);
        // Each change is stored at once, whatever the answer.
        connect(never_ask, &QCheckBox::toggled, &box, [this, &user](bool checked) {
            user.common.floating_views.ask_on_exit = !checked;
            settings::user_settings now = settings_source->user_settings();
            now.common.floating_views.ask_on_exit = !checked;
            settings_source->set_user_settings(settings_source->current_account(), now);
        });
        const int answer = run_box(&box);
        if (answer == QMessageBox::Yes)
            store_windows();
        else if (answer == QMessageBox::No)
            user.ui.floating.clear();
        else
            return false;
        if (!user.common.floating_views.ask_on_exit)
            user.common.floating_views.save_on_exit = answer == QMessageBox::Yes;
    } else if (user.common.floating_views.save_on_exit) {
        store_windows();
    } else {
        user.ui.floating.clear();
    }
    settings_source->set_user_settings(settings_source->current_account(), user);
    return true;
}

bool MainWindow::prepare_exit(bool allow_cancel)
{
    finish_views_setup(false, false);
    if (!settle_unstored_views(allow_cancel))
        return false;
    if (!floating_windows.isEmpty() && !confirm_floating_windows_on_exit(allow_cancel))
        return false;
    settings::user_settings user = settings_source->user_settings();
    const bool maximized = isMaximized();
    const QRect normal = maximized ? normalGeometry() : geometry();
    // A window maximised before it ever had a normal size (or one the window system
    // reported oddly) has no size worth keeping: the stored one stays.
    if (usable_window_rect(normal))
        user.ui.geometry.main_window.rect = normal;
    else
        warning(QStringLiteral("prepare_exit"),
                QStringLiteral("Main window geometry %1x%2 at (%3, %4) is not a usable size: not stored")
                    .arg(normal.width())
                    .arg(normal.height())
                    .arg(normal.x())
                    .arg(normal.y()));
    user.ui.geometry.main_window.maximized = maximized;
    user.ui.sidenav.width = sidenav_width;
    user.ui.sidenav.collapsed = sidenav_collapsed;
    if (floating_windows.isEmpty())
        user.ui.floating.clear();
    settings_source->set_user_settings(settings_source->current_account(), user);
    display_layout->release_windows();
    const QList<mixins::floating_window*> windows = floating_windows;
    for (mixins::floating_window* window : windows)
        window->close_window();
    return true;
}

QList<VGrid*> MainWindow::floating_view_grids() const
{
    QList<VGrid*> grids;
    for (mixins::floating_window* window : floating_windows) {
        auto* floating = dynamic_cast<VGrid*>(window);
        if (!floating)
            continue;
        const floating_record record = floating->save();
        const tag_compound tag = record.ident_tag();
        if (tag.is_valid() && tag.type != node_tag::alarm_monitor)
            grids.append(floating);
    }
    return grids;
}

void MainWindow::update_floating_plans(const QString& server, int subject)
{
    if (subject != 414 && subject != 415)
        return;
    const QString server_text = server.isEmpty() ? QStringLiteral("main") : server;
    const QList<mixins::floating_window*> windows = floating_windows;
    for (mixins::floating_window* window : windows) {
        const floating_record record = window->save();
        if (!record.ident_is(QStringLiteral("server")))
            continue;
        const QStringList parts = record.ident_value().split(QLatin1Char(':'), Qt::KeepEmptyParts);
        if (parts.size() != 2 || parts.first() != server_text)
            continue;
        const int id = int(parts.last().toUInt());
        const tag_compound plan = find_plan_tag(server, id);
        auto* widget = dynamic_cast<QWidget*>(window);
        if (subject == 414) {
            if (!plan.is_valid() || !widget)
                continue;
            const QString name = nav_model->index_of(plan).data(sidenav_model::data_role).value<common::schema>().name;
            widget->setWindowTitle(name);
            widget->window()->setWindowTitle(name);
            if (auto* floating = dynamic_cast<VGrid*>(window))
                floating->set_title(name);
        } else if (!plan.is_valid()) {
            display_layout->release_window(window);
            window->close_window();
        }
    }
}
