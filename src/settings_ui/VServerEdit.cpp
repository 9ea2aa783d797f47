#include "settings_ui/VServerEdit.h"

#include "api/auth_events.h"
#include "core/utils/network.h"
#include "core/utils/widgets.h"
#include "db/servers.h"
#include "settings_ui/LoginDialog.h"
#include "widgets/VAuthLineEdit.h"
#include "widgets/VFramelessDialog.h"
#include "widgets/VServerLoadingProgress.h"
#include "widgets/dialog_runners.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QVBoxLayout>

VServerEdit::VServerEdit(QWidget* parent)
    : QDialog(parent)
    , mixins::dialog_op_waiting(this, tr("Ожидание сервера"))
    , name_l(new QLabel(tr("Название:"), this))
    , address_l(new QLabel(tr("Адрес:"), this))
    , login_l(new QLabel(tr("Логин:"), this))
    , password_l(new QLabel(tr("Пароль:"), this))
    , name(new VAuthLineEdit(this))
    , address(new VAuthLineEdit(this))
    , login(new VAuthLineEdit(this))
    , password(new VAuthLineEdit(this))
    , progress(new VServerLoadingProgress(this))
    , buttons(new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, Qt::Horizontal, this))
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VServerEdit"));
    name_l->setObjectName(QStringLiteral("name_l"));
    address_l->setObjectName(QStringLiteral("address_l"));
    login_l->setObjectName(QStringLiteral("login_l"));
    password_l->setObjectName(QStringLiteral("password_l"));
    name->setObjectName(QStringLiteral("name"));
    address->setObjectName(QStringLiteral("address"));
    login->setObjectName(QStringLiteral("login"));
    password->setObjectName(QStringLiteral("password"));
    password->setEchoMode(QLineEdit::Password);
    name->setAccessibleName(tr("Название сервера"));
    address->setAccessibleName(tr("Адрес сервера"));
    login->setAccessibleName(tr("Логин"));
    password->setAccessibleName(tr("Пароль"));
    progress->setObjectName(QStringLiteral("progress"));
    progress->hide();
    buttons->setObjectName(QStringLiteral("buttons"));

    auto* form = new QFormLayout;
    form->setObjectName(QStringLiteral("formLayout"));
    form->addRow(name_l, name);
    form->addRow(address_l, address);
    form->addRow(login_l, login);
    form->addRow(password_l, password);

    auto* main = new QVBoxLayout(this);
    main->setObjectName(QStringLiteral("main"));
    main->setSpacing(4);
    main->setContentsMargins(8, 8, 8, 8);
    main->addLayout(form);
    main->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    main->addWidget(progress);
    main->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    main->addWidget(buttons);

    // A connection string pasted into any input fills address, login and password.
    const QVector<QLineEdit*> linked{address, login, password};
    for (VAuthLineEdit* input : {name, address, login, password})
        input->setFields(linked);

    connect(buttons, &QDialogButtonBox::accepted, this, &VServerEdit::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Direct: the demand is in place when the sign-in that raised it returns.
    connect(api::auth_events::instance(), &api::auth_events::password_change_required, this,
            [this](const api::password_change_context& context) { capture_password_change(context); },
            Qt::DirectConnection);

    resize(400, 280);
    setMinimumSize(400, 280);
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

bool VServerEdit::add(const settings::account& preset)
{
    edited_account = settings::account();
    edit_mode = false;
    setWindowTitle(tr("Добавление сервера"));
    set_title(windowTitle());
    clear_inputs();
    set_account_rows_visible(true);
    if (preset.is_complete()) {
        address->setText(preset.server);
        login->setText(preset.login);
        password->setText(preset.password());
    }
    name->setFocus(Qt::OtherFocusReason);
    return run() == QDialog::Accepted;
}

bool VServerEdit::edit(const QString& ident, const QString& given_name, const settings::account& account,
                       bool account_editable)
{
    edited_account = account;
    edit_mode = true;
    setWindowTitle(tr("Редактирование сервера"));
    set_title(windowTitle());
    set_account_rows_visible(account_editable);
    name->setFocus(Qt::OtherFocusReason);
    name->setText(given_name);
    if (account_editable) {
        address->setText(account.server);
        login->setText(account.login);
        password->setText(account.password());
    }
    if (run() != QDialog::Accepted)
        return false;

    const settings::account changed = entered_account();
    if (edited_account.is_empty() || changed == edited_account) {
        if (name->text() != given_name)
            db::servers::instance()->rename(ident, name->text());
        clear_inputs();
        return true;
    }
    // The server signs in again under its ident; a failure leaves it as it was.
    begin_waiting();
    QString error;
    const bool replaced =
        progress->replaceServer(ident, name->text(), changed.server, changed.login, password->text(), {}, error);
    progress->finish();
    end_waiting();
    if (!replaced) {
        fail(error);
        return false;
    }
    clear_inputs();
    return true;
}

void VServerEdit::accept()
{
    const QSignalBlocker blocker(sender());
    const bool accepted = edit_mode ? check_changed_credentials() : try_add();
    if (accepted)
        QDialog::accept();
}

bool VServerEdit::try_add()
{
    const QString normalised = utils::normalize_server_address(address->text());
    if (db::servers::instance()->contains(normalised, login->text())) {
        fail(tr("Сервер уже добавлен"));
        return false;
    }
    begin_waiting();
    pending_password_change = api::password_change_context();
    QString error;
    const bool added = progress->addServer(name->text(), normalised, login->text(), password->text(), {}, error);
    progress->finish();
    end_waiting();
    if (added)
        return true;
    if (!pending_password_change.server_address.isEmpty() && !pending_password_change.session_id.isEmpty()) {
        if (handle_password_change())
            return try_add();
        return false;
    }
    fail(error);
    return false;
}

bool VServerEdit::check_changed_credentials()
{
    const settings::account changed = entered_account();
    if (edited_account.is_empty() || changed == edited_account)
        return true;
    begin_waiting();
    pending_password_change = api::password_change_context();
    QString error;
    if (!db::servers::test_connection(changed.server, changed.login, password->text(), error, 0)) {
        fail(error);
        end_waiting();
        return false;
    }
    if (!pending_password_change.server_address.isEmpty() && !pending_password_change.session_id.isEmpty()) {
        if (handle_password_change())
            return true;
        end_waiting();
        return false;
    }
    return true;
}

bool VServerEdit::handle_password_change()
{
    const api::password_change_context context = pending_password_change;
    pending_password_change = api::password_change_context();
    QString new_password;
    if (!LoginDialog::run_password_change(context, new_password, this))
        return false;
    password->setText(new_password);
    return true;
}

void VServerEdit::capture_password_change(const api::password_change_context& context)
{
    if (context.reason == 0)
        pending_password_change = context;
}

void VServerEdit::warn_busy()
{
    widgets::dialog_runners::run_message(this, QMessageBox::Warning, tr("Ожидание подключения"),
                                         tr("Дождитесь окончания входа"), QMessageBox::Ok);
}

void VServerEdit::disable_controls()
{
    set_inputs_disabled(true);
}

void VServerEdit::enable_controls()
{
    set_inputs_disabled(false);
}

void VServerEdit::set_inputs_disabled(bool disabled)
{
    for (QWidget* widget : std::initializer_list<QWidget*>{address, login, name, password, buttons})
        widget->setDisabled(disabled);
    progress->setVisible(disabled);
}

void VServerEdit::set_account_rows_visible(bool visible)
{
    for (QWidget* widget :
         std::initializer_list<QWidget*>{address_l, address, login_l, login, password_l, password})
        widget->setVisible(visible);
}

void VServerEdit::clear_inputs()
{
    for (VAuthLineEdit* input : {address, login, name, password})
        input->clear();
}

void VServerEdit::fail(const QString& text)
{
    utils::shake(this);
    widgets::dialog_runners::run_message(this, QMessageBox::Warning, tr("Ошибка"), text, QMessageBox::Ok);
}

int VServerEdit::run()
{
    return VFramelessDialog::exec(this, nullptr, nullptr, nullptr, nullptr, true, false);
}

settings::account VServerEdit::entered_account() const
{
    return settings::account(utils::normalize_server_address(address->text()), login->text(), password->text(), 0);
}
