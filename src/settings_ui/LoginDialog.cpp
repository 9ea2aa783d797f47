#include "settings_ui/LoginDialog.h"

#include "api/auth_events.h"
#include "api/client.h"
#include "core/logs/journal.h"
#include "styling/facility.h"
#include "updater/updater.h"
#include "core/utils/constants.h"
#include "core/utils/desktop.h"
#include "core/utils/network.h"
#include "core/utils/program_end.h"
#include "core/utils/widgets.h"
#include "db/servers.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "widgets/VAuthLineEdit.h"
#include "widgets/VServerLoadingProgress.h"
#include "widgets/dialog_runners.h"
#include "widgets/VWebBrowserDialog.h"
#include "widgets/small_widgets.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSignalBlocker>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QShowEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QCompleter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

namespace {

const QString log_source = QStringLiteral("Login");
const QString error_title = QStringLiteral("Ошибка");

// The login window's records go straight to the journal, folded into an identical
// previous one.
void log_info(const QString& function, const QString& message)
{
    logs::journal::instance()->info(int(logs::category::core), log_source, function, message, logs::flag::merge);
}

void log_error(const QString& function, const QString& message)
{
    logs::journal::instance()->error(int(logs::category::core), log_source, function, message, logs::flag::merge);
}

void log_warning(const QString& function, const QString& message)
{
    logs::journal::instance()->warning(int(logs::category::core), log_source, function, message, logs::flag::merge);
}

void log_debug(const QString& function, const QString& message)
{
    logs::journal::instance()->debug(int(logs::category::core), log_source, function, message, logs::flag::merge);
}

bool has_web_scheme(const QString& address)
{
    return address.startsWith(QLatin1String("http://")) || address.startsWith(QLatin1String("https://"));
}

} // namespace

LoginDialog::LoginDialog(QWidget* parent)
    : QDialog(parent)
{
    widgets::init_icons();
    build_form();

    // The update notice sits at the right end of the sign-in button.
    update_icon = new QLabel(ui.login_btn);
    update_icon->setObjectName(QStringLiteral("update_icon"));
    update_icon->setPixmap(QIcon(QStringLiteral(":/svg/browser_updated.svg")).pixmap(24, 24));
    update_icon->setFixedSize(24, 24);
    update_icon->hide();
    auto* button_layout = new QHBoxLayout(ui.login_btn);
    button_layout->setContentsMargins(0, 0, 8, 0);
    button_layout->addStretch();
    button_layout->addWidget(update_icon);

    // The sign-in's own server reports on this thread while it signs in.
    connect(api::auth_events::instance(), &api::auth_events::server_scheme, this,
            [this](const QString&, const QString& scheme) {
                if (!signing_in)
                    return;
                signing_scheme = scheme;
                show_scheme(scheme);
            });

    styling::facility::instance()->add(QStringLiteral("Окно входа"), this,
                                       {QStringLiteral("global"), QStringLiteral("LoginDialog")});

    servers = settings::manager::instance()->stored_servers();
    servers_model.setStringList(servers);
    ui.server->addItems(servers);

    servers_completer = new QCompleter(&servers_model, this);
    server_edit = new VAuthLineEdit(ui.server);
    server_edit->setCompleter(servers_completer);
    server_edit->setPlaceholderText(QStringLiteral("Сервер"));
    server_edit->setAlignment(Qt::AlignHCenter);
    ui.server->setLineEdit(server_edit);
    ui.server->setProperty("with_completer", true);
    server_edit->setText(QString());

    logins_completer = new QCompleter(this);
    login_edit = new VAuthLineEdit(ui.login);
    login_edit->setCompleter(logins_completer);
    login_edit->setPlaceholderText(QStringLiteral("Имя"));
    login_edit->setAlignment(Qt::AlignHCenter);
    ui.login->setLineEdit(login_edit);
    ui.login->setProperty("with_completer", true);

    const QVector<QLineEdit*> linked{server_edit, login_edit, ui.password};
    server_edit->setFields(linked);
    login_edit->setFields(linked);
    ui.password->setFields(linked);

    // Default connection: emitted on this thread during the sign-in, so the context
    // is filled before the registry answers.
    connect(api::auth_events::instance(), &api::auth_events::password_change_required, this,
            [this](const api::password_change_context& context) {
                if (context.reason != 0)
                    return;
                change_context = context;
                change_context.reason = 0;
            });

    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    ui.sync_btn->hide();
}

