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

#include <QtGui/QHideEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <limits>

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
    // A frame the shared sheet can draw: none outside edit mode, green in it.
    stack->setFrameShape(QFrame::StyledPanel);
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
    timeline->collapse_buttons();
    timeline->setFixedHeight(timeline_height);
    timeline->hide();
    styling::facility::instance()->add(QStringLiteral("Таймлайн"), timeline, {QStringLiteral("VTimeline")});
    speed_limit_of = &VGridView::registry_speed_limit;
    server_time_of = [](const QString& server) { return db::servers::instance()->server_time(server); };
    db::records::connect_widget(timeline);
    // The scale centred on the main server's time (the local time when it has none).
    const QDateTime main_time = server_time_of(QString());
    timeline->setup_scale(main_time.isValid() ? main_time : QDateTime::currentDateTime(), scale_span_s);
    timeline_box->addWidget(timeline);
    utils::accessibility::set_accessible(this, QStringLiteral("Сетка камер"), QString());
    styling::facility::instance()->add(QStringLiteral("Сетка вида"), this, {QStringLiteral("global")});

    connect(timeline, &VTimeline::bookmark_action, this, &VGridView::on_timeline_bookmark_action);
    connect(timeline, &VTimeline::events_button_clicked, this, &VGridView::timelineEvents);
    connect(timeline, &VTimeline::fullscreen, this, &VGridView::openFullScreen);
    connect(timeline, &VTimeline::pause, this, &VGridView::on_timeline_pause);
    connect(timeline, &VTimeline::play, this, &VGridView::on_timeline_play);
    connect(timeline, &VTimeline::speed_changed, this, &VGridView::on_timeline_speed_changed);
    connect(
        timeline, &VTimeline::date_time_selected, timeline,
        [this](QDateTime date_time, bool reversed) {
            timelineDateTimeSelected(date_time, reversed);
            if (!date_time.isNull())
                emit switched_offline();
        },
        Qt::DirectConnection);
    connect(
        timeline, &VTimeline::rewind_mode, timeline,
        [this](bool active) {
            if (!active)
                emit switched_online();
        },
        Qt::DirectConnection);
    db::events::manager* events = db::events::manager::instance();
    connect(timeline, &VTimeline::need_events, events, &db::events::manager::getEvents, Qt::QueuedConnection);
    connect(events, &db::events::manager::fetchSortedEvents, timeline, &VTimeline::add_sorted_events,
            Qt::QueuedConnection);

    translation_time = server_time_of(QString());
    connect(&translation_timer, &QTimer::timeout, this, &VGridView::translationTimerTimeout);
    translation_timer.start(1000);
}

