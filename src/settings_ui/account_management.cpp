#include "settings_ui/account_management.h"

#include "core/utils/widgets.h"
#include "settings/manager.h"
#include "widgets/icons.h"

#include <QtCore/QDebug>
#include <QtCore/QHash>
#include <QtGui/QPixmap>

namespace models::settings {

namespace {

// The resource made a white 24 x 24 icon, tinted white once more; the first pixmap
// serves the normal mode, the second the selected one.
QIcon white_icon(const QString& resource)
{
    const QSize size(account_management::icon_side, account_management::icon_side);
    const QIcon once = utils::tint_icon(QIcon(resource), Qt::white, size);
    const QIcon twice = utils::tint_icon(once, Qt::white, size);
    QIcon icon;
    icon.addPixmap(once.pixmap(size, QIcon::Normal, QIcon::Off), QIcon::Normal, QIcon::Off);
    icon.addPixmap(twice.pixmap(size, QIcon::Normal, QIcon::Off), QIcon::Selected, QIcon::Off);
    return icon;
}

const QVector<int> current_roles{Qt::BackgroundRole, Qt::ForegroundRole};

// Appends the account's row, with its scrambled password, to the server's children.
void append_account(account_management::server_record* server, const ::settings::account& account)
{
    auto* record = new account_management::account_record;
    record->parent = server;
    record->login = account.login;
    record->password = account.password_data();
    server->children.append(record);
}

} // namespace

account_management::server_record::~server_record()
{
    qDeleteAll(children);
}

account_management::account_management(QObject* parent, ::settings::manager* settings)
    : QAbstractItemModel(parent)
    , stored(settings ? settings : ::settings::manager::instance())
{
    qRegisterMetaType<record_type>();
    widgets::init_icons();
    account_icon = white_icon(QStringLiteral(":svg/person.svg"));
    server_icon = white_icon(QStringLiteral(":svg/host.svg"));
}

account_management::~account_management()
{
    qDeleteAll(servers);
}

void account_management::clear()
{
    qDeleteAll(servers);
    servers.clear();
}

bool account_management::reload()
{
    const QList<::settings::account> accounts = stored->stored_accounts(QString());
    beginResetModel();
    clear();
    QHash<QString, server_record*> by_name;
    for (const ::settings::account& a : accounts) {
        server_record*& server = by_name[a.server];
        if (!server) {
            server = new server_record;
            server->name = a.server;
            servers.append(server);
        }
        append_account(server, a);
    }
    endResetModel();
    return true;
}

account_management::server_record* account_management::find_server(const QString& server) const
{
    for (server_record* record : servers) {
        if (record->name.compare(server, Qt::CaseInsensitive) == 0)
            return record;
    }
    return nullptr;
}

account_management::account_record* account_management::find_login(const server_record* server,
                                                                    const QString& login)
{
    if (!server)
        return nullptr;
    for (record_item* child : server->children) {
        auto* record = static_cast<account_record*>(child);
        if (record->login.compare(login, Qt::CaseInsensitive) == 0)
            return record;
    }
    return nullptr;
}

bool account_management::add_account(const ::settings::account& account)
{
    server_record* server = find_server(account.server);
    if (!server) {
        const int row = servers.size();
        beginInsertRows(QModelIndex(), row, row);
        server = new server_record;
        server->name = account.server;
        servers.append(server);
        endInsertRows();
    }
    if (find_login(server, account.login))
        return false;
    const int row = server->children.size();
    beginInsertRows(server_index(server), row, row);
    append_account(server, account);
    endInsertRows();
    return true;
}

bool account_management::remove_account(const ::settings::account& account)
{
    server_record* server = find_server(account.server);
    account_record* record = find_login(server, account.login);
    if (!record)
        return false;
    const QModelIndex parent_index = server_index(server);
    const int row = server->children.indexOf(record);
    beginRemoveRows(parent_index, row, row);
    server->children.removeAt(row);
    delete record;
    endRemoveRows();
    if (server->children.isEmpty()) {
        const int server_row = servers.indexOf(server);
        beginRemoveRows(QModelIndex(), server_row, server_row);
        servers.removeAt(server_row);
        delete server;
        endRemoveRows();
    }
    return true;
}

bool account_management::contains(const ::settings::account& account) const
{
    return find_login(find_server(account.server), account.login) != nullptr;
}

QModelIndex account_management::account_index(const ::settings::account& account) const
{
    const server_record* server = find_server(account.server);
    if (!server) {
        qWarning() << "account_index" << "No server";
        return {};
    }
    const account_record* record = find_login(server, account.login);
    if (!record) {
        qWarning() << "account_index" << "Account not found";
        return {};
    }
    return index_of(record);
}

::settings::account account_management::account_at(const QModelIndex& index) const
{
    const record_item* item = item_of(index);
    if (!item || item->type() != record_type::account)
        return {};
    const auto* record = static_cast<const account_record*>(item);
    return ::settings::account(record->parent->name, record->login, record->password, 0);
}

QList<::settings::account> account_management::server_accounts(const QModelIndex& index) const
{
    const record_item* item = item_of(index);
    if (!item || item->type() != record_type::server)
        return {};
    QList<::settings::account> accounts;
    const auto* server = static_cast<const server_record*>(item);
    for (const record_item* child : server->children) {
        const auto* record = static_cast<const account_record*>(child);
        accounts.append(::settings::account(server->name, record->login, record->password, 0));
    }
    return accounts;
}

void account_management::set_current_account(const ::settings::account& account)
{
    if (current.isValid()) {
        const QModelIndex old = current;
        current = QPersistentModelIndex();
        emit dataChanged(old, old, current_roles);
        const QModelIndex old_parent = old.parent();
        emit dataChanged(old_parent, old_parent, current_roles);
    }
    const QModelIndex found = account_index(account);
    if (!found.isValid()) {
        qWarning() << "set_current_account" << "No index";
        return;
    }
    current = found;
    emit dataChanged(found, found, current_roles);
    const QModelIndex found_parent = found.parent();
    emit dataChanged(found_parent, found_parent, current_roles);
}

account_management::record_item* account_management::item_of(const QModelIndex& index)
{
    return index.isValid() ? static_cast<record_item*>(index.internalPointer()) : nullptr;
}

QModelIndex account_management::server_index(const server_record* server) const
{
    const int row = servers.indexOf(const_cast<server_record*>(server));
    return row < 0 ? QModelIndex() : createIndex(row, 0, const_cast<server_record*>(server));
}

QModelIndex account_management::index_of(const account_record* account) const
{
    const int row = account->parent->children.indexOf(const_cast<account_record*>(account));
    return row < 0 ? QModelIndex() : createIndex(row, 0, const_cast<account_record*>(account));
}

QModelIndex account_management::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return {};
    if (!parent.isValid())
        return createIndex(row, column, servers.at(row));
    const record_item* item = item_of(parent);
    if (item->type() != record_type::server)
        return {};
    return createIndex(row, column, static_cast<const server_record*>(item)->children.at(row));
}