LoginDialog::~LoginDialog() = default;

bool LoginDialog::exec_login(bool force_login_flag, const QString& connection)
{
    force_login = force_login_flag;
    settings::manager* settings = settings::manager::instance();

    const QString background = QStringLiteral("%1%2bg.png").arg(QCoreApplication::applicationDirPath(), QDir::separator());
    if (ui.logo && QFileInfo::exists(background)) {
        const int index = ui.main_layout->indexOf(ui.logo);
        ui.main_layout->removeWidget(ui.logo);
        delete ui.logo;
        ui.logo = nullptr;
        ui.main_layout->insertSpacerItem(index, new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Expanding));
    }

    const settings::app_settings app = settings->app_settings();
    ui.server->setVisible(!app.login_server_hidden && app.app_server.isEmpty());
    ui.save_password->setChecked(true);

    const settings::account current = settings->current_account();
    server_edit->setText(current.is_empty() ? QString() : current.server);
    if (!current.login.isEmpty()) {
        login_edit->setText(current.login);
        ui.password->setText(current.password());
    }
    if (!app.app_server.isEmpty())
        server_edit->setText(app.app_server);

    ui.password_reset_btn->setVisible(!app.login_password_reset_hidden);
    ui.close_btn->setVisible(!app.login_close_hidden);
    ui.sync_btn->setVisible(app.local_registrator);

    if (!connection.isEmpty())
        parse_connection(connection);
    // Told once, over the window, when loading had to move the user file aside.
    const QString kept = settings->take_kept_user_file();
    if (!kept.isEmpty()) {
        QTimer::singleShot(0, this, [this, kept, path = settings->user_file_path()] {
            widgets::dialog_runners::run_message(
                this, QMessageBox::Warning, QStringLiteral("Файл настроек пользователей"),
                QStringLiteral("Файл настроек пользователей \"%1\" не удалось прочитать, поэтому сохранённые "
                               "пользователи и их настройки не загружены.\n\nФайл не удалён: он сохранён как \"%2\".")
                    .arg(path, kept));
        });
    }
    return exec() == QDialog::Accepted;
}

void LoginDialog::autologin(const settings::account& account)
{
    server_edit->setText(account.server);
    login_edit->setText(account.login);
    ui.password->setText(account.password());
    automatic_press = true;
    QTimer::singleShot(0, this, &LoginDialog::on_login_btn_clicked);
}

bool LoginDialog::run_password_change(const api::password_change_context& context, QString& new_password,
                                      QWidget* parent)
{
    LoginDialog dialog(parent);
    dialog.password_change_only = true;
    dialog.change_context = context;
    dialog.show_password_page();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    new_password = dialog.new_password;
    return true;
}

