// Opening a view, map, plan or web page in the grid: cells built for the grid, kept
// when they stay, players opened with their stored settings, and closing.
#include "grid/VGridView.h"

#include "api/client.h"
#include "api/user_info.h"
#include "core/logs/record.h"
#include "core/mixins/collapsible_buttons.h"
#include "styling/facility.h"
#include "core/utils/accessibility.h"
#include "archive/VTimeline.h"
#include "archive/archive_bookmarks.h"
#include "common/grid/data_struct.h"
#include "db/events/ident.h"
#include "db/events/manager.h"
#include "db/records.h"
#include "db/server.h"
#include "db/servers.h"
#include "grid/VGridMap.h"
#include "grid/VGridPlan.h"
#include "grid/VGridPlayer.h"
#include "grid/VGridQuickPlayer.h"
#include "grid/VGridWidget.h"
#include "grid/VPlayerButtons.h"
#include "grid/VZoneControl.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "storage/controller.h"
#include "storage/map_info.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QHideEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <limits>

void VGridView::run_serialised(std::function<void()> call)
{
    if (open_pending || !view_mutex.tryLock()) {
        // Only an open on this same thread can hold it, or a large open still
        // setting up its cells over the next turns: run after that one.
        deferred_opens.append(std::move(call));
        return;
    }
    call();
    view_mutex.unlock();
    run_deferred_opens();
}

void VGridView::run_deferred_opens()
{
    while (!open_pending && !deferred_opens.isEmpty()) {
        const std::function<void()> next = deferred_opens.takeFirst();
        view_mutex.lock();
        next();
        view_mutex.unlock();
    }
}

void VGridView::open_view(sidenav_tags::tag_compound new_tag, const common::view& new_view,
                          QDateTime start)
{
    run_serialised([this, new_tag, new_view, start] { open_view_locked(new_tag, new_view, start, false); });
}

void VGridView::open_view_locked(const sidenav_tags::tag_compound& new_tag, const common::view& new_view,
                                 const QDateTime& start, bool keep_running)
{
    exit_focus_mode();
    const bool same = new_view.same_grid(m_view);
    // A single camera's player was set up for showing alone: it is not carried over.
    const bool may_reuse = !is_single_camera_view();
    const common::view old_view = m_view;
    const int old_timeline_slot = timeline_slot;
    timeline_slot = -1;
    start_time = start;
    tag = new_tag;
    m_view = new_view;
    set_log_name(tag.to_string());
    m_view.grid.rebuild_slots();

    debug(QStringLiteral("open_view"), QStringLiteral("Opening cameras…"));
    measure_begin(QStringLiteral("open_view"));
    if (same) {
        for_each_cell(true, [](VGridWidget* cell) { cell->reset(); });
    } else {
        take_out_cells(old_view, may_reuse);
        keep_spare_cells_running = keep_running;
    }

    debug(QStringLiteral("setup_grid"), QStringLiteral("Grid setup started"));
    opening = pending_open();
    opening.same = same;
    opening.keep_running = keep_running;
    opening.old_timeline_slot = old_timeline_slot;
    opening.start = start;
    const int positions = m_view.grid_size().width() * m_view.grid_size().height();
    if (positions <= open_at_once_cells) {
        set_up_cells(positions);
        finish_open();
        return;
    }
    // A large view: its cells are made over several turns of the event loop, so that
    // no turn holds the GUI thread long; calls made meanwhile wait for the end.
    open_pending = true;
    // The timeline's place depends on the view alone: it is there from the start.
    timeline->setVisible(timeline_should_show());
    continue_open();
}

void VGridView::continue_open()
{
    if (!open_pending)
        return;
    QElapsedTimer turn;
    turn.start();
    const int positions = m_view.grid_size().width() * m_view.grid_size().height();
    int made = 0;
    while (opening.position < positions && made < open_turn_cells
           && (made == 0 || turn.elapsed() < open_turn_budget_ms)) {
        set_up_cells(1);
        ++made;
    }
    if (opening.position < positions) {
        QTimer::singleShot(0, this, [this] {
            // A nested event loop inside a turn may run this early: next turn then.
            if (!view_mutex.tryLock()) {
                QTimer::singleShot(0, this, [this] { continue_open(); });
                return;
            }
            continue_open();
            view_mutex.unlock();
            run_deferred_opens();
        });
        return;
    }
    open_pending = false;
    finish_open();
}

