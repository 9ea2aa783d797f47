// The entries of the main window's tree menus (`MainWindow::menu`, `menu_tag`,
// `monitor_target`; MainWindow_menus.cpp builds them, MainWindow_menu_actions.cpp
// carries them out).
#pragma once

#include <QtCore/QAbstractItemModel>
#include <QtCore/QVariant>

namespace mainwindow {

// The action of a tree menu entry.
enum class menu : int {
    add_to_current_view = 0,
    add_to_view = 1,
    new_group = 2,
    additional_servers = 3,
    new_view_1 = 4,
    new_view_2x2 = 5,
    new_view_3x3 = 6,
    new_view_4x4 = 7,
    new_view_5x5 = 8,
    new_view_6x6 = 9,
    new_view_7x7 = 10,
    new_view_8x8 = 11,
    new_view_grid = 12,
    new_map = 13,
    clear_view = 14,
    copy_to_group = 15,
    remove = 16,
    open_floating = 19,
    open_report_floating = 20,
    open_journal_floating = 21,
    move_to_group = 22,
    send_to_monitor = 23,
    rename = 24,
    configure_alarm_monitor = 26,
    server_setup = 27,
    views_setup = 28,
};

// The data of a tree menu entry: the action, its payload (a grid, a target tag,
// a monitor_target or nothing) and the element's index in the model (not the
// proxy's).
struct menu_tag {
    qint32 action = 0; // a menu value
    QVariant data;
    QModelIndex index;
};

// A monitor (0-based screen index) and a placement: 0 floating window, 1
// maximised, 2 full screen.
struct monitor_target {
    int monitor = -1;
    int placement = 1;
};

} // namespace mainwindow
