#include "grid/VGrid.h"

#include "core/utils/widgets.h"
#include "grid/VGridPanel.h"
#include "grid/VGridView.h"
#include "settings/structures/floating_window.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>

using record = ::settings::structures::floating_window;

VGrid::VGrid(QWidget* parent)
    : VFullscreenableWidget(parent)
    , grid_panel(new VGridPanel(body()))
    , grid_view(nullptr)
{
    grid_panel->setObjectName(QStringLiteral("panel"));
    grid_panel->setStyleSheet(utils::load_stylesheet(QStringLiteral("VGridPanel"), true));
    grid_panel->hide();
    grid_view = new VGridView(body());
    grid_view->setObjectName(QStringLiteral("grid"));
    set_content(grid_view);
    set_panel(grid_panel);
    QMetaObject::connectSlotsByName(this);
}

VGrid::~VGrid()
{
    // The grid and the panel outlive this part of the window; their signals end here.
    grid_view->disconnect(this);
    grid_panel->disconnect(this);
    // Closing the window hides the grid; a grid going away has no view to empty.
    grid_view->set_clear_on_hide(false);
}

common::view VGrid::view() const
{
    return grid_view->view();
}

void VGrid::follow_view(const common::view& view)
{
    set_transparent(!view.has_cell_type({storage::map, storage::plan}));
}

void VGrid::open_view(sidenav_tags::tag_compound new_tag, const common::view& view, const QDateTime& time)
{
    tag = new_tag;
    bounds.clear();
    grid_view->open_view(new_tag, view, time);
    set_ident(record::view, record::tag_ident(new_tag));
    follow_view(view);
}

void VGrid::open_map(sidenav_tags::tag_compound new_tag, const QString& new_bounds)
{
    tag = new_tag;
    bounds = new_bounds;
    grid_view->open_map(new_tag, new_bounds);
    set_ident(record::map, record::tag_ident(new_tag));
}

void VGrid::open_plan(sidenav_tags::tag_compound new_tag, const common::schema& plan)
{
    tag = new_tag;
    bounds.clear();
    grid_view->open_plan(new_tag, plan);
    set_ident(record::plan, record::server_ident(plan.server, QString::number(plan.id)));
}

void VGrid::clear()
{
    grid_view->close_view();
    tag = sidenav_tags::tag_compound();
    bounds.clear();
    reset_ident();
}

void VGrid::set_title(const QString& title)
{
    grid_panel->label()->setText(title);
}

QString VGrid::title() const
{
    return grid_panel->label()->text();
}

int VGrid::add_cameras(const common::camera::ident_list& cameras)
{
    return grid_view->add_cameras(cameras);
}

int VGrid::add_entries(const QList<storage::entry_key>& keys)
{
    return grid_view->add_entries(keys);
}

void VGrid::set_use_previews(bool on)
{
    grid_view->set_use_previews(on);
}

void VGrid::set_clear_on_hide(bool on)
{
    grid_view->set_clear_on_hide(on);
}

void VGrid::reset_players_without_server()
{
    grid_view->reset_players_without_server();
}

bool VGrid::in_focus_mode() const
{
    return grid_view->in_focus_mode();
}

void VGrid::exit_focus_mode()
{
    grid_view->exit_focus_mode();
}

void VGrid::set_edit_mode(bool on)
{
    grid_view->set_edit_mode(on);
}

void VGrid::set_fullscreen_button_visible(bool visible)
{
    grid_view->set_fullscreen_button_visible(visible);
}

void VGrid::deinit_all(const QString& text)
{
    grid_view->deinit_all(text);
}

void VGrid::set_floating_fullscreen(bool fullscreen)
{
    VFullscreenableWidget::set_fullscreen(fullscreen);
    grid_view->set_fullscreen(fullscreen);
}

bool VGrid::is_fullscreen() const
{
    return VFullscreenableWidget::is_fullscreen();
}

void VGrid::restore(const record& saved)
{
    restore_geometry(window(), saved);
    set_floating_fullscreen(saved.geometry.fullscreen);
}

void VGrid::set_fullscreen(bool fullscreen)
{
    set_floating_fullscreen(fullscreen);
}

record VGrid::save() const
{
    return to_settings(window(), is_fullscreen());
}

void VGrid::fullscreen_changing(bool entering)
{
    if (entering) {
        grid_view->set_clear_on_hide(false);
        // The timeline goes before the window takes the screen's size: its minimum
        // width would make the window wider than a narrow screen.
        grid_view->set_timeline_enabled(false);
        for (QWidget* w = grid_view; w; w = w->parentWidget()) {
            if (w->layout())
                w->layout()->activate();
        }
    }
}

void VGrid::fullscreen_changed(bool entered)
{
    grid_panel->setVisible(entered);
    // Esc and closing the full-screen window come here without the grid hearing of
    // them: its flag follows every change.
    grid_view->set_fullscreen(entered);
    grid_view->set_timeline_enabled(!entered);
    if (!entered)
        grid_view->set_clear_on_hide(true);
    if (!isVisible())
        grid_view->close_view();
}

void VGrid::closeEvent(QCloseEvent* event)
{
    emit closing();
    VFullscreenableWidget::closeEvent(event);
}

void VGrid::on_panel_fullscreen(bool enter)
{
    set_floating_fullscreen(enter);
}

void VGrid::on_grid_fullscreen(bool entered)
{
    set_floating_fullscreen(entered);
}

void VGrid::on_grid_camera_focused(uint slot, common::camera::ident camera)
{
    emit camera_focused(slot, camera);
}

void VGrid::on_grid_camera_unfocused(uint slot, common::camera::ident camera)
{
    emit camera_unfocused(slot, camera);
}

void VGrid::on_grid_map_bounds_changed(QString new_bounds)
{
    emit map_bounds_changed(new_bounds);
}

void VGrid::on_grid_open_floating_cameras(QWidget* const parent, common::camera::ident_list cameras)
{
    emit open_floating_cameras(parent, cameras);
}

void VGrid::on_grid_open_floating_plan(QWidget* const parent, QString url)
{
    emit open_floating_plan(parent, url);
}

void VGrid::on_grid_video_download_requested(common::camera::ident camera, QDateTime timestamp, uint duration_s)
{
    emit video_download_requested(camera, timestamp, duration_s);
}

void VGrid::on_grid_view_data_changed(sidenav_tags::tag_compound new_tag, common::view view)
{
    follow_view(view);
    emit view_data_changed(new_tag, view);
}
