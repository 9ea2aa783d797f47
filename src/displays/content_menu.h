// What a monitor of a display profile shows: the menu to pick it from and the short
// text of a stored content. Both read the account's views, maps and alarm monitors,
// the signed-in servers (zone management, building plans) and the reports source.
#pragma once

#include "settings/structures/content_spec.h"

#include <functional>

class QMenu;
class QWidget;

namespace settings {
class manager;
}

namespace db {
class servers;
}

namespace displays {

// Which entries the menu offers.
struct content_menu_options {
    bool main_window = false;
    bool monitoring = false;
    bool events = false;
    bool views = false;
    bool private_views = false; // inside "Вид", only with views
    bool maps = false;
    bool plans = false;
    bool zones = false;
    bool alarm_monitors = false;
    bool reports = false;
    bool unassigned = false;

    // Every entry.
    static content_menu_options all();
};

// Where the menu and the texts look; a null member takes the process-wide object.
struct content_sources {
    settings::manager* settings = nullptr;
    db::servers* servers = nullptr;
};

using content_callback = std::function<void(const settings::structures::content_spec&)>;

// A new menu, parented to `parent`, whose actions call `chosen` with their content.
// Showing it is the caller's.
QMenu* build_content_menu(QWidget* parent, const content_menu_options& options, content_callback chosen,
                          const content_sources& sources = content_sources());
// "Вид: Холл", "План: удалён", "Управление зонами: сервер недоступен", "Не задано", …
QString describe_content(const settings::structures::content_spec& content,
                         const content_sources& sources = content_sources());

} // namespace displays
