// Accounts in text: "user:password@host" lines, "b64+acc://" export lines and
// "#" comments, as the "connection" option and the users page exchange them.
#pragma once

#include <QtCore/QList>
#include <QtCore/QStringList>

#include <functional>

namespace settings {
class account;
}

namespace utils {

// Turns lines into accounts, in line order. Each callback may be empty:
// on_invalid gets a line that gives no complete account, on_duplicate an account
// whose login (exactly) and server (letter case aside) were already collected; both
// return false to stop (the
// accounts collected so far are returned), true or empty to skip the line.
// "user:password@host" lines give flag 1 and keep the server as written; export
// lines give flag 0 and the server's host name in lower case (the port as written).
QList<settings::account> parse_accounts(const QStringList& lines,
                                        std::function<bool(const QString& line)> on_invalid = {},
                                        std::function<bool(const settings::account&)> on_duplicate = {},
                                        std::function<void(const QString& line)> on_comment = {},
                                        std::function<void(const settings::account&)> on_added = {});

// Export text: per server (ascending, case-sensitive) a "# Сервер %1:" line, then one
// "b64+acc://login:BASE64@server" line per account in ascending order of the login
// (the scrambled password in base64, never the clear text); groups are separated by
// an empty line, lines by "\n", with none after the last.
QString export_accounts(const QList<settings::account>& accounts);

} // namespace utils
