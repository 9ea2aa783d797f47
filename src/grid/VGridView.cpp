#include "grid/VGridView.h"

#include "api/client.h"
#include "api/user_info.h"
#include "app/logs/record.h"
#include "app/utils/accessibility.h"
#include "archive/VTimeline.h"
#include "common/grid/data_struct.h"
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

#include <QtGui/QHideEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QVBoxLayout>

VGridView::VGridView(QWidget* parent)
    : QWidget(parent)
    , mixins::logging::writer(logs::category::view, QStringLiteral("VGridView"))
{
    register_grid_widget_meta_types();
    qRegisterMetaType<QList<int>>("QList<int>");
    auto* main_layout = new QVBoxLayout(this);
    main_layout->setSpacing(0);
    main_layout->setContentsMargins(0, 0, 0, 0);

    stack = new QStackedWidget(this);
    stack->setStyleSheet(QStringLiteral("QStackedWidget { background-color:   #1d1f21; }"));
    focus_page = new QWidget(stack);
    focus_page->setObjectName(QStringLiteral("focus_mode_widget"));
    focus_layout = new QVBoxLayout(focus_page);
    focus_layout->setContentsMargins(0, 0, 0, 0);
    grid_page = new QWidget(stack);
    grid_page->setObjectName(QStringLiteral("grid_mode_widget"));
    grid_layout = new QGridLayout(grid_page);
    grid_layout->setSpacing(0);
    grid_layout->setContentsMargins(0, 0, 0, 0);
    focus_substitute = new QWidget(stack);
    focus_substitute->setObjectName(QStringLiteral("focus_substitute_widget"));
    focus_substitute->hide();
    find_server = [](const common::camera::ident& camera) { return db::servers::instance()->find(camera); };
    stack->addWidget(focus_page);
    stack->addWidget(grid_page);
    stack->setCurrentWidget(grid_page);
    main_layout->addWidget(stack);
    timeline_box = new QVBoxLayout();
    timeline_box->setSpacing(0);
    timeline_box->setContentsMargins(0, 0, 0, 0);
    main_layout->addLayout(timeline_box);
    timeline = new VTimeline(this);
    timeline->setObjectName(QStringLiteral("timeline"));
    timeline->setFixedHeight(timeline_height);
    timeline->hide();
    timeline_box->addWidget(timeline);
    db::records::connect_widget(timeline);
    utils::accessibility::set_accessible(this, QStringLiteral("Сетка камер"), QString());
    speed_limit_of = &VGridView::registry_speed_limit;
}

VGridView::~VGridView()
{
    for_each_cell(true, [](VGridWidget* cell) { cell->prepare_close(); });
}

void VGridView::run_serialised(std::function<void()> call)
{
    if (!view_mutex.tryLock()) {
        // Only an open on this same thread can hold it: run after that one.
        deferred_opens.append(std::move(call));
        return;
    }
    call();
    view_mutex.unlock();
    while (!deferred_opens.isEmpty()) {
        const std::function<void()> next = deferred_opens.takeFirst();
        view_mutex.lock();
        next();
        view_mutex.unlock();
    }
}

void VGridView::open_view(sidenav_tags::tag_compound new_tag, const common::view& new_view,
                          QDateTime start)
{
    run_serialised([this, new_tag, new_view, start] { open_view_locked(new_tag, new_view, start); });
}

void VGridView::open_view_locked(const sidenav_tags::tag_compound& new_tag, const common::view& new_view,
                                 const QDateTime& start)
{
    exit_focus_mode();
    const bool same = new_view.same_grid(m_view);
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
        clear_grid();
    }

    debug(QStringLiteral("setup_grid"), QStringLiteral("Grid setup started"));
    uint s = 0;
    for (int row = 0; row < m_view.grid_size().height(); ++row) {
        for (int column = 0; column < m_view.grid_size().width(); ++column) {
            if (setup_grid_widget(same, column, row, s))
                ++s;
        }
    }
    debug(QStringLiteral("setup_grid"), QStringLiteral("Grid setup complete"));
    measure_spot(QStringLiteral("open_view"), QStringLiteral("Grid setup done"));

    if (is_single_camera_view() && grid_layout->count() > 0) {
        if (auto* cell = qobject_cast<VGridWidget*>(grid_layout->itemAt(0)->widget()))
            cell->set_focus_state(1);
    }

    const QDateTime main_server_time = db::servers::instance()->server_time(QString());
    timeline->play_online();
    timeline->set_current_camera(common::camera::ident());
    timeline->set_translation_time(main_server_time);
    timeline->set_max_speed(max_archive_speed(m_view, speed_limit_of));
    if (start.isValid()) {
        timeline->switch_to_archive();
        online = false;
    } else {
        timeline->switch_to_online();
        online = true;
    }
    // A single camera shows its own timeline instead; that comes with the cell's button bar.
    update_timeline_visibility();
    timeline->set_cameras(m_view.cameras(false));
    if (grid_layout->count() == 1 && !timeline->isHidden()) {
        auto* player = qobject_cast<VGridPlayer*>(grid_layout->itemAt(0)->widget());
        if (player && player->camera().is_valid()) {
            timeline_slot = player->slot();
            timeline->set_current_camera(player->camera());
        }
    }
    for_each_cell(true, [this](VGridWidget* cell) { update_cell_size(cell); });
    measure_end(QStringLiteral("open_view"));
}

