// The stored accounts of the user settings file: listing, adding, removing and
// changing passwords, straight on the file.
#include "settings/manager.h"
#include "settings/user_settings.h"

#include "settings/user_settings_file.h"

#include <QtCore/QSet>

#include <algorithm>

namespace settings {

namespace {

const QString account_key = QStringLiteral("account");

settings::account element_account(const QJsonValue& element)
{
    return settings::account(element.toObject().value(account_key).toObject());
}

} // namespace

QList<settings::account> manager::stored_accounts(const QString& server) const
{
    QList<settings::account> result = read_stored_accounts(user_file);
    if (!server.isEmpty()) {
        result.erase(std::remove_if(result.begin(), result.end(),
                                    [&](const settings::account& a) { return a.server != server; }),
                     result.end());
    }
    return result;
}

QStringList manager::stored_servers() const
{
    QStringList servers;
    for (const settings::account& a : read_stored_accounts(user_file)) {
        if (!servers.contains(a.server))
            servers << a.server;
    }
    return servers;
}

bool manager::add_account(const settings::account& added)
{
    return add_accounts({added});
}

bool manager::add_accounts(const QList<settings::account>& added)
{
    QSet<QString> forms;
    for (const settings::account& a : added) {
        if (forms.contains(a.to_string()))
            return false;
        forms.insert(a.to_string());
    }
    return edit_accounts([&](QJsonArray& accounts) {
        for (const QJsonValue& element : accounts) {
            if (element.isObject() && forms.contains(element_account(element).to_string()))
                return false;
        }
        for (const settings::account& a : added) {
            settings::user_settings element;
            element.account = a;
            accounts.append(element.write());
        }
        return true;
    });
}

bool manager::remove_account(const settings::account& removed)
{
    return edit_accounts([&](QJsonArray& accounts) {
        for (int i = 0; i < accounts.size(); ++i) {
            if (accounts.at(i).isObject() && settings::account::same_login(element_account(accounts.at(i)), removed)) {
                accounts.removeAt(i);
                return true;
            }
        }
        return false;
    });
}

bool manager::modify_account(const settings::account& changed)
{
    return edit_accounts([&](QJsonArray& accounts) {
        for (int i = 0; i < accounts.size(); ++i) {
            if (!accounts.at(i).isObject())
                continue;
            settings::account stored = element_account(accounts.at(i));
            // Same login on another server is another account.
            if (stored.server != changed.server || stored.login.compare(changed.login, Qt::CaseInsensitive) != 0)
                continue;
            stored.set_password_data(changed.password_data());
            QJsonObject element = accounts.at(i).toObject();
            element.insert(account_key, stored.write());
            accounts[i] = element;
            return true;
        }
        return false;
    });
}

bool manager::edit_accounts(const accounts_edit& edit)
{
    return rewrite_user_file(QStringLiteral("edit_accounts"), edit);
}

} // namespace settings
