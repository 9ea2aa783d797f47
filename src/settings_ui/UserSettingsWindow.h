// The small modal window in which the users page adds an account or changes an
// account's password. It checks the fields in a fixed order and proves them with the
// login test the page hands in before it closes; it stores nothing itself.
#pragma once

#include "common/result.h"
#include "settings/account.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QDialogButtonBox;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class VAuthLineEdit;

class UserSettingsWindow : public QDialog
{
    Q_OBJECT

public:
    // success false: the account is stored already.
    using duplicate_check = std::function<common::result(const QString& server, const QString& login)>;
    // success false: the server refused or could not be reached; the message says why.
    using login_test =
        std::function<common::result(const QString& server, const QString& login, const QString& password)>;

    static constexpr int window_width = 480;
    static constexpr int window_height = 300;

    // Either check may be empty.
    UserSettingsWindow(duplicate_check duplicate, login_test test, QWidget* parent = nullptr);
    ~UserSettingsWindow() override;

    // Runs the window for a new account: server, login and password trimmed, flag 0.
    std::optional<settings::account> add_user();
    // Runs the window to change the account's password: server and login fixed, the
    // duplicate check off, both password fields empty (the stored password is never
    // shown); the account keeps its flag.
    std::optional<settings::account> edit_user(const settings::account& account);

public slots:
    // Runs the checks with the window disabled; the first that fails shows its box
    // and leaves the window open.
    void accept() override;

private slots:
    void on_show_pwd_stateChanged(int state);

private:
    void build_form();
    void retranslate_ui();
    std::optional<settings::account> run(int flag);
    // The box of a refused field; the window is enabled again afterwards.
    void refuse(const QString& text, Qt::TextFormat format = Qt::AutoText);

    duplicate_check duplicate;
    login_test test;
    bool edit_mode = false;

    struct form {
        QVBoxLayout* main_layout;
        QFormLayout* form_layout;
        QLabel* server_l;
        VAuthLineEdit* server;
        QLabel* login_l;
        VAuthLineEdit* login;
        QLabel* pwd1_l;
        VAuthLineEdit* pwd1;
        QLabel* pwd2_l;
        VAuthLineEdit* pwd2;
        QCheckBox* show_pwd;
        QHBoxLayout* bottom_layout;
        QLabel* message;
        QDialogButtonBox* buttons;
    } ui{};
};