void LoginDialog::showEvent(QShowEvent* event)
{
    if (event->spontaneous())
        return;
    QDialog::showEvent(event);
    settings::manager* settings = settings::manager::instance();
    const settings::app_settings app = settings->app_settings();
    log_debug(QStringLiteral("showEvent"), QStringLiteral("Login banner file to load: %1").arg(app.app_logo));

    height_correction = 0;
    if (!app.local_registrator)
        height_correction -= 52;
    if (app.login_server_hidden)
        height_correction -= 52;
    if (app.login_close_hidden)
        height_correction -= 34;
    if (app.login_password_reset_hidden)
        height_correction -= 34;
    shown_height = float(height());

    if (ui.logo)
        ui.logo->setLogo(!app.app_logo.isEmpty() && QFileInfo::exists(app.app_logo) ? app.app_logo : utils::login_logo());
    adjust_size();

    if (!updater_connected) {
        updater_connected = true;
        // The updater checks as soon as it is made (its network start loads plugins
        // and TLS): made from the event loop, once the window is on screen.
        QTimer::singleShot(0, this, [this] {
            utils::updater* updater = utils::updater::instance();
            connect(updater, &utils::updater::available, update_icon, &QWidget::show);
            connect(updater, &utils::updater::up_to_date, update_icon, &QWidget::hide);
        });
    }

    activateWindow();
    if (password_change_only) {
        if (ui.change_password->isVisible())
            ui.change_password->setFocus();
        return;
    }
    const bool fields_filled =
        !server_edit->text().isEmpty() && !login_edit->text().isEmpty() && !ui.password->text().isEmpty();
    const settings::account current = settings->current_account();
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool automatic = (force_login || settings->user_settings().common.autologin) && current.is_complete()
                           && !arguments.contains(utils::no_autologin_option);
    if ((force_login && fields_filled) || automatic) {
        automatic_press = true;
        QTimer::singleShot(0, this, &LoginDialog::on_login_btn_clicked);
    }
}

void LoginDialog::on_login_btn_clicked()
{
    QObject* from = sender();
    const QSignalBlocker blocker(from);
    // A click or a key is a user at the window.
    const bool automatic = automatic_press && !from;
    automatic_press = false;
    // Never nested: a press during a sign-in, or while its message shows, waits.
    if (in_press) {
        press_again = true;
        return;
    }
    in_press = true;
    sign_in(automatic);
    in_press = false;
    if (press_again && result() != QDialog::Accepted) {
        press_again = false;
        QTimer::singleShot(0, this, &LoginDialog::on_login_btn_clicked);
    }
}

void LoginDialog::sign_in(bool automatic)
{
    const QString function = QStringLiteral("on_login_btn_clicked");
    // "http://" and "https://" typed stay: a bare server is probed, and becomes http
    // only when the user agrees below.
    const QString server = utils::normalize_server_address(server_edit->text());
    const QString login = login_edit->text().trimmed();
    const QString password = ui.password->text().trimmed();
    server_edit->setText(server);
    login_edit->setText(login);
    ui.password->setText(password);

    if (server.isEmpty()) {
        show_error(error_title, QStringLiteral("Пожалуйста, укажите сервер"));
        ui.server->setFocus();
        return;
    }
    if (login.isEmpty()) {
        show_error(error_title, QStringLiteral("Пожалуйста, укажите имя"));
        login_edit->setFocus();
        return;
    }
    if (password.isEmpty()) {
        show_error(error_title, QStringLiteral("Пожалуйста, укажите пароль"));
        ui.password->setFocus();
        return;
    }

    signing_in = true;
    ui.scheme->clear();
    ui.scheme->hide();
    set_login_controls_disabled(true);
    log_info(function, QStringLiteral("Logging in…"));

    sign_in_abandoned = false;
    settings::account account(server, login, ui.save_password->isChecked() ? password : QString(), 0);
    QString error;
    bool signed_in = add_main_server(server, account, password, error);
    const api::request_failure failure = api::client::last_failure();
    const bool left = sign_in_abandoned || utils::program_end::ending();
    if (!signed_in && !left && !change_context.is_valid() && !has_web_scheme(server) && failure.no_tls()) {
        if (automatic) {
            log_warning(function, QStringLiteral("No TLS at %1: no automatic sign-in over http").arg(server));
        } else {
            // A window ended while it asked (a signal to end the program) sends nothing,
            // whatever the answer.
            const bool agreed = agree_to_plain_http(server, failure) && isVisible();
            if (!agreed) {
                log_info(function, QStringLiteral("Sign-in over http declined"));
                set_login_controls_disabled(false);
                signing_in = false;
                return;
            }
            log_info(function, QStringLiteral("Sign-in over http agreed for %1").arg(server));
            // The choice is kept with the account, made once and seen in its address.
            account.server = QStringLiteral("http://") + server;
            server_edit->setText(account.server);
            error.clear();
            signed_in = add_main_server(account.server, account, password, error);
        }
    }
    if (signed_in && !sign_in_abandoned) {
        settings::manager::instance()->set_current_account(with_signed_scheme(account));
        ui.progress->connectToServers();
        ui.progress->finish();
    }
    if (signed_in && !sign_in_abandoned) {
        log_info(function, QStringLiteral("Logged in"));
        signing_in = false;
        press_again = false;
        accept();
        return;
    }
    set_login_controls_disabled(false);
    signing_in = false;
    if (sign_in_abandoned || utils::program_end::ending()) {
        // Left by the user or by the program's end: no message, no other try.
        press_again = false;
        log_info(function, QStringLiteral("Logging in abandoned"));
        return;
    }
    if (change_context.is_valid()) {
        press_again = false;
        log_info(function, QStringLiteral("Password change required"));
        show_password_page();
        return;
    }
    log_error(function, QStringLiteral("Logging in failed: %1").arg(error));
    if (press_again)
        return; // the waiting press signs in at once; no message in its way
    show_error(error_title, error.isEmpty() ? QStringLiteral("Сервер недоступен") : error);
}

