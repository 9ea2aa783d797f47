// The sign-in window: server, login and password, signed in through the server
// registry; the account that signs in becomes the settings manager's current one.
#pragma once

#include "app/mixins/dialog_op_waiting.h"
#include "app/mixins/logging/writer.h"

#include <QtWidgets/QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace settings {
class account;
}

class LoginDialog : public QDialog, public mixins::dialog_op_waiting, public mixins::logging::writer
{
    Q_OBJECT

public:
    explicit LoginDialog(QWidget* parent = nullptr);
    ~LoginDialog() override;

    // Fills the fields from the current account, then from connection
    // ("user:password@host") when it is not empty, and runs the dialog modally. True
    // when an account signed in. When first shown it presses login by itself (on the
    // next event-loop turn) when force_login is set and all three fields are filled,
    // or when force_login or the user's automatic sign-in is on, the current account
    // is complete and "--no-autologin" is not among the process arguments.
    bool exec_login(bool force_login, const QString& connection);
    // Fills the fields with the account and presses login on the next event-loop
    // turn (after the sign-in in progress, if any, when that one fails).
    void autologin(const settings::account& account);

    // mixins::dialog_op_waiting
    void warn_busy() override;
    void disable_controls() override;
    void enable_controls() override;

public slots:
    // Refused while signing in.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void on_login_button_clicked();
    void create_updater();
    void fill(const settings::account& account);
    void show_error(const QString& text);
    void set_controls_enabled(bool enabled);
    // Makes the account that signed in current (stored first when it is new).
    void keep_account(const settings::account& account);

    QLineEdit* server_edit;
    QLineEdit* login_edit;
    QLineEdit* password_edit;
    QCheckBox* remember_check;
    QPushButton* login_button;
    QLabel* error_label;
    bool first_show = true;
    bool press_on_show = false;
    // A press that came while signing in, made when that sign-in fails.
    bool press_again = false;
};