void VGridView::set_up_cells(int count)
{
    const int w = m_view.grid_size().width();
    const int positions = w * m_view.grid_size().height();
    for (int i = 0; i < count && opening.position < positions; ++i, ++opening.position) {
        if (setup_grid_widget(opening.same, opening.position % w, opening.position / w, opening.slot))
            ++opening.slot;
    }
}

void VGridView::finish_open()
{
    const bool same = opening.same;
    const bool keep_running = opening.keep_running;
    const int old_timeline_slot = opening.old_timeline_slot;
    const QDateTime start = opening.start;
    if (!same)
        drop_spare_cells();
    debug(QStringLiteral("setup_grid"), QStringLiteral("Grid setup complete"));
    measure_spot(QStringLiteral("open_view"), QStringLiteral("Grid setup done"));

    if (is_single_camera_view() && grid_layout->count() > 0) {
        if (auto* cell = qobject_cast<VGridWidget*>(grid_layout->itemAt(0)->widget()))
            cell->set_focus_state(1);
    }

    timeline->set_max_speed(max_archive_speed(m_view, speed_limit_of));
    if (keep_running) {
        // The cells that stayed play on: the timeline keeps its time and its camera
        // while that camera's cell stays.
        if (old_timeline_slot >= 0 && widget_at_slot(static_cast<uint>(old_timeline_slot)))
            timeline_slot = old_timeline_slot;
        else
            timeline->set_current_camera(common::camera::ident());
    } else {
        const QDateTime main_server_time = server_time_of(QString());
        timeline->play_online();
        timeline->set_current_camera(common::camera::ident());
        timeline->set_translation_time(main_server_time);
        if (start.isValid()) {
            translationTimeChanged(start);
            timeline->switch_to_archive();
            online = false;
        } else {
            translationTimeChanged(main_server_time);
            timeline->switch_to_online();
            online = true;
        }
    }
    update_timeline_visibility();
    // A single camera shows its own timeline instead.
    if (is_single_camera_view() && grid_layout->count() > 0) {
        if (auto* player = qobject_cast<VGridPlayer*>(grid_layout->itemAt(0)->widget())) {
            player->set_quality_available(false);
            player->force_timeline(true);
        }
    }
    timeline->set_cameras(m_view.cameras(false));
    touchTimeline();
    for_each_cell(true, [this](VGridWidget* cell) { update_cell_size(cell); });
    measure_end(QStringLiteral("open_view"));
}

void VGridView::take_out_cells(const common::view& old_view, bool reusable)
{
    debug(QStringLiteral("clear_grid"), QStringLiteral("Clearing grid"));
    spare_cells.clear();
    while (QLayoutItem* item = grid_layout->takeAt(0)) {
        QWidget* widget = item->widget();
        delete item;
        if (!widget)
            continue;
        auto* cell = qobject_cast<VGridWidget*>(widget);
        if (cell && reusable && cell->slot() >= 0 && cell->slot() < old_view.cells.size()) {
            spare_cells.append({old_view.cells.at(cell->slot()), cell});
            continue;
        }
        if (cell)
            cell->release();
        widget->hide();
        widget->deleteLater();
    }
    debug(QStringLiteral("clear_grid"), QStringLiteral("Grid cleared"));
}

VGridWidget* VGridView::take_spare_cell(const common::view::cell& view_cell, uint slot)
{
    // The kind of cell create_cell makes for the view cell.
    int kind = -1;
    switch (view_cell.key.type) {
    case storage::camera: kind = common::grid::data_struct::player; break;
    case storage::quick_player: kind = common::grid::data_struct::quick_player; break;
    case storage::map: kind = common::grid::data_struct::map; break;
    case storage::plan: kind = common::grid::data_struct::plan; break;
    case storage::zone_control: kind = common::grid::data_struct::zone_control; break;
    default: return nullptr;
    }
    int found = -1;
    for (int i = 0; i < spare_cells.size(); ++i) {
        const auto& spare = spare_cells.at(i);
        if (spare.first != view_cell || spare.second->type() != kind)
            continue;
        if (found < 0)
            found = i;
        // The cell of the same slot first: a merge or split keeps slots.
        if (spare.second->slot() == static_cast<int>(slot)) {
            found = i;
            break;
        }
    }
    return found < 0 ? nullptr : spare_cells.takeAt(found).second;
}

void VGridView::drop_spare_cells()
{
    for (const auto& spare : qAsConst(spare_cells)) {
        spare.second->release();
        spare.second->hide();
        spare.second->deleteLater();
    }
    spare_cells.clear();
    keep_spare_cells_running = false;
}