bool LoginDialog::add_main_server(const QString& address, const settings::account& account, const QString& password,
                                  QString& error)
{
    change_context = api::password_change_context();
    signing_scheme.clear();
    api::client::clear_last_failure();
    const db::server::progress_cbs::stage_cb on_stage = [this, account](db::server::progress_cbs::stage stage) {
        if (stage == db::server::progress_cbs::stage::sip)
            settings::manager::instance()->set_current_account(with_signed_scheme(account));
    };
    return ui.progress->addServer(QString(), address, account.login, password, on_stage, error);
}

QString LoginDialog::scheme_text(const QString& scheme)
{
    if (scheme == QLatin1String("https"))
        return QStringLiteral("Соединение защищено (https)");
    return QStringLiteral("Соединение без шифрования (http): пароль передаётся открытым текстом");
}

void LoginDialog::show_scheme(const QString& scheme)
{
    ui.scheme->setText(scheme_text(scheme));
    ui.scheme->setProperty("warning", scheme != QLatin1String("https"));
    ui.scheme->style()->unpolish(ui.scheme);
    ui.scheme->style()->polish(ui.scheme);
    ui.scheme->show();
    log_info(QStringLiteral("show_scheme"), QStringLiteral("Signing in over %1").arg(scheme));
}

void LoginDialog::show_error(const QString& title, const QString& text)
{
    // The program ends: no box comes in the way.
    if (utils::program_end::ending())
        return;
    setEnabled(false);
    utils::shake(this);
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, this,
                    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    // The text may come from the server: markup in it shows as it stands.
    box.setTextFormat(Qt::PlainText);
    box.setEnabled(true);
    box.exec();
    setEnabled(true);
    if (utils::program_end::ending())
        done(QDialog::Rejected);
}

void LoginDialog::set_login_controls_disabled(bool disabled)
{
    // "Закрыть" stays: it abandons the sign-in.
    const QList<QWidget*> controls{ui.login,         ui.login_btn, ui.password, ui.password_reset_btn,
                                   ui.save_password, ui.server,    ui.sync_btn};
    for (QWidget* control : controls)
        control->setEnabled(!disabled);
    ui.login_btn->setVisible(!disabled);
    ui.progress->setVisible(disabled);
}

void LoginDialog::set_change_controls_disabled(bool disabled)
{
    const QList<QWidget*> controls{ui.change_password, ui.change_password_repeat, ui.change_show_password,
                                   ui.change_btn, ui.change_exit_btn};
    for (QWidget* control : controls)
        control->setEnabled(!disabled);
}

