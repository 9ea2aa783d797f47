// Window-level events: the show that restores the window and reopens the
// remembered element (and, after the first one, the floating windows and the update
// offer), closing, moving and resizing, display changes, the desktop session's lock
// and unlock, and settings changes.
#include "mainwindow/MainWindow.h"

#include "core/utils/clock.h"
#include "core/utils/desktop.h"
#include "db/servers.h"
#include "displays/VScreens.h"
#include "displays/manager.h"
#include "displays/scheduler.h"
#include "events/VPopupPanel.h"
#include "grid/VGrid.h"
#include "mainwindow/VTopPanel.h"
#include "player/screen_recorder.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "widgets/dialog_runners.h"
#include "widgets/web_engine.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QShowEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QSplitter>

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

namespace {

// Where the window opens without a usable stored rectangle.
struct default_placement {
    QRect rect;
    bool maximised = false;
};

// The default size (at least the window's minimum) centred on the primary screen's
// available area; that whole area, maximised, when it does not fit.
default_placement place_by_default(const QSize& least)
{
    const QSize wanted = settings::user_settings::ui_::geom_::default_main_rect().size().expandedTo(least);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {QRect(QPoint(0, 0), wanted), false};
    const QRect area = screen->availableGeometry();
    if (wanted.width() > area.width() || wanted.height() > area.height())
        return {area, true};
    QRect placed(QPoint(0, 0), wanted);
    placed.moveCenter(area.center());
    return {placed, false};
}

MainWindow::update_offer& update_offer_slot()
{
    static MainWindow::update_offer offer;
    return offer;
}

} // namespace

void MainWindow::set_update_offer(update_offer offer)
{
    update_offer_slot() = std::move(offer);
}

void MainWindow::settings_updated(settings::notify event)
{
    if (event == settings::notify::na_camera_check_interval) {
        db::servers::instance()->set_check_interval(settings_source->user_settings().common.na_camera_check_interval);
        return;
    }
    if (event != settings::notify::use_system_title_bar)
        return;
    const QMessageBox::StandardButton answer = widgets::dialog_runners::run_message(
        this, QMessageBox::Question, QStringLiteral("Требуется перезапуск"),
        QStringLiteral("Изменение системной рамки применится после перезапуска приложения.\nПерезапустить сейчас?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    // Cancel in the exit question keeps the application running.
    if (answer == QMessageBox::Yes && prepare_exit())
        utils::restart_application();
}

bool MainWindow::usable_window_rect(const QRect& rect) const
{
    const QSize least = minimumSize().expandedTo(minimumSizeHint());
    return rect.isValid() && rect.width() >= least.width() && rect.height() >= least.height();
}

void MainWindow::restore_window_state()
{
    const settings::user_settings user = settings_source->user_settings();
    const settings::geometry& stored = user.ui.geometry.main_window;
    // A stored size below the window's minimum (none is stored any more, older runs
    // did) takes the default placement; a usable one is brought onto the screens as
    // they are now.
    if (usable_window_rect(stored.rect)) {
        setGeometry(stored.visible_rect());
    } else {
        warning(QStringLiteral("restore_window_state"),
                QStringLiteral("Stored main window geometry %1x%2 at (%3, %4) is not usable: default placement")
                    .arg(stored.rect.width())
                    .arg(stored.rect.height())
                    .arg(stored.rect.x())
                    .arg(stored.rect.y()));
        const QSize least = minimumSize().expandedTo(minimumSizeHint());
        const default_placement placed = place_by_default(least);
        setGeometry(placed.rect);
        if (placed.maximised) {
            warning(QStringLiteral("restore_window_state"),
                    QStringLiteral("Main window of at least %1x%2 does not fit the screen: maximised")
                        .arg(least.width())
                        .arg(least.height()));
            setWindowState(windowState() | Qt::WindowMaximized);
        }
    }
    if (stored.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    sidenav_width = user.ui.sidenav.width;
    sidenav_collapsed = user.ui.sidenav.collapsed;
    if (sidenav_collapsed)
        splitter->setSizes({0, width()});
    else
        splitter->setSizes({int(sidenav_width), width() - int(sidenav_width)});
    top_panel->setSideNavCollapsed(sidenav_collapsed);
    top_panel->setSideNavWidth(int(sidenav_width));
}

void MainWindow::showEvent(QShowEvent* event)
{
    // The window system restoring a minimised window changes nothing.
    if (event->spontaneous())
        return;
    restore_window_state();
    schedule_sidenav_fit();
    const sidenav_model::tag_compound remembered = settings_source->selected_view();
    show_empty_page();
    popup_panel->set_active(true);
    if (remembered.is_valid() && nav_model->contains(remembered)) {
        select_tag(remembered);
        onSideNavClicked(proxy_index_of(remembered));
    }
    start_sse_check();
    // The floating windows, the schedules and the update offer follow the first
    // show only: a later one would open them again.
    if (shown_once)
        return;
    shown_once = true;
    clock->single_shot(restore_delay_ms, this, [this, remembered] { restore_at_start(remembered); });
    clock->single_shot(update_offer_delay_ms, this, [this] { offer_update(); });
    if (web_engine_start_delay_ms >= 0 && has_web_pages())
        clock->single_shot(web_engine_start_delay_ms, this, [this] { widgets::web::start_engine(this); });
}

void MainWindow::restore_at_start(const sidenav_model::tag_compound& remembered)
{
    if (settings_source->user_settings().common.fullscreen) {
        if (grid->view().view_type == 1)
            grid->set_floating_fullscreen(true);
        else if (remembered.type == sidenav_model::node_tag::monitoring && screens)
            screens->set_fullscreen(true);
    }
    const QList<settings::structures::floating_window> records = settings_source->user_settings().ui.floating;
    for (int position = 0; position < records.size(); ++position)
        restore_floating_window(uint(position), records.at(position));
    if (settings_source->videowall_enabled())
        displays::scheduler::instance()->start();
}

void MainWindow::offer_update()
{
    if (const update_offer& offer = update_offer_slot())
        offer(this, settings_source->app_settings().updates.enabled);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Closing every window closes this one again: the exit is settled already.
    if (closing_all) {
        event->accept();
        return;
    }
    if (!prepare_exit()) {
        event->ignore();
        return;
    }
    event->accept();
    closing_all = true;
    QApplication::closeAllWindows();
    closing_all = false;
}

void MainWindow::end_unattended()
{
    info(QStringLiteral("end_unattended"), QStringLiteral("Ending without questions"));
    unattended_exit = true;
    // Closed, the last window ends the event loop as the close button does.
    if (close())
        return;
    warning(QStringLiteral("end_unattended"), QStringLiteral("The main window did not close: ending all the same"));
    QCoreApplication::exit(0);
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    Q_UNUSED(event)
    popup_panel->update_screen(geometry().center());
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    Q_UNUSED(event)
    if (sidenav_collapsed || !splitter)
        return;
    if (splitter->sizes().value(0) != sidenav_width)
        splitter->setSizes({int(sidenav_width), width() - int(sidenav_width)});
    popup_panel->update_screen(geometry().center());
    sync_sidenav_state();
}
