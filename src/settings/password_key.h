// The key that scrambles the saved passwords of every account, in files, IPC
// messages and account exports. Every scrambling call goes through it.
#pragma once

#include <QtCore/QByteArray>

namespace settings {

// The key in force: utils::password_key unless the application settings set another.
QByteArray account_password_key();
// Sets the key in force; an empty key restores the built-in one.
void set_account_password_key(const QByteArray& key);

} // namespace settings
