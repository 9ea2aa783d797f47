// The top panel's buttons that do not switch sections (logout, engineering menu,
// play sound, display profiles, settings), downloads asked for by grids, popups and
// the download manager, the add-server button, the account switch of the settings
// window and a server's demand for a new password.
#include "mainwindow/MainWindow.h"

#include "api/client.h"
#include "core/utils/desktop.h"
#include "db/server.h"
#include "db/servers.h"
#include "debug/VAppParamsWindow.h"
#include "debug/VEventsDebug.h"
#include "debug/VJournalWindow.h"
#include "debug/VStyleEditor.h"
#include "debug/engineering_menu.h"
#include "displays/layout.h"
#include "displays/profiles_menu.h"
#include "displays/scheduler.h"
#include "downloads/VDownloadDialog.h"
#include "downloads/VDownloads.h"
#include "intercom/VPlayAudioDialog.h"
#include "mainwindow/VTopPanel.h"
#include "settings/manager.h"
#include "settings_ui/LoginDialog.h"
#include "settings_ui/ServersDialog.h"
#include "settings_ui/SettingsWindow.h"
#include "widgets/VFramelessDialog.h"
#include "widgets/dialog_runners.h"

#include <QtCore/QUrl>
#include <QtGui/QCursor>
#include <QtWidgets/QAction>
#include <QtWidgets/QMenu>

#include <cstdlib>

namespace {

MainWindow::password_change_runner& password_runner()
{
    static MainWindow::password_change_runner run;
    return run;
}

} // namespace

void MainWindow::set_password_change_runner(password_change_runner run)
{
    password_runner() = std::move(run);
}

void MainWindow::p_top_lanel_logout_clicked()
{
    // A cancel in the floating-window question keeps the session.
    if (!prepare_exit())
        return;
    restart_to_login();
}

void MainWindow::p_top_panel_engineering_menu_requested(QPoint position)
{
    engineering_menu->menu()->popup(position);
}

