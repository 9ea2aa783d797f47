// The servers the client is signed in to at once: the main server of the login
// (always the first row) and the additional ones. Adds (typed in, or from a stored
// account), edits and removes them through the server editor and the registry, and
// opens a server's web administration after a form sign-in. Stores nothing itself.
#pragma once

#include <QtWidgets/QDialog>

class QListWidget;
class QMenu;
class QPushButton;
class QToolButton;
class VAccountSelectionWidget;
class VServerEdit;

namespace db {
class server;
}

class ServersDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ServersDialog(QWidget* parent = nullptr);

    // Refills the list from the registry; selects the server selected before (row
    // 0 when it is gone) or, with select_last, the last row.
    void reload(bool select_last);

    // Signs in to the server's web interface with a form POST and opens its
    // administration page in a modal browser window over the parent.
    static void open_server_setup(db::server* server, QWidget* parent);

    VServerEdit* serverEditor() const { return editor; }
    VAccountSelectionWidget* accountSelection() const { return account_selection; }
    QMenu* accountsMenu() const { return accounts_menu; }

public slots:
    void on_add_btn_clicked();
    void on_edit_btn_clicked();
    void on_delete_btn_clicked();
    void on_setup_btn_clicked();
    void on_close_btn_clicked();
    void on_list_currentRowChanged(int row);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build_form();

    QListWidget* list = nullptr;
    QToolButton* add_btn = nullptr;
    QPushButton* edit_btn = nullptr;
    QPushButton* delete_btn = nullptr;
    QPushButton* setup_btn = nullptr;
    QPushButton* close_btn = nullptr;
    VServerEdit* editor = nullptr;
    QMenu* accounts_menu = nullptr;
    VAccountSelectionWidget* account_selection = nullptr;
};