bool VGridView::setup_grid_widget(bool reuse, int column, int row, uint slot)
{
    const QString function = QStringLiteral("setup_grid_widget");
    const int w = m_view.grid_size().width();
    const int position = column + row * w;
    const QSize span = m_view.grid.span_size(position);
    if (m_view.grid.is_spanned(position) && span == QSize(1, 1))
        return false;
    if (slot >= static_cast<uint>(m_view.cells.size())) {
        error(function, QStringLiteral("Index %1 is out of bounds for view's element list size, %2!")
                            .arg(slot)
                            .arg(m_view.cells.size()));
        return true;
    }
    const common::view::cell& view_cell = m_view.cells.at(static_cast<int>(slot));
    // A cell of the shown view that shows the same content moves here instead of a new one.
    VGridWidget* spare = reuse ? nullptr : take_spare_cell(view_cell, slot);
    if (spare && !keep_spare_cells_running) {
        spare->reset();
        // As a new cell: not the timeline's camera, the grid's thread factory.
        if (auto* player = qobject_cast<VGridPlayer*>(spare)) {
            player->set_selected(false);
            apply_thread_factory(player);
        }
    }
    VGridWidget* cell = reuse ? widget_at_slot(slot) : spare ? spare : create_cell(view_cell, slot);
    if (!cell) {
        error(function, QStringLiteral("No widget created"));
        return true;
    }
    cell->set_slot(static_cast<int>(slot));
    cell->set_edit_mode(edit_mode);
    if (!reuse && !spare)
        connect_widget_signals(cell, slot);
    if (spare && keep_spare_cells_running) {
        // Unchanged by a merge or split: only its place changes.
        grid_layout->addWidget(cell, row, column, span.height(), span.width());
        update_cell_size(cell);
        return true;
    }

    using kind = common::grid::data_struct;
    switch (cell->type()) {
    case kind::map:
        cell->open(view_cell.key, std::make_shared<VGridMap::map_data_struct>(
                                      storage::controller::instance()->get_map(view_cell.key).bounds));
        break;
    case kind::plan: {
        const common::schema plan = storage::controller::instance()->get_schema(view_cell.key);
        cell->open(view_cell.key, std::make_shared<VGridPlan::plan_data_struct>(plan.name, plan.url));
        break;
    }
    case kind::player:
    case kind::quick_player: {
        auto* player = static_cast<VGridPlayer*>(cell);
        player->set_preview_enabled(use_previews);
        player->set_edit_mode(edit_mode);
        player->disable_fullscreen_button();
        player->set_alarm_monitor_mode(cell->type() == kind::player ? alarm_monitor_mode : 1);
        if (cell->type() == kind::player && slot < m_view.capacity() && view_cell.camera.is_valid())
            open_player(player, view_cell.camera, start_time, false);
        break;
    }
    case kind::zone_control:
        static_cast<VZoneControl*>(cell)->set_grid_placement(true);
        cell->open(view_cell.key, nullptr);
        break;
    default: break;
    }
    if (!reuse)
        grid_layout->addWidget(cell, row, column, span.height(), span.width());
    update_cell_size(cell);
    return true;
}

void VGridView::apply_thread_factory(VGridPlayer* player)
{
    if (!player_threads)
        return;
    player->set_thread_factory([make = player_threads](const VGridPlayer::player_data_struct& data,
                                                       QLabel* renderer) { return make(data.camera, renderer); });
}

// Made in the grid page, where the layout puts them: a cell moved there from another
// parent would be restyled with all its children.
VGridWidget* VGridView::create_cell(const common::view::cell& cell, uint slot)
{
    VGridPlayer* player = nullptr;
    switch (cell.key.type) {
    case storage::camera: player = new VGridPlayer(grid_page); break;
    case storage::quick_player: player = new VGridQuickPlayer(grid_page); break;
    default: break;
    }
    if (player) {
        apply_thread_factory(player);
        return player;
    }
    switch (cell.key.type) {
    case storage::map: return new VGridMap(grid_page);
    case storage::plan: return new VGridPlan(grid_page);
    case storage::zone_control: return new VZoneControl(grid_page);
    default:
        error(QStringLiteral("create_cell"),
              QStringLiteral("Unsupported type with enum index %1 for index %2, will return nullptr!")
                  .arg(cell.key.type)
                  .arg(slot));
        return nullptr;
    }
}

