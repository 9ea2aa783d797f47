// What the users page's tests share: a settings manager of their own over a fresh
// folder, the page's rows and selection, its boxes answered through the runners, its
// text dialogs and account window answered through the modal helper, and its journal
// records.
#pragma once

#include "settings/account.h"
#include "settings/manager.h"
#include "settings_ui/pages/VSettingsPageUsers.h"
#include "support/dialog_scope.h"
#include "support/test_support.h"

#include <QtCore/QModelIndex>
#include <QtCore/QStringList>

#include <memory>

class QTreeView;

namespace models::settings {
class account_management;
}

namespace userspage {

// A settings manager over a folder of its own.
struct settings_folder {
    settings_folder();
    settings::manager::locations where() const;
    // A manager that reads the folder's files again.
    std::unique_ptr<settings::manager> reopen() const;

    testsupport::temp_dir folder;
    std::unique_ptr<settings::manager> manager;
};

// The boxes the page asks through the runners: "<icon> <title>|<text>"; questions are
// answered with `answer`, the others with Ok.
struct boxes {
    boxes();

    QStringList shown;
    QMessageBox::StandardButton answer = QMessageBox::Yes;

private:
    testsupport::dialog_scope scope;
};

QTreeView* list_of(const settings::pages::VSettingsPageUsers& page);
models::settings::account_management* model_of(const settings::pages::VSettingsPageUsers& page);
// The view's row of the server, or of the login under it.
QModelIndex row_of(const settings::pages::VSettingsPageUsers& page, const QString& server,
                   const QString& login = QString());
// Selects exactly these rows of the view.
void select_rows(const settings::pages::VSettingsPageUsers& page, const QList<QModelIndex>& rows);

// Presses the export button and returns the text its dialog showed (closed with
// Close); title and buttons of the dialog go to `seen` when given.
QString run_export(settings::pages::VSettingsPageUsers& page, QStringList* seen = nullptr);
// Presses the import button and accepts the text (a null text: cancels).
void run_import(settings::pages::VSettingsPageUsers& page, const QString& text);

// The account window's fields as typed before Ok.
struct typed_account {
    QString server;
    QString login;
    QString password;
};
// Presses the button ("add_btn", "modify_btn"), fills the window that opens (server
// and login only when they are enabled) and presses Ok; a box the window then shows is
// answered and the window cancelled. The boxes of the window, "<title>|<text>".
QStringList run_account_window(settings::pages::VSettingsPageUsers& page, const char* button,
                               const typed_account& fields);

// "<level> <function>: <text>" of the page's journal records after the mark; info is
// "I", warning "W", error "E".
QStringList page_journal_since(qint64 mark);

} // namespace userspage
