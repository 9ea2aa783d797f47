// The camera screens: the cameras of one camera group page by page in a single
// grid, with the screens panel above it; in the main window's stack or in a
// floating window of its own.
#pragma once

#include "common/camera/group.h"
#include "common/camera/ident.h"
#include "displays/VScreensPanel.h"
#include "widgets/VFullscreenableWidget.h"
#include "widgets/floating_window.h"

#include <QtCore/QDateTime>
#include <QtCore/QMap>

#include <cstddef>
#include <cstdint>

class VGridView;

namespace db {
class servers;
}
namespace settings {
class manager;
}

class VScreens : public VFullscreenableWidget, public mixins::floating_window
{
    Q_OBJECT

public:
    // The saved grid and sorting come from `settings`, the unavailable cameras from
    // `registry` (nullptr: the process-wide ones). style_target: the name under which
    // the page is registered with its style sheet before its panel and grid are
    // made, so that they are styled once; empty: not registered.
    explicit VScreens(QWidget* parent = nullptr, settings::manager* settings = nullptr,
                      db::servers* registry = nullptr, const QString& style_target = QString());
    ~VScreens() override;

    // Applies the saved grid and sorting, ends the suspension and builds the page.
    void restoreSettings();
    // How many times restoreSettings ran (shows not counted).
    int restored_count() const { return restored; }
    // The camera group tree the screens page through; shows all cameras.
    void setDirectory(const common::camera::group& groups);
    common::camera::group directory() const { return root; }
    // Leaves the grid's focus on one camera.
    void leaveFocusMode();
    // Records the window as the monitoring window.
    void resetFloatingIdent();

    VScreensPanel* panel() const { return screens_panel; }
    VGridView* grid() const { return grid_view; }
    // The cameras in page order.
    common::camera::ident_list page_cameras() const { return ordered; }

    bool is_fullscreen() const override;
    // The geometry, then the record's full-screen state.
    void restore(const ::settings::structures::floating_window& record) override;
    void set_fullscreen(bool fullscreen) override;
    ::settings::structures::floating_window save() const override;

signals:
    void bookmark_journal_requested(common::camera::ident_list cameras);
    void camera_focused(bool focused);
    void events_clicked(common::camera::ident_list cameras);
    void player_bookmark_journal_requested(common::camera::ident_list cameras);
    void player_events_requested(common::camera::ident_list cameras);
    void video_download_requested(common::camera::ident camera, QDateTime timestamp, uint duration_s);

private slots:
    void on_grid_buttons_interacted();
    void on_grid_menu_triggered();
    void on_grid_camera_focused(uint slot, common::camera::ident camera);
    void on_grid_camera_unfocused(uint slot, common::camera::ident camera);
    void on_grid_eventsButtonClicked(common::camera::ident_list cameras);
    void on_grid_paused(bool paused);
    void on_grid_switched_offline();
    void on_grid_video_download_requested(common::camera::ident camera, QDateTime timestamp, uint duration_s);
    void on_grid_fullscreen(bool entered);
    void on_panel_fullscreen(bool enter);
    void on_panel_grid_changed(size_t width, size_t height);
    void on_panel_group_changed(bool all, uint id);
    void on_panel_page_changed(uint page);
    void on_panel_sorting_changed(VScreensPanel::sorting method);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void fullscreen_changing(bool entering) override;
    void fullscreen_changed(bool entered) override;

private:
    void collectCameras(const common::camera::group& group);
    void selectGroup(std::uint32_t id);
    void sortCameras();
    void buildPage();
    // The saved grid and sorting, the end of the suspension and the page.
    void apply_saved();
    // Pages by digit, grid presets by Shift+Up and Shift+Down.
    void handle_key(QKeyEvent* event);
    void unavailable_changed(const common::camera::ident_list& all);
    // Stops automatic switching when it runs.
    void stop_switching();
    // Stores the changed "screens" section for the current account.
    void store_screens(size_t width, size_t height, int sort_mode);

    int restored = 0;
    settings::manager* settings_source;
    db::servers* registry;
    std::uint32_t selected_id = 0;
    QMap<std::uint32_t, common::camera::group> group_index;
    common::camera::group root;
    bool single_group = false;
    common::camera::ident_list group_cameras;
    VGridView* grid_view;
    size_t grid_width = 1;
    size_t grid_height = 1;
    std::uint32_t page = 0;
    VScreensPanel* screens_panel;
    bool suspended = true;
    VScreensPanel::sorting sorting = VScreensPanel::default_order;
    common::camera::ident_list unavailable;
    common::camera::ident_list ordered;
    const QEvent* filtered_key = nullptr;
};