void VGridView::clear_grid()
{
    debug(QStringLiteral("clear_grid"), QStringLiteral("Clearing grid"));
    while (QLayoutItem* item = grid_layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            if (auto* cell = qobject_cast<VGridWidget*>(widget))
                cell->reset();
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    debug(QStringLiteral("clear_grid"), QStringLiteral("Grid cleared"));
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
    VGridWidget* cell = reuse ? widget_at_slot(slot) : create_cell(view_cell, slot);
    if (!cell) {
        error(function, QStringLiteral("No widget created"));
        return true;
    }
    cell->set_slot(static_cast<int>(slot));
    cell->set_edit_mode(edit_mode);
    if (!reuse)
        connect_widget_signals(cell, slot);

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

VGridWidget* VGridView::create_cell(const common::view::cell& cell, uint slot)
{
    VGridPlayer* player = nullptr;
    switch (cell.key.type) {
    case storage::camera: player = new VGridPlayer(stack); break;
    case storage::quick_player: player = new VGridQuickPlayer(stack); break;
    default: break;
    }
    if (player) {
        if (player_threads) {
            player->set_thread_factory([make = player_threads](const VGridPlayer::player_data_struct& data,
                                                               QLabel* renderer) { return make(data.camera, renderer); });
        }
        return player;
    }
    switch (cell.key.type) {
    case storage::map: return new VGridMap(stack);
    case storage::plan: return new VGridPlan(stack);
    case storage::zone_control: return new VZoneControl(stack);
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
    player->set_button_available(int(VPlayerButtons::btn_type::ratio), options.ratio == 1);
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

void VGridView::update_cell_size(VGridWidget* cell)
{
    if (!cell)
        return;
    if (focus_mode) {
        cell->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        return;
    }
    if (m_view.capacity() == 0)
        return;
    const int reserved = timeline_should_show() ? timeline->height() : 0;
    const QSize span = m_view.grid.span_size(m_view.grid.slot_of_cell(cell->slot()));
    const int available_width = width();
    const int available_height = height() - reserved;
    if (available_width < 0 || available_height < 0)
        return;
    const QSize grid = m_view.grid_size();
    if (grid.width() <= 0 || grid.height() <= 0)
        return;
    cell->setMaximumSize(available_width / grid.width() * span.width(),
                         available_height / grid.height() * span.height());
}

void VGridView::for_each_cell(bool include_focused, const std::function<void(VGridWidget*)>& fn) const
{
    if (!fn)
        return;
    for (int i = 0; i < grid_layout->count(); ++i) {
        if (auto* cell = qobject_cast<VGridWidget*>(grid_layout->itemAt(i)->widget()))
            fn(cell);
    }
    if (include_focused && focus_mode && focused_cell)
        fn(focused_cell);
}

VGridWidget* VGridView::widget_at_slot(uint slot) const
{
    for (int i = 0; i < grid_layout->count(); ++i) {
        auto* cell = qobject_cast<VGridWidget*>(grid_layout->itemAt(i)->widget());
        if (cell && cell->slot() == static_cast<int>(slot))
            return cell;
    }
    return nullptr;
}

void VGridView::close_view()
{
    open_view({}, common::view::from_camera(common::camera::ident()), QDateTime());
}

void VGridView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for_each_cell(true, [this](VGridWidget* cell) { update_cell_size(cell); });
}

void VGridView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous() && clear_on_hide)
        close_view();
}

void VGridView::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

int VGridView::max_archive_speed(const common::view& view, const speed_limit_fn& limit_of)
{
    QSet<QString> servers;
    for (const common::camera::ident& camera : view.cameras(true))
        servers.insert(camera.server);
    servers.insert(QString());
    std::optional<int> smallest;
    for (const QString& server : servers) {
        const std::optional<int> limit = limit_of ? limit_of(server) : std::nullopt;
        if (!limit)
            continue;
        const int m = *limit == 0 ? default_max_archive_speed : *limit;
        if (!smallest || m < *smallest)
            smallest = m;
    }
    return smallest.value_or(default_max_archive_speed);
}

bool VGridView::is_single_camera_view() const
{
    if (!m_view.is_single() || !m_view.grid.spans.isEmpty())
        return false;
    return m_view.cells.isEmpty() || m_view.cells.first().key.type == storage::camera;
}

bool VGridView::timeline_should_show() const
{
    return timeline_enabled && m_view.view_type != 2 && m_view.view_type != 3 && m_view.view_type != 4
           && !in_fullscreen && !edit_mode && !focus_mode && !is_single_camera_view();
}

void VGridView::update_timeline_visibility()
{
    timeline->setVisible(timeline_should_show());
    for_each_cell(true, [this](VGridWidget* cell) { update_cell_size(cell); });
}

void VGridView::set_timeline_enabled(bool on)
{
    timeline_enabled = on;
    update_timeline_visibility();
}

void VGridView::set_fullscreen(bool on)
{
    in_fullscreen = on;
    update_timeline_visibility();
}

void VGridView::exit_focus_mode()
{
    if (!focus_mode)
        return;
    VGridWidget* cell = focused_cell;
    focused_cell = nullptr;
    focus_mode = false;
    if (cell) {
        focus_layout->removeWidget(cell);
        // The substitute holds the cell's place in the grid.
        const int index = grid_layout->indexOf(focus_substitute);
        if (index >= 0) {
            int row = 0, column = 0, row_span = 1, column_span = 1;
            grid_layout->getItemPosition(index, &row, &column, &row_span, &column_span);
            delete grid_layout->takeAt(index);
            grid_layout->addWidget(cell, row, column, row_span, column_span);
        }
        focus_substitute->setParent(stack);
        focus_substitute->hide();
        cell->set_focus_state(0);
    }
    stack->setCurrentWidget(grid_page);
    update_timeline_visibility();
    for_each_cell(false, [cell](VGridWidget* other) {
        if (other != cell)
            other->show();
    });
    auto* player = qobject_cast<VGridPlayer*>(cell);
    if (player && online && player->camera().is_valid()) {
        // Back to the light stream the grid plays.
        player->set_light_stream(true);
        player->reopen(true);
    }
    for_each_cell(true, [this](VGridWidget* c) { update_cell_size(c); });
    emit camera_unfocused(static_cast<uint>(cell ? cell->slot() : -1),
                          player ? player->camera() : common::camera::ident());
}

void VGridView::connect_widget_signals(VGridWidget* cell, uint slot)
{
    const QString function = QStringLiteral("connect_widget_signals");
    if (!cell) {
        warning(function, QStringLiteral("No widget for reported slot %1").arg(slot));
        return;
    }
    auto* player = qobject_cast<VGridPlayer*>(cell);
    auto* page = qobject_cast<VGridWebPage*>(cell);
    auto* map = qobject_cast<VGridMap*>(cell);
    auto* zone = qobject_cast<VZoneControl*>(cell);

    // 1
    if (zone) {
        connect(zone, &VZoneControl::open_floating_plan, this, [this, zone, function](storage::entry_key key) {
            const common::schema plan = storage::controller::instance()->get_schema(key);
            if (plan.id != 0)
                emit open_floating_plan(zone, plan.url);
            else
                warning(function, QStringLiteral("Schema %1 not found").arg(key.to_display_string()));
        });
    }
    // 2, 3
    if (player) {
        connect(player, &VGridPlayer::buttons_interacted, this, &VGridView::buttons_interacted);
        connect(
            player, &VGridPlayer::closed, player, [this, player] { on_player_closed(player); }, Qt::DirectConnection);
    }
    // 4
    if (map) {
        connect(map, &VGridMap::open_floating_plan, this,
                [this, map](QWidget* const, QString url) { emit open_floating_plan(map, url); });
    }
    // 5
    if (page) {
        connect(page, &VGridWebPage::open_floating_cameras, this,
                [this](QWidget* const, common::camera::ident_list cameras) { on_cameras_from_page(cameras); });
    }
    // 6
    connect(
        cell, &VGridWidget::data_dropped, cell,
        [this, cell](storage::entry entry) { handle_dropped_entry(cell, entry); }, Qt::DirectConnection);
    if (player) {
        // 7
        connect(
            player, &VGridPlayer::video_download_requested, player,
            [this, player](common::camera::ident camera, QDateTime timestamp, uint duration_s) {
                on_download_requested(player, camera, timestamp, duration_s);
            },
            Qt::DirectConnection);
        // 8: eventFilterSignal → playerEventFilter comes with focus mode.
        // 9
        connect(
            player, &VGridPlayer::menu_triggered, player, [this] { emit menu_triggered(); }, Qt::DirectConnection);
        // 10: mouse_double_click → onPlayerDoubleClick comes with focus mode.
        // 11, 12
        connect(
            player, &VGridPlayer::quality_changed, player,
            [this, player](bool on) { store_view_option(player, view_option::light_stream, on); },
            Qt::DirectConnection);
        connect(
            player, &VGridPlayer::ratio_changed, player,
            [this, player](bool on) { store_view_option(player, view_option::keep_ratio, on); },
            Qt::DirectConnection);
    }
    // 13
    connect(
        cell, &VGridWidget::replace_widget, cell,
        [this](VGridWidget* widget, uint source_slot) { handle_replace_request(widget, source_slot); },
        Qt::DirectConnection);
    if (player) {
        // 14, 15
        connect(
            player, &VGridPlayer::rotation_angle_changed, player,
            [this, player](common::camera::angle angle) { store_rotation(player, angle); }, Qt::DirectConnection);
        connect(
            player, &VGridPlayer::show_analytics_changed, player,
            [this, player](bool on) { store_view_option(player, view_option::show_analytics, on); },
            Qt::DirectConnection);
        // 16: the timeline's rewind_process → VGridPlayer::onRewindProcess comes with the timeline bar.
        // 17: the timeline's rewind_mode → VGridPlayer::onRewindMode comes with the timeline bar.
        // 18, 19, 20
        connect(player, &VGridPlayer::sync_to_grid_timeline, this, [this, player] { resynchronise(player); });
        connect(player, &VGridPlayer::bookmark_journal_requested, this, [this](common::camera::ident camera) {
            emit player_bookmark_journal_requested(journal_cameras(camera));
        });
        connect(player, &VGridPlayer::events_requested, this, [this](common::camera::ident camera) {
            emit player_events_requested(journal_cameras(camera));
        });
    }
}

void VGridView::on_player_closed(VGridPlayer* player)
{
    if (focus_mode && focused_cell == player)
        exit_focus_mode();
    emit player_closed(static_cast<uint>(player->slot()));
}

void VGridView::on_cameras_from_page(const common::camera::ident_list& cameras)
{
    if (cameras.isEmpty())
        return;
    if (cameras.size() > 1) {
        emit open_floating_cameras(this, cameras);
        return;
    }
    const int i = m_view.next_quick_player();
    if (i < 0) {
        info(QStringLiteral("on_cameras_from_page"),
             QStringLiteral("No quick player available for the view, opening floating view instead"));
        emit open_floating_cameras(this, cameras);
        return;
    }
    const common::camera::ident& camera = cameras.first();
    if (!camera.is_valid())
        return;
    VGridWidget* found = widget_at_slot(static_cast<uint>(i));
    if (!found || found->type() != common::grid::data_struct::quick_player) {
        error(QStringLiteral("on_cameras_from_page"),
              QStringLiteral("Error finding quick player widget: got %1 for %2")
                  .arg(found ? found->type_name() : QStringLiteral("nothing"))
                  .arg(i));
        return;
    }
    auto* quick = static_cast<VGridPlayer*>(found);
    quick->prepare_close();
    open_player(quick, camera, QDateTime(), false);
    timeline->set_cameras(m_view.cameras(false));
}

void VGridView::on_download_requested(VGridPlayer* player, const common::camera::ident& camera,
                                      const QDateTime& timestamp, uint duration_s)
{
    QDateTime time = timestamp;
    if (!time.isValid())
        time = player->is_timeline_shown() ? player->current_translation_timestamp() : timeline->translation_time();
    emit video_download_requested(camera, time, duration_s);
}

void VGridView::store_view_option(VGridPlayer* player, view_option option, bool value)
{
    const int slot = player->slot();
    if (!tag.is_view_or_map() || slot < 0 || slot >= m_view.cells.size())
        return;
    common::camera::data& data = m_view.cells[slot].camera.data;
    switch (option) {
    case view_option::light_stream: data.light = value; break;
    case view_option::keep_ratio: data.ratio = value; break;
    case view_option::show_analytics: data.show_analytics = value; break;
    }
    emit view_data_changed(tag, m_view);
}

void VGridView::store_rotation(VGridPlayer* player, common::camera::angle angle)
{
    settings::manager* manager = settings::manager::instance();
    settings::user_settings user = manager->user_settings();
    const common::camera::ident camera = player->camera();
    bool found = false;
    for (common::camera::ident& stored : user.cameras) {
        if (stored.server == camera.server && stored.id == camera.id) {
            stored.data.rotation = angle;
            found = true;
            break;
        }
    }
    if (!found) {
        common::camera::ident entry(camera.server, camera.id);
        entry.data.rotation = angle;
        user.cameras.append(entry);
    }
    manager->set_user_settings(manager->current_account(), user);
}

void VGridView::resynchronise(VGridPlayer* player)
{
    player->play_from(online ? QDateTime() : timeline->translation_time(), playback_reverse);
    if (playback_paused)
        player->pause();
}

common::camera::ident_list VGridView::journal_cameras(const common::camera::ident& camera) const
{
    if (camera.is_valid())
        return {camera};
    return grid_cameras();
}

void VGridView::set_alarm_monitor_mode(int mode)
{
    alarm_monitor_mode = mode;
    for_each_cell(false, [mode](VGridWidget* cell) {
        if (auto* player = qobject_cast<VGridPlayer*>(cell))
            player->set_alarm_monitor_mode(mode);
    });
}

void VGridView::set_player_buttons_visible(bool visible)
{
    for_each_cell(false, [visible](VGridWidget* cell) {
        if (auto* player = qobject_cast<VGridPlayer*>(cell))
            player->set_bar_visible(visible);
    });
}

void VGridView::set_events_button_visible(bool visible)
{
    // The timeline bar's own events button comes with the bar's buttons.
    for_each_cell(true, [visible](VGridWidget* cell) {
        if (auto* player = qobject_cast<VGridPlayer*>(cell))
            player->set_button_available(int(VPlayerButtons::btn_type::events), visible);
    });
}

void VGridView::show_event_info(uint slot, const QDateTime& time, const QString& title, const QPixmap& image,
                                const QString& text)
{
    VGridWidget* cell = widget_at_slot(slot);
    if (!cell || cell->type() != common::grid::data_struct::player)
        return;
    auto* player = static_cast<VGridPlayer*>(cell);
    if (player->camera().is_valid())
        player->show_event_info(time, title, image, text);
}

void VGridView::hide_event_info(uint slot)
{
    VGridWidget* cell = widget_at_slot(slot);
    if (!cell || cell->type() != common::grid::data_struct::player)
        return;
    auto* player = static_cast<VGridPlayer*>(cell);
    if (player->camera().is_valid())
        player->close_event_info();
}

bool VGridView::has_camera(const common::camera::ident& camera) const
{
    return m_view.contains_camera(camera);
}

void VGridView::reopen_camera(const common::camera::ident& camera, bool store_preview)
{
    if (!m_view.contains_camera(camera))
        return;
    for_each_cell(false, [&](VGridWidget* cell) {
        auto* player = qobject_cast<VGridPlayer*>(cell);
        if (player && player->camera().server == camera.server && player->camera().id == camera.id)
            player->reopen(store_preview);
    });
}

common::camera::ident_list VGridView::grid_cameras() const
{
    common::camera::ident_list out;
    for_each_cell(false, [&](VGridWidget* cell) {
        auto* player = qobject_cast<VGridPlayer*>(cell);
        if (player && player->camera().is_valid())
            out.append(player->camera());
    });
    return out;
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

std::optional<int> VGridView::registry_speed_limit(const QString& server)
{
    db::server* found = db::servers::instance()->find(server);
    if (!found || !found->api())
        return std::nullopt;
    return found->api()->getUserInfo().max_archive_speed;
}
