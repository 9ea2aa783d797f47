#include "displays/VScreens.h"

#include "common/view.h"
#include "core/utils/choice_lists.h"
#include "core/utils/combo_helpers.h"
#include "core/utils/widgets.h"
#include "db/servers.h"
#include "grid/VGridView.h"
#include "settings/manager.h"
#include "settings/structures/floating_window.h"
#include "settings/user_settings.h"
#include "styling/facility.h"

#include <QtCore/QPair>
#include <QtCore/QSet>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QShowEvent>
#include <QtWidgets/QStyleOption>

using record = ::settings::structures::floating_window;

VScreens::VScreens(QWidget* parent, settings::manager* settings, db::servers* servers, const QString& style_target)
    : VFullscreenableWidget(parent)
    , settings_source(settings ? settings : settings::manager::instance())
    , registry(servers ? servers : db::servers::instance())
{
    setObjectName(QStringLiteral("screens"));
    if (!style_target.isEmpty())
        styling::facility::instance()->add(style_target, this, {QStringLiteral("VScreens")});

    screens_panel = new VScreensPanel(body());
    screens_panel->setObjectName(QStringLiteral("panel"));
    screens_panel->setStyleSheet(utils::load_stylesheet(QStringLiteral("VScreensPanel"), true));

    grid_view = new VGridView(body());
    grid_view->setObjectName(QStringLiteral("grid"));
    connect(grid_view, &VGridView::bookmark_journal_requested, this, &VScreens::bookmark_journal_requested);
    connect(grid_view, &VGridView::player_bookmark_journal_requested, this,
            &VScreens::player_bookmark_journal_requested);
    connect(grid_view, &VGridView::player_events_requested, this, &VScreens::player_events_requested);

    set_content(grid_view);
    set_panel(screens_panel);

    // Connected one by one: the panel holds a box named "grid" as well.
    connect(grid_view, &VGridView::buttons_interacted, this, &VScreens::on_grid_buttons_interacted);
    connect(grid_view, &VGridView::menu_triggered, this, &VScreens::on_grid_menu_triggered);
    connect(grid_view, &VGridView::camera_focused, this, &VScreens::on_grid_camera_focused);
    connect(grid_view, &VGridView::camera_unfocused, this, &VScreens::on_grid_camera_unfocused);
    connect(grid_view, &VGridView::eventsButtonClicked, this, &VScreens::on_grid_eventsButtonClicked);
    connect(grid_view, &VGridView::paused, this, &VScreens::on_grid_paused);
    connect(grid_view, &VGridView::switched_offline, this, &VScreens::on_grid_switched_offline);
    connect(grid_view, &VGridView::video_download_requested, this, &VScreens::on_grid_video_download_requested);
    connect(grid_view, &VGridView::fullscreen, this, &VScreens::on_grid_fullscreen);
    connect(screens_panel, &VScreensPanel::fullscreen, this, &VScreens::on_panel_fullscreen);
    connect(screens_panel, &VScreensPanel::grid_changed, this, &VScreens::on_panel_grid_changed);
    connect(screens_panel, &VScreensPanel::group_changed, this, &VScreens::on_panel_group_changed);
    connect(screens_panel, &VScreensPanel::page_changed, this, &VScreens::on_panel_page_changed);
    connect(screens_panel, &VScreensPanel::sorting_changed, this, &VScreens::on_panel_sorting_changed);

    screens_panel->installEventFilter(this);
    grid_view->installEventFilter(this);
    grid_view->set_clear_on_hide(true);

    db::servers::subscriber_cbs callbacks;
    callbacks.unavailable_changed = [this](const common::camera::ident_list& all, const common::camera::ident_list&,
                                           const common::camera::ident_list&) { unavailable_changed(all); };
    registry->subscribe(this, callbacks);
}

VScreens::~VScreens()
{
    registry->unsubscribe(this);
}

void VScreens::setDirectory(const common::camera::group& tree)
{
    root = tree;
    group_index.clear();
    root.for_each(
        [this](const common::camera::group& found) {
            group_index.insert(static_cast<std::uint32_t>(found.id), found);
            return true;
        },
        {});
    selected_id = 0;
    single_group = false;
    collectCameras(root);
    sortCameras();
    screens_panel->setGroups(root, static_cast<size_t>(ordered.size()));
    buildPage();
}

void VScreens::restoreSettings()
{
    ++restored;
    apply_saved();
}

void VScreens::apply_saved()
{
    const settings::user_settings saved = settings_source->user_settings();
    const int mode = saved.screens.sort_mode;
    sorting = static_cast<unsigned>(mode) <= unsigned(VScreensPanel::default_order)
                  ? static_cast<VScreensPanel::sorting>(mode)
                  : VScreensPanel::available_last;
    screens_panel->setGrid(static_cast<size_t>(qMax<qint64>(saved.screens.width, 0)),
                           static_cast<size_t>(qMax<qint64>(saved.screens.height, 0)));
    screens_panel->setSorting(sorting);
    suspended = false;
    if (!unavailable.isEmpty())
        sortCameras();
    buildPage();
}