QModelIndex account_management::parent(const QModelIndex& child) const
{
    const record_item* item = item_of(child);
    if (!item || item->type() != record_type::account)
        return {};
    return server_index(static_cast<const account_record*>(item)->parent);
}

int account_management::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    const record_item* item = item_of(parent);
    if (!item)
        return servers.size();
    if (item->type() == record_type::server)
        return static_cast<const server_record*>(item)->children.size();
    return 0;
}

int account_management::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant account_management::data(const QModelIndex& index, int role) const
{
    const record_item* item = item_of(index);
    if (!item)
        return {};
    const bool is_account = item->type() == record_type::account;
    const auto* account = is_account ? static_cast<const account_record*>(item) : nullptr;
    const auto* server = is_account ? account->parent : static_cast<const server_record*>(item);
    switch (role) {
    case Qt::DisplayRole:
        return is_account ? account->login : server->name;
    case Qt::DecorationRole:
        return is_account ? account_icon : server_icon;
    case record_type_role:
        return QVariant::fromValue(item->type());
    case login_role:
        return is_account ? QVariant(account->login) : QVariant();
    case server_role:
        return server->name;
    case current_role:
        return current.isValid() && (index == current || index == current.parent());
    default:
        return {};
    }
}

bool account_management::setData(const QModelIndex& index, const QVariant& value, int role)
{
    record_item* item = item_of(index);
    if (role != Qt::EditRole || !item || item->type() != record_type::account)
        return false;
    static_cast<account_record*>(item)->password = ::settings::account::scramble(value.toString());
    emit dataChanged(index, index, {Qt::DisplayRole});
    return true;
}

} // namespace models::settings