void VGridView::open_player(VGridPlayer* player, const common::camera::ident& camera, const QDateTime& time,
                            bool update_view)
{
    db::server* server = find_server ? find_server(camera) : nullptr;
    if (!server || !player) {
        error(QStringLiteral("open_player"), QStringLiteral("Bad server instance"));
        return;
    }
    const QString measure = QStringLiteral("open_player/%1").arg(player->slot());
    measure_begin(measure);
    const int id = static_cast<int>(camera.id);
    auto data = std::make_shared<VGridPlayer::player_data_struct>();
    data->camera = camera;
    data->start_time = time;
    data->name = server->camera_name(id);
    data->devices = server->camera_devices(id);
    data->analytics = server->camera_analytics(id);
    data->ptz = server->camera_ptz(id);
    data->sound = server->camera_sound(id);
    data->speaker = server->is_speaker_camera(id);
    const int n = grid_layout->count();
    data->light_stream = player->camera().is_valid() ? player->player_data().light_stream
                                                     : (n == 1 ? false : camera.data.light);
    const auto& options = settings::manager::instance()->user_settings().common;
    data->keep_ratio = setting_for_camera(options.ratio, camera.data.ratio);
    player->set_reconnect_interval_minutes(options.stream_reconnect_interval);
    player->set_show_analytics(setting_for_camera(options.va_type, camera.data.show_analytics));
    data->rotation = static_cast<int>(stored_rotation(camera));
    // The ratio button only where each camera keeps its own choice, the microphone
    // only for a camera with a speaker.
    const bool quick = player->type() == common::grid::data_struct::quick_player;
    player->set_alarm_monitor_mode(quick ? 1 : alarm_monitor_mode);
    player->set_button_available(int(VPlayerButtons::btn_type::ratio),
                                 player->alarm_monitor_mode() != 1 && options.ratio == 1);
    player->set_button_available(int(VPlayerButtons::btn_type::mic), data->speaker);
    data->live = time.isNull();
    measure_spot(measure, QStringLiteral("Data fetched"));
    player->open(storage::entry_key(camera.server, storage::camera, camera.id), data);
    measure_spot(measure, QStringLiteral("Player opened"));
    if (update_view && player->slot() >= 0 && player->slot() < m_view.cells.size()) {
        m_view.set_camera(player->slot(), camera);
        emit view_data_changed(tag, m_view);
    }
    measure_end(measure);
}

common::camera::angle VGridView::stored_rotation(const common::camera::ident& camera)
{
    for (const common::camera::ident& stored : settings::manager::instance()->user_settings().cameras) {
        if (stored.server == camera.server && stored.id == camera.id)
            return stored.data.rotation;
    }
    return common::camera::angle::none;
}

bool VGridView::setting_for_camera(int setting, bool camera_flag)
{
    switch (setting) {
    case 0: return true;
    case 1: return camera_flag;
    default: return false;
    }
}

void VGridView::close_view()
{
    open_view({}, common::view::from_camera(common::camera::ident()), QDateTime());
}

void VGridView::remove_all_cells()
{
    while (QLayoutItem* item = grid_layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

void VGridView::open_map(sidenav_tags::tag_compound new_tag, const QString& bounds)
{
    run_serialised([this, new_tag, bounds] {
        auto* map = new VGridMap(this);
        connect(map, &VGridMap::bounds_changed, this, &VGridView::map_bounds_changed);
        connect(map, &VGridWebPage::open_floating_cameras, this, &VGridView::open_floating_cameras);
        connect(map, &VGridMap::open_floating_plan, this, &VGridView::open_floating_plan);
        map->open(storage::entry_key(), std::make_shared<VGridMap::map_data_struct>(bounds));
        open_web_cell_locked(new_tag, 2, map);
    });
}

void VGridView::open_plan(sidenav_tags::tag_compound new_tag, const common::schema& plan)
{
    run_serialised([this, new_tag, plan] {
        auto* cell = new VGridPlan(this);
        connect(cell, &VGridWebPage::open_floating_cameras, this, &VGridView::open_floating_cameras);
        cell->open(storage::entry_key(), std::make_shared<VGridPlan::plan_data_struct>(plan.name, plan.url));
        open_web_cell_locked(new_tag, 3, cell);
    });
}

void VGridView::open_web_cell_locked(const sidenav_tags::tag_compound& new_tag, int view_type, VGridWidget* cell)
{
    timeline_slot = -1;
    m_view = common::view();
    m_view.view_type = view_type;
    tag = new_tag;
    set_log_name(tag.to_string());
    timeline->hide();
    exit_focus_mode();
    remove_all_cells();
    grid_layout->addWidget(cell, 0, 0);
    timeline->set_cameras({});
}
