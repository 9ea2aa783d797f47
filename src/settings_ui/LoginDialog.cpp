#include "settings_ui/LoginDialog.h"

#include "app/logs/journal.h"
#include "app/styling/facility.h"
#include "app/updater/updater.h"
#include "settings/account_text.h"
#include "app/utils/constants.h"
#include "db/servers.h"
#include "settings/manager.h"
#include "settings/user_settings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// How long one sign-in may take.
constexpr int login_timeout_ms = 5000;

QString target_text(const QString& login, const QString& server)
{
    return QStringLiteral("%1@%2").arg(login, server);
}

} // namespace

LoginDialog::LoginDialog(QWidget* parent)
    : QDialog(parent)
    , mixins::dialog_op_waiting(this, QStringLiteral("Вход"))
    , mixins::logging::writer(logs::category::core, QStringLiteral("LoginDialog"))
    , server_edit(new QLineEdit(this))
    , login_edit(new QLineEdit(this))
    , password_edit(new QLineEdit(this))
    , remember_check(new QCheckBox(QStringLiteral("Запомнить пароль"), this))
    , login_button(new QPushButton(QStringLiteral("Войти"), this))
    , error_label(new QLabel(this))
{
    setObjectName(QStringLiteral("LoginDialog"));
    server_edit->setObjectName(QStringLiteral("server_edit"));
    login_edit->setObjectName(QStringLiteral("login_edit"));
    password_edit->setObjectName(QStringLiteral("password_edit"));
    remember_check->setObjectName(QStringLiteral("remember_check"));
    login_button->setObjectName(QStringLiteral("login_button"));
    error_label->setObjectName(QStringLiteral("error_label"));

    server_edit->setPlaceholderText(QStringLiteral("адрес:порт"));
    password_edit->setEchoMode(QLineEdit::Password);
    remember_check->setChecked(true);
    login_button->setDefault(true);
    error_label->setWordWrap(true);
    error_label->setTextFormat(Qt::PlainText);
    error_label->hide();

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Сервер"), server_edit);
    fields->addRow(QStringLiteral("Логин"), login_edit);
    fields->addRow(QStringLiteral("Пароль"), password_edit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(remember_check);
    layout->addWidget(error_label);
    layout->addWidget(login_button);

    const QString title = utils::product_name();
    setWindowTitle(title);
    set_title(title);
    connect(login_button, &QPushButton::clicked, this, &LoginDialog::on_login_button_clicked);
    styling::facility::instance()->add(QStringLiteral("Окно входа"), this,
                                       {QStringLiteral("global"), QStringLiteral("LoginDialog")});
}

LoginDialog::~LoginDialog() = default;

bool LoginDialog::exec_login(bool force_login, const QString& connection)
{
    settings::manager* settings = settings::manager::instance();
    const settings::account current = settings->current_account();
    fill(current);
    if (!connection.isEmpty()) {
        const QList<settings::account> given = utils::parse_accounts({connection});
        if (given.isEmpty()) {
            warning(QStringLiteral("exec_login"),
                    QStringLiteral("The connection option holds no \"user:password@host\" account: ignored"));
        } else {
            fill(given.first());
        }
    }

    const bool all_filled = !server_edit->text().isEmpty() && !login_edit->text().isEmpty()
                            && !password_edit->text().isEmpty();
    const bool automatic = force_login || settings->user_settings().common.autologin;
    press_on_show = (force_login && all_filled)
                    || (automatic && current.is_complete()
                        && !QCoreApplication::arguments().contains(utils::no_autologin_flag));
    first_show = true;
    return exec() == QDialog::Accepted;
}

void LoginDialog::autologin(const settings::account& account)
{
    fill(account);
    QTimer::singleShot(0, this, &LoginDialog::on_login_button_clicked);
}

void LoginDialog::fill(const settings::account& account)
{
    if (account.is_empty() && account.server.isEmpty())
        return;
    server_edit->setText(account.server);
    login_edit->setText(account.login);
    const QString password = account.password();
    password_edit->setText(password);
    remember_check->setChecked(!password.isEmpty());
}

void LoginDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!first_show)
        return;
    first_show = false;
    // The updater is created, and checks, when the dialog is first shown.
    create_updater();
    if (press_on_show)
        QTimer::singleShot(0, this, &LoginDialog::on_login_button_clicked);
}

void LoginDialog::create_updater()
{
    static bool created = false;
    if (created)
        return;
    created = true;
    utils::updater* updater = utils::updater::instance();
    // Nothing shows an offer yet: it goes to the journal.
    QObject::connect(updater, &utils::updater::available, updater,
                     [](const utils::updater::update_info& info, utils::updater::check_type) {
                         logs::journal::instance()->info(
                             logs::category::updater, QString(), QStringLiteral("available"),
                             QStringLiteral("Update available: version %1 build %2").arg(info.version).arg(info.build),
                             logs::flag::merge);
                     });
}

void LoginDialog::on_login_button_clicked()
{
    if (waiting) {
        press_again = true;
        return;
    }
    const QString server = server_edit->text().trimmed();
    const QString login = login_edit->text().trimmed();
    const QString password = password_edit->text();
    if (server.isEmpty() || login.isEmpty() || password.isEmpty()) {
        show_error(QStringLiteral("Укажите сервер, логин и пароль"));
        return;
    }

    const QString function = QStringLiteral("login");
    const QString who = target_text(login, server);
    info(function, QStringLiteral("Signing in as %1").arg(who));
    show_error(QString());
    begin_waiting();
    QString failure;
    db::servers* registry = db::servers::instance();
    const bool signed_in = registry->add(QString(), server, login, password, failure, {}, {}, login_timeout_ms);
    if (signed_in) {
        info(function, QStringLiteral("Signed in as %1").arg(who));
        keep_account(settings::account(server, login, remember_check->isChecked() ? password : QString()));
        // The further servers saved with the account.
        registry->start({});
    }
    end_waiting();

    if (signed_in) {
        press_again = false;
        accept();
        return;
    }
    warning(function, QStringLiteral("Sign-in as %1 failed: %2").arg(who, failure));
    show_error(failure.isEmpty() ? QStringLiteral("Не удалось войти") : failure);
    if (press_again) {
        press_again = false;
        QTimer::singleShot(0, this, &LoginDialog::on_login_button_clicked);
    }
}

void LoginDialog::keep_account(const settings::account& account)
{
    settings::manager* settings = settings::manager::instance();
    bool stored = false;
    for (const settings::account& known : settings->stored_accounts(account.server))
        stored = stored || settings::account::same_login(known, account);
    if (!stored)
        settings->add_account(account);
    settings->set_current_account(account);
}

void LoginDialog::show_error(const QString& text)
{
    error_label->setText(text);
    error_label->setVisible(!text.isEmpty());
}

void LoginDialog::warn_busy()
{
    show_error(QStringLiteral("Дождитесь окончания входа"));
}

void LoginDialog::disable_controls()
{
    set_controls_enabled(false);
}

void LoginDialog::enable_controls()
{
    set_controls_enabled(true);
}

void LoginDialog::set_controls_enabled(bool enabled)
{
    const QList<QWidget*> controls{server_edit, login_edit, password_edit, remember_check, login_button};
    for (QWidget* control : controls)
        control->setEnabled(enabled);
}

void LoginDialog::reject()
{
    if (waiting) {
        warn_busy();
        return;
    }
    QDialog::reject();
}

void LoginDialog::closeEvent(QCloseEvent* event)
{
    if (waiting) {
        event->ignore();
        warn_busy();
        return;
    }
    QDialog::closeEvent(event);
}
