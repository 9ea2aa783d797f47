// Server addresses and the application-wide network proxy.
#pragma once

#include <QtCore/QString>

class QUrl;

namespace utils {

// Canonical text of a server address for comparisons: trimmed, lower case,
// without trailing "/" and without a leading "http://" ("https://" stays).
QString normalize_server_address(const QString& address);

// Sets the application proxy from "http://host:port" or "socks5://host:port".
// Another scheme, or no host or port, only logs a warning. User name and
// password in the address are neither used nor logged.
void set_proxy(const QUrl& url);

} // namespace utils
