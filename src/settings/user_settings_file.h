// Readers of the user settings file for switching and listing the stored accounts.
// An unreadable or malformed file reads as one without accounts.
#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QList>
#include <QtCore/QString>

namespace settings {

class account;
class user_settings;

// The file's "accounts" array; empty when the file is missing, empty, too large
// or not a JSON object with that array.
QJsonArray read_accounts_array(const QString& path);
// The first stored record of the account's server and login (the password does not
// count). Throws std::invalid_argument "Requested account not found" without one.
user_settings read_account_settings(const QString& path, const settings::account& account);
// An element of the accounts array belongs to the account when its "account" object
// has the same server and login (exact comparison).
bool element_of(const QJsonValue& element, const settings::account& owner);
// The cells that the views and maps of a stored record hold once read.
quint64 stored_view_cells(const QJsonValue& element);
// The stored accounts in order of first appearance, once per login and server;
// records without a login are left out.
QList<settings::account> read_stored_accounts(const QString& path);

} // namespace settings
