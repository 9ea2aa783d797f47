// The area that shows one camera grid: the main window's grid page and every
// floating grid window. The grid sits in a full-screen container under a panel
// with the title and a full-screen button; as a floating window it records what it
// shows (a view, a map or a plan) and restores its geometry and full-screen state.
#pragma once

#include "common/camera/ident.h"
#include "common/sidenav_tags.h"
#include "common/view.h"
#include "storage/entry_key.h"
#include "storage/schema.h"
#include "widgets/VFullscreenableWidget.h"
#include "widgets/floating_window.h"

#include <QtCore/QDateTime>

class VGridPanel;
class VGridView;

class VGrid : public VFullscreenableWidget, public mixins::floating_window
{
    Q_OBJECT

public:
    explicit VGrid(QWidget* parent = nullptr);
    ~VGrid() override;

    // The grid (object name "grid").
    VGridView* grid() const { return grid_view; }
    // The panel (object name "panel").
    VGridPanel* panel() const { return grid_panel; }
    // A copy of the shown view.
    common::view view() const;

    // Shows the view at the time (an invalid time means live).
    void open_view(sidenav_tags::tag_compound tag, const common::view& view, const QDateTime& time);
    // The account's map alone at the bounds.
    void open_map(sidenav_tags::tag_compound tag, const QString& bounds);
    // A building plan alone.
    void open_plan(sidenav_tags::tag_compound tag, const common::schema& plan);
    // Empties the grid and forgets the record.
    void clear();
    void set_title(const QString& title);
    QString title() const;
    sidenav_tags::tag_compound shown_tag() const { return tag; }
    QString map_bounds() const { return bounds; }

    // Forwarders to the grid.
    int add_cameras(const common::camera::ident_list& cameras);
    int add_entries(const QList<storage::entry_key>& keys);
    void set_use_previews(bool on);
    void set_clear_on_hide(bool on);
    void reset_players_without_server();
    bool in_focus_mode() const;
    void exit_focus_mode();
    void set_edit_mode(bool on);
    void set_fullscreen_button_visible(bool visible);
    void deinit_all(const QString& text);

    // The container's full-screen state, then the grid's.
    void set_floating_fullscreen(bool fullscreen);

    // The floating window.
    bool is_fullscreen() const override;
    // The geometry, then the record's full-screen state.
    void restore(const ::settings::structures::floating_window& record) override;
    void set_fullscreen(bool fullscreen) override;
    ::settings::structures::floating_window save() const override;

signals:
    void camera_focused(uint slot, common::camera::ident camera);
    void camera_unfocused(uint slot, common::camera::ident camera);
    void closing();
    void map_bounds_changed(QString bounds);
    void open_floating_cameras(QWidget* const parent, common::camera::ident_list cameras);
    void open_floating_plan(QWidget* const parent, QString url);
    void video_download_requested(common::camera::ident camera, QDateTime timestamp, uint duration_s);
    void view_data_changed(sidenav_tags::tag_compound tag, common::view view);

protected:
    void fullscreen_changing(bool entering) override;
    void fullscreen_changed(bool entered) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void on_panel_fullscreen(bool enter);
    void on_grid_fullscreen(bool entered);
    void on_grid_camera_focused(uint slot, common::camera::ident camera);
    void on_grid_camera_unfocused(uint slot, common::camera::ident camera);
    void on_grid_map_bounds_changed(QString bounds);
    void on_grid_open_floating_cameras(QWidget* const parent, common::camera::ident_list cameras);
    void on_grid_open_floating_plan(QWidget* const parent, QString url);
    void on_grid_video_download_requested(common::camera::ident camera, QDateTime timestamp, uint duration_s);
    void on_grid_view_data_changed(sidenav_tags::tag_compound tag, common::view view);

private:
    // Transparent panel unless the view holds a map or a plan.
    void follow_view(const common::view& view);

    VGridPanel* grid_panel;
    VGridView* grid_view;
    sidenav_tags::tag_compound tag;
    QString bounds;
};
