#include "settings_ui/UserSettingsWindow.h"

#include "widgets/VAuthLineEdit.h"

#include <QtCore/QRegularExpression>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QVBoxLayout>

namespace {

const QString box_title = QStringLiteral("Данные пользователя");

} // namespace

UserSettingsWindow::UserSettingsWindow(duplicate_check duplicate_fn, login_test test_fn, QWidget* parent)
    : QDialog(parent)
    , duplicate(std::move(duplicate_fn))
    , test(std::move(test_fn))
{
    build_form();
}

UserSettingsWindow::~UserSettingsWindow() = default;

void UserSettingsWindow::build_form()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("UserSettingsWindow"));
    const QSize size(window_width, window_height);
    resize(size);
    setMinimumSize(size);
    setMaximumSize(size);

    ui.main_layout = new QVBoxLayout(this);
    ui.main_layout->setObjectName(QStringLiteral("main_layout"));
    ui.main_layout->setSpacing(8);
    ui.main_layout->setContentsMargins(8, 8, 8, 8);

    ui.form_layout = new QFormLayout();
    ui.form_layout->setObjectName(QStringLiteral("form_layout"));
    ui.form_layout->setHorizontalSpacing(8);
    ui.form_layout->setVerticalSpacing(8);

    auto add_row = [this](int row, QLabel*& label, VAuthLineEdit*& field, const char* label_name,
                          const char* field_name) {
        label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(label_name));
        field = new VAuthLineEdit(this);
        field->setObjectName(QString::fromLatin1(field_name));
        label->setBuddy(field);
        ui.form_layout->setWidget(row, QFormLayout::LabelRole, label);
        ui.form_layout->setWidget(row, QFormLayout::FieldRole, field);
    };
    add_row(0, ui.server_l, ui.server, "server_l", "server");
    add_row(1, ui.login_l, ui.login, "login_l", "login");
    add_row(2, ui.pwd1_l, ui.pwd1, "pwd1_l", "pwd1");
    add_row(3, ui.pwd2_l, ui.pwd2, "pwd2_l", "pwd2");
    ui.pwd1->setEchoMode(QLineEdit::Password);
    ui.pwd2->setEchoMode(QLineEdit::Password);

    ui.show_pwd = new QCheckBox(this);
    ui.show_pwd->setObjectName(QStringLiteral("show_pwd"));
    ui.form_layout->setWidget(4, QFormLayout::FieldRole, ui.show_pwd);

    ui.main_layout->addLayout(ui.form_layout);
    ui.main_layout->addItem(new QSpacerItem(20, 41, QSizePolicy::Minimum, QSizePolicy::Expanding));

    ui.bottom_layout = new QHBoxLayout();
    ui.bottom_layout->setObjectName(QStringLiteral("bottom_layout"));
    ui.bottom_layout->setSpacing(8);
    ui.message = new QLabel(this);
    ui.message->setObjectName(QStringLiteral("message"));
    ui.message->setMinimumSize(QSize(32, 32));
    ui.message->setMaximumSize(QSize(16777215, 32));
    ui.bottom_layout->addWidget(ui.message);
    ui.bottom_layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    ui.buttons = new QDialogButtonBox(this);
    ui.buttons->setObjectName(QStringLiteral("buttons"));
    ui.buttons->setOrientation(Qt::Horizontal);
    ui.buttons->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    ui.bottom_layout->addWidget(ui.buttons);
    ui.main_layout->addLayout(ui.bottom_layout);

    // A pasted account line fills server, login and both passwords from any field.
    const QVector<QVector<QLineEdit*>> groups{{ui.server}, {ui.login}, {ui.pwd1, ui.pwd2}};
    for (VAuthLineEdit* field : {ui.server, ui.login, ui.pwd1, ui.pwd2})
        field->setFieldGroups(groups);

    setTabOrder(ui.server, ui.login);
    setTabOrder(ui.login, ui.pwd1);
    setTabOrder(ui.pwd1, ui.pwd2);
    setTabOrder(ui.pwd2, ui.show_pwd);

    retranslate_ui();

    connect(ui.buttons, &QDialogButtonBox::accepted, this, &UserSettingsWindow::accept);
    connect(ui.buttons, &QDialogButtonBox::rejected, this, &UserSettingsWindow::reject);
    QMetaObject::connectSlotsByName(this);
}