void LoginDialog::reject()
{
    if (signing_in && !sign_in_abandoned) {
        // The sign-in unwinds from its requests, which end at once; the window closes
        // now, as when idle.
        sign_in_abandoned = true;
        press_again = false;
        log_info(QStringLiteral("reject"), QStringLiteral("Logging in cancelled by the user"));
        ui.progress->cancel();
    }
    QDialog::reject();
}

void LoginDialog::on_server_currentTextChanged(const QString& text)
{
    if (servers.contains(text))
        fill_logins(text);
}

void LoginDialog::fill_logins(const QString& server)
{
    if (!login_edit)
        return; // the form is still being built
    ui.login->clear();
    ui.password->clear();
    if (server.isEmpty())
        return;
    server_accounts = settings::manager::instance()->stored_accounts(server);
    QStringList logins;
    for (const settings::account& account : server_accounts)
        logins << account.login;
    ui.login->addItems(logins);
    logins_model.setStringList(logins);
    if (logins_completer) // null while the form is built
        logins_completer->setModel(&logins_model);
    if (!server_accounts.isEmpty()) {
        ui.login->setCurrentIndex(0);
        ui.password->setText(server_accounts.first().password());
    }
}

void LoginDialog::on_login_activated(int index)
{
    if (index >= 0 && index < server_accounts.size())
        ui.password->setText(server_accounts.at(index).password());
}

void LoginDialog::parse_connection(const QString& value)
{
    const QString function = QStringLiteral("parse_connection");
    const QString invalid = QStringLiteral("Invalid format for \"%1\": expected \"user:password@host\"");
    const QStringList at_parts = value.split(QLatin1Char('@'), Qt::KeepEmptyParts);
    if (at_parts.size() < 2) {
        log_warning(function, invalid.arg(value));
        return;
    }
    const QStringList colon_parts = at_parts.first().split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (colon_parts.size() < 2) {
        log_warning(function, invalid.arg(value));
        return;
    }
    const QString host = at_parts.last();
    const QString login = colon_parts.first();
    const QString password = colon_parts.last();
    // The password never reaches the journal.
    log_debug(function, QStringLiteral("Successfully parsed as \"%1:hidden@%3\"").arg(login, host));
    server_edit->setText(host);
    login_edit->setText(login);
    ui.password->setText(password);
}

void LoginDialog::show_password_page()
{
    QString server_text = change_context.server_address;
    db::servers::instance()->for_each([&](db::server* server) {
        api::client* client = server->api();
        if (client->getServerAddress(false) != change_context.server_address || client->getLogin() != change_context.login)
            return true;
        if (!server->name().isEmpty())
            server_text = QStringLiteral("%1 (%2)").arg(server->name(), change_context.server_address);
        return false;
    });
    ui.change_server->setText(QStringLiteral("Сервер: %1").arg(server_text));
    ui.change_login->setText(QStringLiteral("Пользователь: %1").arg(change_context.login));
    const bool allowed = change_context.message.isEmpty();
    ui.change_description->setText(allowed ? QStringLiteral("Для продолжения работы необходимо сменить пароль")
                                           : change_context.message);
    ui.change_exit_btn->setText(password_change_only ? QStringLiteral("Выйти") : QStringLiteral("Назад"));
    for (QWidget* input : QList<QWidget*>{ui.change_password, ui.change_password_repeat, ui.change_show_password,
                                          ui.change_btn})
        input->setVisible(allowed);
    ui.change_password->clear();
    ui.change_password_repeat->clear();
    ui.change_show_password->setChecked(false);
    ui.change_error->clear();
    ui.change_error->hide();
    ui.pages->setCurrentWidget(ui.password_page);
    adjust_size();
    if (allowed)
        ui.change_password->setFocus();
}

void LoginDialog::show_login_page()
{
    ui.change_password->clear();
    ui.change_password_repeat->clear();
    ui.change_error->clear();
    ui.change_error->hide();
    ui.pages->setCurrentWidget(ui.login_page);
    adjust_size();
}

void LoginDialog::show_change_error(const QString& text)
{
    ui.change_error->setText(text);
    ui.change_error->setVisible(!text.isEmpty());
    adjust_size();
}

