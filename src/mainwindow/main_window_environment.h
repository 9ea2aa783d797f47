// What the main window takes from outside (`MainWindow::environment`); the defaults
// are the program's.
#pragma once

#include <QtCore/QString>
#include <QtDBus/QDBusConnection>

#include <functional>
#include <optional>

namespace settings {
class manager;
}

namespace utils {
class clock;
}

namespace mainwindow {

struct environment {
    settings::manager* settings = nullptr; // null: the program's manager
    utils::clock* clock = nullptr;         // null: the system clock
    // The bus carrying the desktop session's lock signals and the session's
    // object path there; no bus: the system bus, the path asked from logind.
    std::optional<QDBusConnection> session_bus;
    QString session_path;
    // Display changes closer together than this are one change.
    int display_change_delay_ms = 500;
    // The box about server views of a newer structure follows this long after
    // the warning, on the window's clock.
    int cloud_version_box_delay_ms = 1000;
    // After the first show: the floating windows and the start-up full screen,
    // then the update offer, on the window's clock.
    int restore_delay_ms = 100;
    int update_offer_delay_ms = 200;
    // After the first show, when the tree holds web pages (plans, maps, reports):
    // the web engine starts this long after, on the window's clock, so that the
    // first page opens without waiting for it; negative: it starts with the
    // first web view.
    int web_engine_start_delay_ms = 1000;
    // Ends this run for a new sign-in (logout, a declined password change);
    // empty: utils::restart_to_login.
    std::function<void()> restart_to_login;
};

} // namespace mainwindow
