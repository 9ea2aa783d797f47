// Server addresses, the application-wide network proxy, and the request header that
// keeps replies unpacked.
#pragma once

#include <QtCore/QString>

class QNetworkRequest;
class QUrl;

namespace utils {

// Canonical text of a server address: trimmed, lower case, without trailing "/";
// a leading "http://" or "https://" stays.
QString normalize_server_address(const QString& address);

// Sets the application proxy from "http://host:port" or "socks5://host:port".
// Another scheme, or no host or port, only logs a warning. User name and
// password in the address are neither used nor logged.
void set_proxy(const QUrl& url);

// The "Accept-Encoding" that asks a server for its reply as it is, unpacked.
extern const char* const unpacked_encoding;
// Asks for the reply unpacked: the network layer then unpacks nothing itself (it
// would do so unbounded, ahead of any size bound of the reader), and a reply packed
// all the same reaches the reader as the bytes that came.
void ask_unpacked(QNetworkRequest& request);

} // namespace utils
