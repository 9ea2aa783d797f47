// The sign-in window: logo, server, login and password, the server-loading progress
// in place of the sign-in button while a server connects, and the page where a
// server's demand for a new password is met. Start-up runs it before the main
// window; the account that signs in becomes the settings manager's current one.
#pragma once

#include "api/password_change_context.h"
#include "api/request_failure.h"
#include "settings/account.h"

#include <QtCore/QPoint>
#include <QtCore/QStringListModel>
#include <QtWidgets/QDialog>

#include <memory>

class QCheckBox;
class QCompleter;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class VAuthLineEdit;
class VComboBox;
class VLogoLabel;
class VServerLoadingProgress;
class VWebBrowserDialog;

namespace api {
class client;
}

class LoginDialog : public QDialog
{
    Q_OBJECT

public:
    explicit LoginDialog(QWidget* parent = nullptr);
    ~LoginDialog() override;

    // The scheme line's texts: the password goes encrypted (https) or in clear (http).
    static QString scheme_text(const QString& scheme);

    // Fills the login page from the settings (then from connection,
    // "user:password@host", when it is not empty) and runs the dialog modally. True
    // when an account signed in.
    bool exec_login(bool force_login, const QString& connection);
    // Fills the fields with the account and presses the sign-in button on the next
    // event-loop turn (after the sign-in in progress, when that one fails).
    void autologin(const settings::account& account);
    // Runs a fresh dialog on its password page for a change the server demanded;
    // true, with the new password, when it was changed.
    static bool run_password_change(const api::password_change_context& context, QString& new_password,
                                    QWidget* parent);

public slots:
    // Closes the window; a sign-in in progress is abandoned first: its requests end at
    // once and nothing more is asked of the server ("Закрыть", Escape).
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    void on_login_btn_clicked();
    void on_change_btn_clicked();
    void on_change_exit_btn_clicked();
    void on_change_show_password_toggled(bool checked);
    void on_login_activated(int index);
    void on_logo_logo_changed();
    void on_password_reset_btn_clicked();
    void on_server_currentTextChanged(const QString& text);
    void on_sync_btn_clicked();

private:
    void build_form();
    void show_error(const QString& title, const QString& text);
    // Shows the scheme ("https" or "http") the sign-in running uses.
    void show_scheme(const QString& scheme);
    void set_login_controls_disabled(bool disabled);
    void set_change_controls_disabled(bool disabled);
    void fill_logins(const QString& server);
    void parse_connection(const QString& value);
    void adjust_size();
    void show_password_page();
    void show_login_page();
    void show_change_error(const QString& text);
    api::client* resolve_password_change_client();
    void open_web_page(const QString& title, const QString& address);
    // automatic: no user at the window (autologin, force-login, the launcher's
    // account); then a server without TLS is never asked about.
    void sign_in(bool automatic);
    bool add_main_server(const QString& address, const settings::account& account, const QString& password,
                         QString& error);
    // The question before http for a server typed or saved without a scheme whose
    // TLS came to nothing: true when the user agreed ("Нет" is the default).
    bool agree_to_plain_http(const QString& server, const api::request_failure& failure);
    // The account as saved: a server without a scheme gains the one it signed in over.
    settings::account with_signed_scheme(const settings::account& account) const;

    VWebBrowserDialog* web_dialog = nullptr;
    bool force_login = false;
    float shown_height = 0;
    float height_correction = 0;
    QCompleter* logins_completer = nullptr;
    QCompleter* servers_completer = nullptr;
    VAuthLineEdit* login_edit = nullptr;
    VAuthLineEdit* server_edit = nullptr;
    QLabel* update_icon = nullptr;
    QString new_password;
    api::password_change_context change_context;
    std::unique_ptr<api::client> own_client;
    bool password_change_only = false;
    QStringList servers;
    QStringListModel servers_model;
    QStringListModel logins_model;
    bool dragging = false;
    QPoint drag_origin;
    QList<settings::account> server_accounts;

    // A sign-in is running; a press meanwhile is kept for when it fails.
    bool signing_in = false;
    // The next press without a sender is an automatic sign-in.
    bool automatic_press = false;
    // The scheme the running sign-in's server took ("https", "http"; empty before).
    QString signing_scheme;
    // The sign-in running was abandoned: it ends without a message and signs nobody in.
    bool sign_in_abandoned = false;
    bool in_press = false;
    bool press_again = false;
    bool updater_connected = false;

    struct form {
        QVBoxLayout* main_layout;
        VLogoLabel* logo;
        QStackedWidget* pages;
        QWidget* login_page;
        QWidget* password_page;
        VComboBox* server;
        VComboBox* login;
        VAuthLineEdit* password;
        QCheckBox* save_password;
        QPushButton* login_btn;
        VServerLoadingProgress* progress;
        QLabel* scheme;
        QPushButton* password_reset_btn;
        QPushButton* close_btn;
        QPushButton* sync_btn;
        QLabel* change_title;
        QLabel* change_server;
        QLabel* change_login;
        QLabel* change_description;
        VAuthLineEdit* change_password;
        VAuthLineEdit* change_password_repeat;
        QCheckBox* change_show_password;
        QLabel* change_error;
        QPushButton* change_btn;
        QPushButton* change_exit_btn;
    } ui{};
};