VGridView::~VGridView()
{
    for_each_cell(true, [](VGridWidget* cell) { cell->prepare_close(); });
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
    const QSize share(available_width / grid.width() * span.width(), available_height / grid.height() * span.height());
    cell->setMaximumSize(share);
    // A cell's own minimum gives way to its share: in a large grid (10 × 10) the
    // cells shrink rather than push the timeline out of the window.
    const char* const own_minimum = "own_minimum_size";
    if (!cell->property(own_minimum).isValid())
        cell->setProperty(own_minimum, cell->minimumSize());
    cell->setMinimumSize(cell->property(own_minimum).toSize().boundedTo(share));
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

void VGridView::set_fullscreen(bool on)
{
    in_fullscreen = on;
    update_timeline_visibility();
}

bool VGridView::stop_cameras_on_focus()
{
    return settings::manager::instance()->user_settings().common.stop_view_cameras_on_focus;
}

void VGridView::enter_focus_mode(VGridWidget* cell)
{
    // Only a cell of the grid (the focused one is out of the layout, so focusing it
    // again goes through leaving focus mode).
    if (!cell || (cell != focused_cell && grid_layout->indexOf(cell) < 0))
        return;
    if (focus_mode)
        exit_focus_mode();
    // Players and quick players.
    auto* player = qobject_cast<VGridPlayer*>(cell);
    if (online && player) {
        // The focused camera plays its full stream.
        player->set_light_stream(false);
        player->reopen(true);
    }
    const bool stop_others = stop_cameras_on_focus();
    for_each_cell(false, [cell, stop_others](VGridWidget* other) {
        if (other != cell) {
            other->hide();
            if (stop_others)
                other->prepare_close();
        }
        other->set_focus_state(other == cell ? 1 : 0);
    });
    // The substitute keeps the cell's place (and its layout index) in the grid.
    delete grid_layout->replaceWidget(cell, focus_substitute);
    focus_layout->addWidget(cell);
    focused_cell = cell;
    focus_mode = true;
    if (!in_fullscreen && player)
        player->set_selected(false);
    update_timeline_visibility();
    if (player) {
        if (alarm_monitor_mode == 1)
            player->set_button_available(int(VPlayerButtons::btn_type::close), false);
        timeline->set_current_camera(player->camera());
        const QDateTime server_now = server_time_of(player->camera().server);
        if (server_now.isValid())
            timeline->set_translation_time(server_now);
        player->show_timeline(true);
    }
    stack->setCurrentWidget(focus_page);
    emit camera_focused(static_cast<uint>(cell->slot()), player ? player->camera() : common::camera::ident());
}

void VGridView::exit_focus_mode()
{
    if (!focus_mode)
        return;
    VGridWidget* cell = focused_cell;
    if (cell) {
        focus_layout->removeWidget(cell);
        delete grid_layout->replaceWidget(focus_substitute, cell);
    }
    focus_substitute->setParent(stack);
    focus_substitute->hide();
    stack->setCurrentWidget(grid_page);
    focused_cell = nullptr;
    focus_mode = false;
    if (cell)
        cell->set_focus_state(0);

    auto* player = qobject_cast<VGridPlayer*>(cell);
    if (player) {
        player->show_timeline(false);
        update_timeline_visibility();
        if (online && player->camera().is_valid()) {
            // Back to the light stream the grid plays.
            player->set_light_stream(true);
            player->reopen(true);
        }
    } else {
        update_timeline_visibility();
    }
    const bool restart_others = stop_cameras_on_focus();
    for_each_cell(false, [cell, restart_others](VGridWidget* other) {
        if (other == cell)
            return;
        other->show();
        if (restart_others) {
            if (auto* stopped = qobject_cast<VGridPlayer*>(other))
                stopped->reopen(false);
        }
    });
    if (player && !in_fullscreen)
        player->set_selected(player->camera().is_valid());
    for_each_cell(true, [this](VGridWidget* c) { update_cell_size(c); });
    const uint slot = static_cast<uint>(cell ? cell->slot() : -1);
    if (player) {
        if (player->alarm_monitor_mode() == 1)
            player->set_button_available(int(VPlayerButtons::btn_type::close), true);
        emit camera_unfocused(slot, player->camera());
    } else {
        emit camera_unfocused(slot, common::camera::ident());
    }
}

void VGridView::set_fullscreen_button_visible(bool visible)
{
    // The bar folds its action buttons; the full-screen one is among them.
    auto* buttons = dynamic_cast<mixins::collapsible_buttons*>(timeline);
    QWidget* button = timeline->findChild<QWidget*>(QStringLiteral("fullscreen_btn"));
    if (buttons && button)
        buttons->set_button_available(button, visible);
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
        // 8
        connect(player, &VGridPlayer::eventFilterSignal, this, &VGridView::playerEventFilter);
        // 9
        connect(
            player, &VGridPlayer::menu_triggered, player, [this] { emit menu_triggered(); }, Qt::DirectConnection);
        // 10
        connect(player, &VGridPlayer::mouse_double_click, this, &VGridView::onPlayerDoubleClick);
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
        // 16, 17: every player follows the timeline's rewinding directly.
        connect(timeline, &VTimeline::rewind_process, player, &VGridPlayer::onRewindProcess);
        connect(timeline, &VTimeline::rewind_mode, player, &VGridPlayer::onRewindMode);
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
        time = player->is_timeline_shown() ? player->current_translation_timestamp() : timeline->current_date_time();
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
    player->play_from(online ? QDateTime() : timeline->current_date_time(), reverse);
    if (grid_paused)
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
    timeline->set_button_available(visible);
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
    common::camera::ident_list cameras;
    for_each_cell(false, [&cameras](VGridWidget* cell) {
        auto* player = qobject_cast<VGridPlayer*>(cell);
        if (player && player->camera().is_valid())
            cameras.append(player->camera());
    });
    return cameras;
}

void VGridView::onPlayerDoubleClick()
{
    if (m_view.is_single())
        return;
    if (focus_mode) {
        exit_focus_mode();
        return;
    }
    auto* player = qobject_cast<VGridPlayer*>(sender());
    if (player && player->camera().is_valid())
        enter_focus_mode(player);
}

void VGridView::playerEventFilter(QEvent* event)
{
    auto* player = qobject_cast<VGridPlayer*>(sender());
    if (!event || !player || event->type() != QEvent::MouseButtonPress)
        return;
    if (focus_mode || (m_view.is_single() && m_view.grid.spans.isEmpty()))
        return;
    if (player->slot() == timeline_slot) {
        player->set_selected(false);
        timeline_slot = -1;
        timeline->set_current_camera(common::camera::ident());
        return;
    }
    timeline_slot = player->slot();
    const QDateTime server_now = server_time_of(player->camera().server);
    if (online && server_now.isValid())
        translation_time = server_now;
    timeline->set_current_camera(player->camera());
    if (server_now.isValid())
        timeline->set_translation_time(server_now);
    for_each_cell(false, [player](VGridWidget* cell) {
        if (auto* other = qobject_cast<VGridPlayer*>(cell))
            other->set_selected(other == player);
    });
}

void VGridView::openFullScreen()
{
    emit fullscreen(true);
}
