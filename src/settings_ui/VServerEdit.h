// The editor of one entry of the servers dialog: name, address, login and password.
// It stores nothing itself: an added server is registered through db::servers, which
// signs in and saves; an edited one is renamed there or, when its account changed,
// signed in again in place under its ident. Before it closes it proves the account
// by signing in, refuses a server already signed in with that login and meets a
// server's demand for a new password.
#pragma once

#include "api/password_change_context.h"
#include "core/mixins/dialog_op_waiting.h"
#include "settings/account.h"

#include <QtWidgets/QDialog>

class QDialogButtonBox;
class QLabel;
class VAuthLineEdit;
class VServerLoadingProgress;

class VServerEdit : public QDialog, public mixins::dialog_op_waiting
{
    Q_OBJECT

public:
    explicit VServerEdit(QWidget* parent = nullptr);

    // Runs the editor to add a server; the inputs take the preset only when it is
    // complete. True when the server was registered.
    bool add(const settings::account& preset);
    // Runs the editor on the registered server ident; with account_editable false
    // only the name shows. True when the change was carried out.
    bool edit(const QString& ident, const QString& name, const settings::account& account, bool account_editable);

public slots:
    // Closes only when the current mode's check succeeds.
    void accept() override;

public:
    void warn_busy() override;
    void disable_controls() override;
    void enable_controls() override;

    void set_inputs_disabled(bool disabled);
    void set_account_rows_visible(bool visible);

private:
    bool try_add();
    bool check_changed_credentials();
    bool handle_password_change();
    void capture_password_change(const api::password_change_context& context);
    void clear_inputs();
    void fail(const QString& text);
    int run();
    settings::account entered_account() const;

    settings::account edited_account;
    bool edit_mode = false;
    api::password_change_context pending_password_change;

    QLabel* name_l;
    QLabel* address_l;
    QLabel* login_l;
    QLabel* password_l;
    VAuthLineEdit* name;
    VAuthLineEdit* address;
    VAuthLineEdit* login;
    VAuthLineEdit* password;
    VServerLoadingProgress* progress;
    QDialogButtonBox* buttons;
};
