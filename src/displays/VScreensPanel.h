// The control strip of the camera screens: camera group, grid, sorting, switching
// interval, automatic page switching, the pages and full screen. It turns the
// user's choices into signals and owns the timer of automatic switching.
#pragma once

#include "common/camera/group.h"
#include "widgets/VTopFloatingPanel.h"

#include <QtCore/QList>
#include <QtCore/QStringListModel>
#include <QtCore/QTimer>

#include <cstddef>
#include <cstdint>

class QComboBox;
class QToolButton;
class VFlashingToolButton;
class VPagination;

namespace utils {
class clock;
}

class VScreensPanel : public VTopFloatingPanel
{
    Q_OBJECT

public:
    // Order of the cameras on the pages; the sort box lists them by value.
    enum sorting { available_first = 0, available_last = 1, available_only = 2, default_order = 3 };
    Q_ENUM(sorting)

    // Milliseconds in a second of the switching interval.
    static constexpr int second_ms = 1000;

    // The switching button flashes on `clock` (nullptr: the system clock).
    explicit VScreensPanel(QWidget* parent = nullptr, utils::clock* clock = nullptr);

    // Lists "Все камеры" and every group of the tree, indented by depth, and shows
    // "Все камеры"; then as setCameraCount.
    void setGroups(const common::camera::group& tree, size_t count);
    void setCameraCount(size_t count);
    // Selects the grid preset of that size; a size that is no preset changes nothing.
    void setGrid(size_t width, size_t height);
    void setPage(uint page);
    void setSorting(int index);
    bool isAutoswitchActive() const;
    // Usable only while there are cameras and `enabled` holds.
    void setAutoswitchEnabled(bool enabled);
    // Off stops switching and flashes the button once; nothing when unchanged.
    void setAutoswitch(bool on);
    // Checks the full-screen button; no signal follows.
    void setFullscreenChecked(bool checked) override;
    // Length of the switching interval's second (tests).
    void set_second_ms(int ms) { unit_ms = ms; }

signals:
    void grid_changed(size_t width, size_t height);
    void group_changed(bool all, uint id);
    void page_changed(uint page);
    void sorting_changed(VScreensPanel::sorting method);

private slots:
    void on_autoswitch_btn_toggled(bool checked);
    void on_fullscreen_btn_clicked();
    void on_grid_currentIndexChanged(int index);
    void on_group_currentIndexChanged(int index);
    void on_interval_currentIndexChanged(int index);
    void on_page_page_requested(uint page);
    void on_sort_currentIndexChanged(int index);
    void switcher();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    int interval_ms() const;

    QStringListModel group_list;
    QStringListModel interval_list;
    QStringListModel sort_list;
    size_t grid_width = 1;
    size_t grid_height = 1;
    QList<std::uint32_t> group_ids;
    size_t camera_count = 0;
    QTimer timer;
    int unit_ms = second_ms;

    QComboBox* group;
    QComboBox* grid;
    QComboBox* sort;
    QComboBox* interval;
    VFlashingToolButton* autoswitch_btn;
    VPagination* page;
    QToolButton* fullscreen_btn;
};
