// The accounts stored in the user settings file as a two-level tree: one row per
// server, its accounts beneath. It mirrors each change the users page has already
// written to the file, so a single edit never rebuilds the list. GUI thread only.
#pragma once

#include "settings/account.h"

#include <QtCore/QAbstractItemModel>
#include <QtCore/QList>
#include <QtCore/QPersistentModelIndex>
#include <QtGui/QIcon>

namespace settings {
class manager;
}

namespace models::settings {

class account_management : public QAbstractItemModel
{
    Q_OBJECT

public:
    // Registered with the meta-type system (by its full name) when a model is made.
    enum class record_type : int { account = 0, server = 1 };
    Q_ENUM(record_type)

    enum roles {
        record_type_role = Qt::UserRole + 1,
        login_role = Qt::UserRole + 2,
        // The name of the server row (of the account's server row on an account row).
        server_role = Qt::UserRole + 3,
        // The current account's row and its server's row.
        current_role = Qt::UserRole + 4,
    };

    static constexpr int icon_side = 24;

    // The tree's nodes; the model owns them.
    struct record_item {
        virtual ~record_item() = default;
        virtual record_type type() const = 0;
    };

    struct server_record : record_item {
        ~server_record() override;
        record_type type() const override { return record_type::server; }

        record_item* parent = nullptr; // always null
        // account_records in display order, owned.
        QList<record_item*> children;
        // As the first of its accounts carried it.
        QString name;
    };

    struct account_record : record_item {
        record_type type() const override { return record_type::account; }

        server_record* parent = nullptr;
        QString login;
        // Scrambled as settings::account stores it; never clear text.
        QByteArray password;
    };

    // Reads the stored accounts of `settings` (null: the program's manager).
    explicit account_management(QObject* parent = nullptr, ::settings::manager* settings = nullptr);
    ~account_management() override;

    // Rebuilds the tree from the stored accounts: servers in order of their first
    // account (server texts compared exactly), accounts in stored order. Always true.
    bool reload();

    // Servers and logins below match ignoring letter case, the first match counts; the
    // password never takes part.

    // False when the login is already under the account's server.
    bool add_account(const ::settings::account& account);
    // Removes the account's row, then, when it was the last, its server's row.
    bool remove_account(const ::settings::account& account);
    bool contains(const ::settings::account& account) const;
    // Invalid when the model does not hold the account (with a Qt warning).
    QModelIndex account_index(const ::settings::account& account) const;
    // The account of an account row (flag 0); an empty account for anything else.
    ::settings::account account_at(const QModelIndex& index) const;
    // The accounts of a server row in row order; empty for anything else.
    QList<::settings::account> server_accounts(const QModelIndex& index) const;
    // Marks the account's row and its server's row (current_role); an account the
    // model does not hold clears the mark. A reset clears it too.
    void set_current_account(const ::settings::account& account);
    server_record* find_server(const QString& server) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Only Qt::EditRole on an account row: the text becomes the row's (scrambled)
    // password.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    static record_item* item_of(const QModelIndex& index);
    static account_record* find_login(const server_record* server, const QString& login);
    QModelIndex server_index(const server_record* server) const;
    QModelIndex index_of(const account_record* account) const;
    void clear();

    ::settings::manager* stored;
    QPersistentModelIndex current;
    QIcon account_icon;
    QIcon server_icon;
    QList<server_record*> servers;
};

} // namespace models::settings