void VScreens::showEvent(QShowEvent* event)
{
    VFullscreenableWidget::showEvent(event);
    if (!event->spontaneous())
        apply_saved();
}

void VScreens::resetFloatingIdent()
{
    set_ident(record::monitoring, QString());
}

void VScreens::leaveFocusMode()
{
    grid_view->exit_focus_mode();
}

bool VScreens::is_fullscreen() const
{
    return VFullscreenableWidget::is_fullscreen();
}

void VScreens::restore(const record& saved)
{
    restore_geometry(window(), saved);
    VFullscreenableWidget::set_fullscreen(saved.geometry.fullscreen);
}

void VScreens::set_fullscreen(bool fullscreen)
{
    VFullscreenableWidget::set_fullscreen(fullscreen);
}

record VScreens::save() const
{
    return to_settings(window(), is_fullscreen());
}

void VScreens::closeEvent(QCloseEvent* event)
{
    notify_closed();
    VFullscreenableWidget::closeEvent(event);
}

void VScreens::fullscreen_changing(bool entering)
{
    VFullscreenableWidget::fullscreen_changing(entering);
    if (entering)
        grid_view->set_clear_on_hide(false);
}

void VScreens::fullscreen_changed(bool entered)
{
    VFullscreenableWidget::fullscreen_changed(entered);
    grid_view->set_fullscreen(entered);
    if (entered)
        return;
    grid_view->set_clear_on_hide(true);
    if (!isVisible())
        grid_view->close_view();
}

void VScreens::paintEvent(QPaintEvent* event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    VFullscreenableWidget::paintEvent(event);
}

void VScreens::stop_switching()
{
    if (screens_panel->isAutoswitchActive())
        screens_panel->setAutoswitch(false);
}

void VScreens::on_grid_buttons_interacted()
{
    stop_switching();
}

void VScreens::on_grid_menu_triggered()
{
    stop_switching();
}

void VScreens::on_grid_camera_focused(uint, common::camera::ident)
{
    stop_switching();
    screens_panel->setAutoswitchEnabled(false);
    emit camera_focused(true);
}

void VScreens::on_grid_camera_unfocused(uint, common::camera::ident)
{
    screens_panel->setAutoswitchEnabled(true);
    emit camera_focused(false);
}

void VScreens::on_grid_eventsButtonClicked(common::camera::ident_list cameras)
{
    emit events_clicked(cameras);
}

void VScreens::on_grid_paused(bool paused)
{
    screens_panel->setAutoswitchEnabled(!paused);
    if (paused)
        screens_panel->setAutoswitch(false);
}

void VScreens::on_grid_switched_offline()
{
    screens_panel->setAutoswitch(false);
}

void VScreens::on_grid_video_download_requested(common::camera::ident camera, QDateTime timestamp, uint duration_s)
{
    stop_switching();
    emit video_download_requested(camera, timestamp, duration_s);
}

void VScreens::on_grid_fullscreen(bool entered)
{
    VFullscreenableWidget::set_fullscreen(entered);
}

void VScreens::on_panel_fullscreen(bool enter)
{
    VFullscreenableWidget::set_fullscreen(enter);
}

void VScreens::store_screens(size_t width, size_t height, int sort_mode)
{
    settings::user_settings next = settings_source->user_settings();
    if (width != 0 && height != 0) {
        next.screens.width = static_cast<qint64>(width);
        next.screens.height = static_cast<qint64>(height);
    }
    if (sort_mode >= 0)
        next.screens.sort_mode = sort_mode;
    settings_source->set_user_settings(settings_source->current_account(), next);
}

void VScreens::on_panel_grid_changed(size_t width, size_t height)
{
    grid_width = width;
    grid_height = height;
    store_screens(width, height, -1);
    if (page != 0) {
        page = 0;
        const bool blocked = screens_panel->blockSignals(true);
        screens_panel->setPage(0);
        screens_panel->blockSignals(blocked);
    }
    buildPage();
}

void VScreens::on_panel_group_changed(bool all, uint id)
{
    screens_panel->setPage(0);
    if (all) {
        selected_id = 0;
        single_group = false;
        collectCameras(root);
    } else {
        selectGroup(id);
    }
    sortCameras();
    screens_panel->setCameraCount(static_cast<size_t>(ordered.size()));
    buildPage();
}

void VScreens::on_panel_page_changed(uint number)
{
    page = number;
    buildPage();
}

void VScreens::on_panel_sorting_changed(VScreensPanel::sorting method)
{
    store_screens(0, 0, int(method));
    sorting = method;
    if (!unavailable.isEmpty())
        sortCameras();
    screens_panel->setCameraCount(static_cast<size_t>(ordered.size()));
    buildPage();
}

