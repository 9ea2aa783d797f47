// The users page of the settings window: the accounts stored in the user settings
// file, grouped by server. Adding an account, a new password, removing accounts and
// the import write the file at once (the window's save does nothing here); "Войти"
// asks the main window to switch to the selected account. The export and import
// exchange accounts as text ("b64+acc://" lines, the passwords scrambled) and show
// only with extended debug.
#pragma once

#include "common/result.h"
#include "settings/account.h"
#include "settings_ui/VSettingsPage.h"

#include <QtCore/QList>

#include <atomic>
#include <functional>

class QHBoxLayout;
class VCancelableProgress;
class QLabel;
class QPushButton;
class QSortFilterProxyModel;
class QTreeView;
class QVBoxLayout;

namespace settings {
class manager;
}

namespace models::settings {
class account_management;
}

namespace settings::pages {

class VSettingsPageUsers : public settings::VSettingsPage
{
    Q_OBJECT

public:
    // The longest import text that is read, in characters: a text of accounts that
    // the user file could hold is far shorter (each account takes some kilobytes of
    // settings there), and a larger paste is refused before anything is parsed.
    static constexpr int max_import_text = 4 * 1024 * 1024;
    // The box after an import lists this many accounts at most; beyond them it gives
    // the count, and the journal has every name.
    static constexpr int import_names_shown = 10;

    // Edits the accounts of accounts_store (null: the program's manager).
    explicit VSettingsPageUsers(QWidget* parent = nullptr, ::settings::manager* accounts_store = nullptr);

    // Reads the stored accounts again and selects the current one; the settings copy
    // is not used.
    void load(const settings::user_settings& settings) override;
    void save(settings::user_settings& settings) override;

    // Selects, expands to and scrolls to the account's row; nothing when it is not
    // listed.
    void select_account(const QString& server, const QString& login);
    // The accounts behind the selected rows (a server row gives all of its own), each
    // once. Without allow_current the current account stops the gathering: the result
    // is then empty with empty_on_current, else what came before it.
    QList<::settings::account> selected_accounts(bool allow_current, bool empty_on_current);
    // The servers and their logins as the HTML of the confirmation boxes.
    static QString accounts_summary_html(const QList<::settings::account>& accounts);
    // Success when the page lists no account of that login on that server.
    common::result is_new_account(const QString& server, const QString& login) const;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void s_list_selection_changed();
    void on_add_btn_clicked();
    void on_login_btn_clicked();
    void on_modify_btn_clicked();
    void on_remove_btn_clicked();
    void on_export_btn_clicked();
    void on_import_btn_clicked();

private:
    void setup_ui();
    void retranslate_ui();
    // Logs and tells (in a box over parent) that an import text of that many
    // characters is past max_import_text, or one not received from the clipboard
    // (paste_guard::not_received) too large to be handed over.
    void refuse_import_text(QWidget* parent, qint64 characters);
    // The source index of the first selected row (invalid when none is selected).
    QModelIndex first_selected() const;
    bool is_current(const ::settings::account& account, const ::settings::account& current) const;
    // Runs the work on a thread of its own while the page shows its progress and the
    // GUI thread goes on; returns when the work has ended. The work reads the cancel
    // flag (set by the progress's Cancel) and counts its steps into done.
    void run_import_step(const QString& format, int total, const std::function<void()>& work);
    // Parses the import text (away from the GUI thread); empty when cancelled.
    QList<::settings::account> parse_import(const QString& text);

    ::settings::manager* stored;
    models::settings::account_management* model;
    QSortFilterProxyModel* proxy;
    bool selection_connected = false;
    // The import's progress, shown while it parses and prepares the accounts.
    VCancelableProgress* import_progress = nullptr;
    std::atomic<int> import_done{0};
    std::atomic<bool> import_cancelled{false};

    struct form {
        QVBoxLayout* main;
        QHBoxLayout* list_layout;
        QTreeView* list;
        QVBoxLayout* control_layout;
        QPushButton* add_btn;
        QPushButton* login_btn;
        QPushButton* modify_btn;
        QPushButton* remove_btn;
        QPushButton* import_btn;
        QPushButton* export_btn;
        QLabel* warning_label;
    } ui{};
};

// The login test of the account window: signs in to the server with a time limit of
// 2000 ms; the message is the test's error text.
common::result test_account_login(const QString& server, const QString& login, const QString& password);

} // namespace settings::pages
