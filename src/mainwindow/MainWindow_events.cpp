// Window-level events: the show that reopens the remembered element, display
// changes, the desktop session's lock and unlock, and settings changes.
#include "mainwindow/MainWindow.h"

#include "core/utils/clock.h"
#include "displays/manager.h"
#include "player/screen_recorder.h"
#include "settings/manager.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QShowEvent>

#include <algorithm>

void MainWindow::watch_displays(int delay_ms)
{
    display_delay_ms = std::max(0, delay_ms);
    const auto watch_screen = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, &MainWindow::display_changed, Qt::UniqueConnection);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch_screen(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, watch_screen](QScreen* screen) {
        watch_screen(screen);
        display_changed();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this](QScreen*) { display_changed(); });
}

void MainWindow::display_changed()
{
    if (display_change_pending)
        return;
    display_change_pending = true;
    clock->single_shot(display_delay_ms, this, [this] {
        display_change_pending = false;
        info(QStringLiteral("display_changed"), QStringLiteral("Display configuration changed"));
        displays::manager::instance()->refresh();
    });
}

void MainWindow::session_locked()
{
    info(QStringLiteral("session_locked"), QStringLiteral("Session locked"));
    if (screen_recorder::is_running())
        screen_recorder::stop();
}

void MainWindow::session_unlocked()
{
    info(QStringLiteral("session_unlocked"), QStringLiteral("Session unlocked"));
    start_screen_recorder();
}

void MainWindow::settings_updated(settings::notify)
{
}

void MainWindow::showEvent(QShowEvent* event)
{
    // The window system restoring a minimised window changes nothing.
    if (event->spontaneous())
        return;
    // The window's geometry and the side panel's state are restored here once the
    // floating windows and sections come.
    const sidenav_model::tag_compound remembered = settings_source->selected_view();
    show_empty_page();
    // The popups are switched on here once they come.
    if (remembered.is_valid() && nav_model->contains(remembered)) {
        select_tag(remembered);
        onSideNavClicked(proxy_index_of(remembered));
    }
    start_sse_check();
}