void VScreens::unavailable_changed(const common::camera::ident_list& all)
{
    const bool same = all == unavailable;
    unavailable = all;
    if (same)
        return;
    sortCameras();
    screens_panel->setCameraCount(static_cast<size_t>(ordered.size()));
    buildPage();
}

void VScreens::collectCameras(const common::camera::group& group)
{
    group_cameras.clear();
    // Server and number, as idents compare: linear in the cameras of the group.
    QSet<QPair<QString, uint>> seen;
    group.for_each({}, [this, &seen](const common::camera::ident& camera) {
        const QPair<QString, uint> key(camera.server, camera.id);
        if (!seen.contains(key)) {
            seen.insert(key);
            group_cameras.append(camera);
        }
        return true;
    });
}

void VScreens::selectGroup(std::uint32_t id)
{
    selected_id = id;
    single_group = true;
    const auto found = group_index.constFind(id);
    if (found != group_index.constEnd())
        collectCameras(found.value());
}

void VScreens::sortCameras()
{
    common::camera::ident_list result;
    QSet<QPair<QString, uint>> down;
    down.reserve(unavailable.size());
    for (const common::camera::ident& camera : qAsConst(unavailable))
        down.insert({camera.server, camera.id});
    const auto is_down = [&down](const common::camera::ident& camera) {
        return down.contains({camera.server, camera.id});
    };
    switch (sorting) {
    case VScreensPanel::available_first:
    case VScreensPanel::available_last: {
        // Available cameras keep their order; the unavailable ones go after them in
        // their order, or before them in reverse order (each put first in turn).
        common::camera::ident_list up;
        common::camera::ident_list off;
        for (const common::camera::ident& camera : qAsConst(group_cameras))
            (is_down(camera) ? off : up).append(camera);
        if (sorting == VScreensPanel::available_first) {
            result = up + off;
        } else {
            result.reserve(group_cameras.size());
            for (int i = off.size() - 1; i >= 0; --i)
                result.append(off.at(i));
            result.append(up);
        }
        break;
    }
    case VScreensPanel::available_only:
        for (const common::camera::ident& camera : qAsConst(group_cameras)) {
            if (!is_down(camera))
                result.append(camera);
        }
        break;
    case VScreensPanel::default_order:
        if (single_group) {
            selectGroup(selected_id);
        } else {
            selected_id = 0;
            single_group = false;
            collectCameras(root);
        }
        result = group_cameras;
        break;
    }
    ordered = result;
}

void VScreens::buildPage()
{
    if (suspended)
        return;
    common::view view;
    view.grid = common::view::grid_config(grid_width, grid_height);
    const auto cells = static_cast<std::uint32_t>(grid_width * grid_height);
    const auto count = static_cast<std::uint32_t>(ordered.size());
    for (std::uint32_t i = 0; i < cells; ++i) {
        const std::uint32_t index = cells * page + i;
        view.cells.append(index < count ? common::view::cell(ordered.at(static_cast<int>(index)))
                                        : common::view::cell());
    }
    view.count = static_cast<quint64>(view.cells.size());
    if (grid_width == 1 && grid_height == 1 && !view.cells.isEmpty() && view.cells.first().is_valid())
        view.cells.first().camera.data.light = false;
    grid_view->open_view({}, view, QDateTime());
    screens_panel->setAutoswitchEnabled(true);
    setFocus(Qt::OtherFocusReason);
}

bool VScreens::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == screens_panel || watched == grid_view)) {
        // The key goes on to its target; when that ignores it, it climbs back up
        // to this window, where it must not count twice.
        handle_key(static_cast<QKeyEvent*>(event));
        filtered_key = event;
        QMetaObject::invokeMethod(this, [this] { filtered_key = nullptr; }, Qt::QueuedConnection);
    }
    return VFullscreenableWidget::eventFilter(watched, event);
}

void VScreens::keyPressEvent(QKeyEvent* event)
{
    if (event != filtered_key)
        handle_key(event);
    VFullscreenableWidget::keyPressEvent(event);
}

void VScreens::handle_key(QKeyEvent* event)
{
    const int key = event->key();
    if (key >= Qt::Key_1 && key <= Qt::Key_9) {
        screens_panel->setPage(static_cast<uint>(key - Qt::Key_1));
        return;
    }
    if (key == Qt::Key_0) {
        screens_panel->setPage(9);
        return;
    }
    if (!(event->modifiers() & Qt::ShiftModifier) || (key != Qt::Key_Up && key != Qt::Key_Down))
        return;
    const QList<utils::combo_item>& presets = utils::grid_choices;
    const int current =
        utils::combo_index(presets, QSize(static_cast<int>(grid_width), static_cast<int>(grid_height)));
    const int next = key == Qt::Key_Up ? current + 1 : current - 1;
    if (next < 0 || next >= presets.size())
        return;
    const QSize size = presets.at(next).data.toSize();
    grid_width = static_cast<size_t>(size.width());
    grid_height = static_cast<size_t>(size.height());
    screens_panel->setGrid(grid_width, grid_height);
}