void MainWindow::p_top_panel_engineering_menu_triggered(QAction* action)
{
    const QString function = QStringLiteral("p_top_panel_engineering_menu_triggered");
    if (!action)
        return;
    const uint code = action->data().toUInt();
    switch (code) {
    case utils::engineering_menu::crash_application:
        if (widgets::dialog_runners::run_message(this, QMessageBox::Question, tr("Подтвердите действие"),
                                                 tr("Аварийно остановить приложение?"),
                                                 QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return;
        // The crash handler writes the report of this stop.
        error(function, QStringLiteral("Application stopped abnormally from the engineering menu"));
        std::abort();
    case utils::engineering_menu::create_debug_configuration:
        settings_source->create_debug_configuration(true);
        break;
    case utils::engineering_menu::create_debug_configuration_ro:
        settings_source->create_debug_configuration(false);
        break;
    case utils::engineering_menu::enable_configuration_write:
        settings_source->enable_debug_write();
        break;
    case utils::engineering_menu::events_window:
        events_debug->show();
        events_debug->raise();
        break;
    case utils::engineering_menu::extended_debug:
        settings_source->set_extended_debug(!settings_source->extended_debug());
        engineering_menu->sync_extended_debug();
        break;
    case utils::engineering_menu::info:
        app_params_window->show();
        app_params_window->raise();
        break;
    case utils::engineering_menu::logs_window:
        debug::VJournalWindow::show_instance(false);
        break;
    case utils::engineering_menu::open_debug_configuration:
        // A bare path is no address: the desktop gets the file's URL.
        utils::open_url(QUrl::fromLocalFile(settings_source->debug_file_path()).toString());
        break;
    case utils::engineering_menu::open_debug_configuration_directory:
        utils::open_path(settings_source->debug_file_path(), true, true);
        break;
    case utils::engineering_menu::styles_window:
        debug::VStyleEditor::show_instance();
        break;
    case utils::engineering_menu::update_debug_configuration:
        settings_source->update_debug_configuration();
        widgets::dialog_runners::run_message(
            this, QMessageBox::Information, tr("Файл конфигурации"),
            tr("Содержимое файла было обновлено.\nВсе недостающие директивы были добавлены."), QMessageBox::Ok);
        break;
    default:
        error(function, QStringLiteral("Unknown engineering menu action with code %1").arg(code));
        break;
    }
}

void MainWindow::p_top_panel_play_sound()
{
    const db::server* main_server = db::servers::instance()->find(QString());
    if (!main_server) {
        error(QStringLiteral("p_top_panel_play_sound"), QStringLiteral("No main server to play a sound through"));
        return;
    }
    play_audio_dialog->setIntercoms(main_server->intercom_cameras());
}

void MainWindow::p_top_panel_profiles()
{
    profiles_menu->exec(QCursor::pos());
}

void MainWindow::on_profiles_changed()
{
    if (!top_panel)
        return;
    top_panel->setProfilesVisible(settings_source->videowall_enabled());
    update_profiles_indicator();
}

void MainWindow::update_profiles_indicator()
{
    if (!top_panel)
        return;
    top_panel->setProfilesColor(displays::status_color(displays::scheduler::instance()->current_status()));
}

void MainWindow::after_settings()
{
    display_layout->validate_active_profile();
    displays::scheduler::instance()->release_idle_manual_mode();
    on_profiles_changed();
}

SettingsWindow* MainWindow::settingsWindow()
{
    if (!settings_window) {
        settings_window = new SettingsWindow(this);
        connect(settings_window, &SettingsWindow::page_action, this, &MainWindow::s_settings_page_action);
    }
    return settings_window;
}

void MainWindow::settingsButtonClicked()
{
    settingsWindow()->exec();
    after_settings();
}

void MainWindow::run_settings_page(int page, const QVariant& data, const QList<int>& only)
{
    QList<settings::ui::page_ident> pages;
    for (const int listed : only)
        pages << static_cast<settings::ui::page_ident>(listed);
    settingsWindow()->open_page(static_cast<settings::ui::page_ident>(page), data, pages);
}

void MainWindow::onButtonAddServerClicked()
{
    VFramelessDialog::exec(servers_dialog, this, nullptr, nullptr, nullptr, true, true);
}

void MainWindow::s_grid_video_download_requested(common::camera::ident camera, QDateTime timestamp, uint duration_s)
{
    VDownloadDialog dialog(this);
    dialog.exec_for_camera(camera, timestamp, duration_s);
}

void MainWindow::set_download_color(int status)
{
    // The download page shows the states itself.
    if (downloads->isVisible())
        return;
    switch (status) {
    case 0:
        top_panel->setDownloadsColor(QColor(Qt::white));
        break;
    case 2:
        top_panel->setDownloadsColor(QColor(QStringLiteral("#0795df")));
        break;
    case 3:
        top_panel->setDownloadsColor(QColor(QStringLiteral("#ff3300")));
        break;
    case 5:
        top_panel->setDownloadsColor(QColor(QStringLiteral("#ffa500")));
        break;
    default:
        // Cancelled and restarting leave the colour as it was.
        break;
    }
}

void MainWindow::s_downloads_displayed()
{
    top_panel->resetDownloadsColor();
}

void MainWindow::s_downloads_settings_requested()
{
    run_settings_page(int(settings::ui::page_ident::downloads), QVariant(),
                      {int(settings::ui::page_ident::downloads)});
}

void MainWindow::s_popup_open_download(QUuid id)
{
    if (downloads)
        VDownloads::open_download(this, id, false);
}

void MainWindow::s_popup_open_download_folder(QUuid id)
{
    if (downloads)
        VDownloads::open_download(this, id, true);
}

void MainWindow::s_popup_open_download_manager(QUuid id)
{
    p_top_panel_open_download_manager(id);
}

void MainWindow::s_settings_page_action(settings::ui::page_actions action, QVariant data)
{
    const QString function = QStringLiteral("s_settings_page_action");
    if (action != settings::ui::page_actions::change_account) {
        error(function, QStringLiteral("Unsupported page action with ID %1 (payload: %2)")
                            .arg(int(action))
                            .arg(data.isNull() ? QStringLiteral("no") : QStringLiteral("yes")));
        return;
    }
    settings::account account;
    if (data.userType() == qMetaTypeId<settings::account>())
        account = data.value<settings::account>();
    else if (data.canConvert<settings::account>())
        account = data.value<settings::account>();
    // Without an account to switch to the session stays as it is.
    if (account.login.isEmpty() || account.server.isEmpty()) {
        error(function, QStringLiteral("The account to switch to cannot be read, staying signed in"));
        return;
    }
    if (!prepare_exit())
        return;
    emit account_change_requested(account);
}

void MainWindow::handle_password_change(api::password_change_context context)
{
    const QString function = QStringLiteral("handle_password_change");
    if (context.reason != 1 || password_change_running)
        return;
    bool needed = true;
    db::servers::instance()->for_each([&context, &needed](db::server* s) {
        const api::client* client = s->api();
        if (!client || client->getServerAddress(false) != context.server_address ||
            client->getLogin() != context.login)
            return true;
        needed = client->changePasswordAtNextLogin();
        return false;
    });
    if (!needed)
        return;
    password_change_running = true;
    info(function, tr("Password change required for \"%1@%2\"").arg(context.login, context.server_address));
    QString new_password;
    const bool accepted = password_runner() ? password_runner()(context, new_password, this)
                                            : LoginDialog::run_password_change(context, new_password, this);
    password_change_running = false;
    if (!accepted) {
        info(function, tr("Password change declined, returning to login window"));
        // The session cannot go on with the old password: no cancel here.
        prepare_exit(false);
        restart_to_login();
        return;
    }
    const settings::account current = settings_source->current_account();
    if (settings::account::bare_server(current.server) == context.server_address && current.login == context.login &&
        !current.password().isEmpty()) {
        settings::account next = current;
        next.set_password(new_password);
        settings_source->set_current_account(next);
    }
    info(function, tr("Password changed"));
}