void UserSettingsWindow::retranslate_ui()
{
    ui.server_l->setText(QStringLiteral("Сервер:"));
    ui.server->setAccessibleName(QStringLiteral("Сервер"));
    ui.login_l->setText(QStringLiteral("Логин:"));
    ui.login->setAccessibleName(QStringLiteral("Логин"));
    ui.pwd1_l->setText(QStringLiteral("Пароль:"));
    ui.pwd1->setAccessibleName(QStringLiteral("Пароль"));
    ui.pwd2_l->setText(QStringLiteral("Повтор пароля:"));
    ui.pwd2->setAccessibleName(QStringLiteral("Повтор пароля"));
    ui.show_pwd->setText(QStringLiteral("Показать пароль"));
    ui.show_pwd->setAccessibleName(QStringLiteral("Показать пароль"));
    ui.message->setText(QString());
}

std::optional<settings::account> UserSettingsWindow::add_user()
{
    setWindowTitle(QStringLiteral("Добавление пользователя"));
    ui.server->setEnabled(true);
    ui.login->setEnabled(true);
    edit_mode = false;
    return run(0);
}

std::optional<settings::account> UserSettingsWindow::edit_user(const settings::account& account)
{
    setWindowTitle(QStringLiteral("Редактирование пользователя"));
    ui.server->setEnabled(false);
    ui.login->setEnabled(false);
    edit_mode = true;
    ui.login->setText(account.login);
    ui.server->setText(account.server);
    // The stored password is never shown: the user types the new one.
    ui.pwd1->clear();
    ui.pwd2->clear();
    std::optional<settings::account> result = run(account.flag);
    edit_mode = false;
    return result;
}

std::optional<settings::account> UserSettingsWindow::run(int flag)
{
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return settings::account(ui.server->text().trimmed(), ui.login->text().trimmed(), ui.pwd1->text().trimmed(),
                             flag);
}

void UserSettingsWindow::refuse(const QString& text, Qt::TextFormat format)
{
    QMessageBox box(QMessageBox::Warning, box_title, text, QMessageBox::Ok, this);
    box.setTextFormat(format);
    box.setEnabled(true);
    box.exec();
    setEnabled(true);
}

void UserSettingsWindow::accept()
{
    setEnabled(false);
    const QString server = ui.server->text().trimmed();
    const QString login = ui.login->text();
    const QString password = ui.pwd1->text();

    if (login.isEmpty())
        return refuse(QStringLiteral("Нужно указать имя пользователя"));
    if (!edit_mode && duplicate && !duplicate(server, login.trimmed()).success)
        return refuse(QStringLiteral("Такой пользователь уже существует"));
    static const QRegularExpression login_pattern(QStringLiteral("^[A-Za-z0-9_\\-]+$"));
    if (!login_pattern.match(login).hasMatch())
        return refuse(QStringLiteral("Логин содержит недопустимые символы.<br>Допускаются:<br>"
                                     "<span style='padding-left: 20px; color: #00bb77;'>A-Z a-z 0-9 - _</span><br>"
                                     "Проверьте введёное значение."));
    if (password != ui.pwd2->text())
        return refuse(QStringLiteral("Пароли не совпадают"));
    if (password.isEmpty())
        return refuse(QStringLiteral("Необходимо указать пароль"));
    static const QRegularExpression password_pattern(QStringLiteral("^[^\\s\\n]+$"));
    if (!password_pattern.match(password).hasMatch())
        return refuse(QStringLiteral("Пароль содержит недопустимые символы.<br>Не допускаются:<br>"
                                     "<span style='padding-left: 20px; color: #00bb77;'>Табуляция, пробел, "
                                     "перенос строки</span><br>Проверьте введёное значение."));
    if (!settings::account::survives_scrambling(password))
        return refuse(QStringLiteral("Пароль содержит сочетание символов, которое нельзя сохранить."));
    if (test) {
        const common::result tested = test(server, login, password);
        if (!tested.success) {
            QString text = QStringLiteral("Ошибка проверки учётной записи");
            if (!tested.message.isEmpty())
                text += QStringLiteral(":\n") + tested.message;
            // The message may come from the server: markup in it shows as it stands.
            return refuse(text, Qt::PlainText);
        }
    }
    setEnabled(true);
    QDialog::accept();
}

void UserSettingsWindow::on_show_pwd_stateChanged(int state)
{
    const QLineEdit::EchoMode mode = state == Qt::Checked ? QLineEdit::Normal : QLineEdit::Password;
    ui.pwd1->setEchoMode(mode);
    ui.pwd2->setEchoMode(mode);
}