void LoginDialog::on_change_show_password_toggled(bool checked)
{
    const QLineEdit::EchoMode mode = checked ? QLineEdit::Normal : QLineEdit::Password;
    ui.change_password->setEchoMode(mode);
    ui.change_password_repeat->setEchoMode(mode);
}

void LoginDialog::on_change_exit_btn_clicked()
{
    if (password_change_only)
        QDialog::reject();
    else
        show_login_page();
}

void LoginDialog::on_change_btn_clicked()
{
    const QSignalBlocker blocker(sender());
    const QString first = ui.change_password->text();
    if (first != ui.change_password_repeat->text()) {
        show_change_error(QStringLiteral("Пароли не совпадают"));
        ui.change_password_repeat->setFocus();
        ui.change_password_repeat->selectAll();
        return;
    }
    api::client* client = resolve_password_change_client();
    if (!client) {
        show_change_error(QStringLiteral("Не удалось подключиться к серверу"));
        return;
    }
    show_change_error(QString());
    set_change_controls_disabled(true);
    QString error;
    const bool changed = client->set_new_password(first, error);
    set_change_controls_disabled(false);
    if (changed) {
        log_info(QStringLiteral("on_change_btn_clicked"), QStringLiteral("Password changed"));
        new_password = first;
        if (password_change_only) {
            accept();
            return;
        }
        ui.password->setText(first);
        show_login_page();
        QTimer::singleShot(0, this, &LoginDialog::on_login_btn_clicked);
        return;
    }
    show_change_error(error.isEmpty() ? QStringLiteral("Не удалось сменить пароль") : error);
    ui.change_password->setFocus();
    ui.change_password->selectAll();
}

api::client* LoginDialog::resolve_password_change_client()
{
    api::client* found = nullptr;
    db::servers::instance()->for_each([&](db::server* server) {
        api::client* client = server->api();
        if (client->getServerAddress(false) != change_context.server_address || client->getLogin() != change_context.login)
            return true;
        found = client;
        return false;
    });
    if (found)
        return found;
    if (own_client)
        return own_client.get();
    auto client = std::make_unique<api::client>(QString());
    // The scheme the session was made with: a bare host would be probed anew.
    const QString address = change_context.scheme.isEmpty()
                                ? change_context.server_address
                                : QStringLiteral("%1://%2").arg(change_context.scheme, change_context.server_address);
    if (!client->setServerAddress(address)) {
        log_error(QStringLiteral("resolve_password_change_client"), QStringLiteral("Failed to set server address"));
        return nullptr;
    }
    client->setSessionID(change_context.session_id);
    own_client = std::move(client);
    return own_client.get();
}

void LoginDialog::on_logo_logo_changed()
{
    adjust_size();
}

void LoginDialog::on_password_reset_btn_clicked()
{
    const QString server = utils::normalize_server_address(server_edit->text());
    if (server.isEmpty()) {
        show_error(error_title, QStringLiteral("Пожалуйста, укажите сервер"));
        ui.server->setFocus();
        return;
    }
    // A server typed with its scheme keeps it; a bare one is reached over http.
    const QString base = has_web_scheme(server) ? server : QStringLiteral("http://%1").arg(server);
    utils::open_url(QStringLiteral("%1/reminder").arg(base));
}

void LoginDialog::on_sync_btn_clicked()
{
    open_web_page(QStringLiteral("Cинхронизация"), QStringLiteral("/site/sync"));
}

void LoginDialog::open_web_page(const QString& title, const QString& address)
{
    QString url = address;
    if (!has_web_scheme(address)) {
        QString server = settings::manager::instance()->current_account().server.trimmed();
        if (server.isEmpty())
            server = QStringLiteral("127.0.0.1");
        url = has_web_scheme(server) ? server + address : QStringLiteral("http://%1%2").arg(server, address);
    }
    if (!web_dialog)
        web_dialog = new VWebBrowserDialog(this);
    web_dialog->openPage(title, QUrl(url), false, QString());
}
