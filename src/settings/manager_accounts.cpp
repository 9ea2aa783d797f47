// The stored accounts of the user settings file: listing, adding, removing and
// changing passwords, straight on the file.
#include "settings/manager.h"
#include "settings/user_settings.h"

#include "settings/settings_file.h"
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

// Server texts name one server whatever their letter case ("Srv" and "srv") and
// scheme ("https://srv" and "srv"); the texts themselves stay as written.
bool same_server(const QString& a, const QString& b)
{
    return settings::account::bare_server(a).compare(settings::account::bare_server(b), Qt::CaseInsensitive) == 0;
}

// The login exactly, the server ignoring letter case.
bool same_account(const settings::account& a, const settings::account& b)
{
    return a.login == b.login && same_server(a.server, b.server);
}

// The key under which same_account finds an account.
QString account_form(const settings::account& a)
{
    return a.login + QLatin1Char('@') + settings::account::bare_server(a.server).toCaseFolded();
}

// modify_account's match: login and server ignoring letter case.
bool same_account_any_case(const settings::account& a, const settings::account& b)
{
    return a.login.compare(b.login, Qt::CaseInsensitive) == 0 && same_server(a.server, b.server);
}

} // namespace

QList<settings::account> manager::stored_accounts(const QString& server) const
{
    const QList<settings::account>& all = user_file_accounts();
    if (server.isEmpty())
        return all;
    QList<settings::account> result;
    const QString wanted = settings::account::bare_server(server);
    for (const settings::account& a : all) {
        if (settings::account::bare_server(a.server) == wanted)
            result.append(a);
    }
    return result;
}

QStringList manager::stored_servers() const
{
    QStringList servers;
    QSet<QString> seen;
    // One server once, as its first account writes it.
    for (const settings::account& a : user_file_accounts()) {
        const QString key = settings::account::bare_server(a.server);
        if (!seen.contains(key)) {
            seen.insert(key);
            servers << a.server;
        }
    }
    return servers;
}

bool manager::add_account(const settings::account& added)
{
    return add_accounts({added});
}

QJsonArray manager::account_elements(const QList<settings::account>& added, const std::function<bool(int)>& go_on)
{
    QJsonArray elements;
    for (const settings::account& a : added) {
        if (go_on && !go_on(elements.size()))
            break;
        settings::user_settings element;
        element.account = a;
        elements.append(element.write());
    }
    return elements;
}

qint64 manager::size_with_accounts(const QList<settings::account>& added) const
{
    // One element of default settings with empty texts, at its depth in the file.
    static const qint64 element_size = [] {
        const QJsonObject empty{{QStringLiteral("accounts"), QJsonArray()}};
        const QJsonObject one{{QStringLiteral("accounts"), QJsonArray{settings::user_settings().write()}}};
        // The comma and line break between elements.
        return settings_file_text(one).size() - settings_file_text(empty).size() + 2;
    }();
    const file_stamp present = stamp_of(user_file);
    qint64 total = present.exists ? present.size : settings_file_text(user_top(QJsonArray())).size();
    for (const settings::account& a : added) {
        // "\u00XX" at most for a byte of the scrambled password, as many bytes as UTF-8
        // takes for the texts (escapes there are rare and short).
        total += element_size + a.login.toUtf8().size() + a.server.toUtf8().size() + 6 * a.password_data().size();
    }
    return total;
}

bool manager::add_accounts(const QList<settings::account>& added)
{
    return add_accounts(added, account_elements(added));
}

bool manager::add_accounts(const QList<settings::account>& added, const QJsonArray& elements)
{
    if (elements.size() != added.size())
        return false;
    QSet<QString> forms;
    for (const settings::account& a : added) {
        if (forms.contains(account_form(a)))
            return false;
        forms.insert(account_form(a));
    }
    return edit_accounts([&](QJsonArray& accounts) {
        for (const QJsonValue& element : accounts) {
            if (element.isObject() && forms.contains(account_form(element_account(element))))
                return false;
        }
        for (const QJsonValue& element : elements)
            accounts.append(element);
        return true;
    });
}

bool manager::remove_account(const settings::account& removed)
{
    return edit_accounts([&](QJsonArray& accounts) {
        for (int i = 0; i < accounts.size(); ++i) {
            if (accounts.at(i).isObject() && same_account(element_account(accounts.at(i)), removed)) {
                accounts.removeAt(i);
                return true;
            }
        }
        return false;
    });
}

bool manager::modify_account(const settings::account& changed)
{
    // Every write of the user file puts the current account in memory back into its
    // element: it takes the new password too, or the next write would undo the change.
    // It changes quietly, as the file does.
    const bool current = same_account_any_case(account, changed);
    const settings::account previous = account;
    const QByteArray previous_user = user->account.password_data();
    if (current) {
        account.set_password_data(changed.password_data());
        user->account.set_password_data(changed.password_data());
    }
    const bool written = edit_accounts([&](QJsonArray& accounts) {
        for (int i = 0; i < accounts.size(); ++i) {
            if (!accounts.at(i).isObject())
                continue;
            settings::account stored = element_account(accounts.at(i));
            // Same login on another server is another account.
            if (!same_account_any_case(stored, changed))
                continue;
            stored.set_password_data(changed.password_data());
            QJsonObject element = accounts.at(i).toObject();
            element.insert(account_key, stored.write());
            accounts[i] = element;
            return true;
        }
        return false;
    });
    if (!written && current) {
        account = previous;
        user->account.set_password_data(previous_user);
    }
    return written;
}

bool manager::edit_accounts(const accounts_edit& edit)
{
    return rewrite_user_file(QStringLiteral("edit_accounts"), edit);
}

} // namespace settings
