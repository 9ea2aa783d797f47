#include "core/utils/network.h"

#include "core/utils/core_log.h"

#include <QtCore/QUrl>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QNetworkRequest>

namespace utils {

QString normalize_server_address(const QString& address)
{
    QString text = address.trimmed().toLower();
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    // "http://" stays, as "https://" does: it is the user's choice of an unencrypted
    // connection, which a bare address never becomes by itself.
    return text;
}

namespace {

// The address as logged: never with its user name and password. A text given
// without "//" (such as "user:password@host:port") has no user part to remove:
// the parser takes the user name for the scheme and the rest for the path.
QString shown_address(const QUrl& url)
{
    const QString text = url.toString(QUrl::RemoveUserInfo);
    return text.contains(QLatin1Char('@')) ? QStringLiteral("hidden") : text;
}

} // namespace

void set_proxy(const QUrl& url)
{
    const QString function = QStringLiteral("set_proxy");
    const QString shown = shown_address(url);
    const QString scheme = url.scheme();
    const QString host = url.host(QUrl::FullyDecoded);
    const int port = url.port();

    QNetworkProxy::ProxyType type = QNetworkProxy::NoProxy;
    const QString kind = scheme.toLower();
    if (kind == QStringLiteral("http")) {
        type = QNetworkProxy::HttpProxy;
    } else if (kind == QStringLiteral("socks5")) {
        type = QNetworkProxy::Socks5Proxy;
    } else {
        core_log(logs::message_level::warning, function,
                 QStringLiteral("Unsupported proxy scheme \"%1\" (\"%2\")")
                     .arg(shown == QStringLiteral("hidden") ? shown : scheme, shown));
        return;
    }
    if (host.isEmpty() || port <= 0) {
        core_log(logs::message_level::warning, function,
                 QStringLiteral("Proxy host or port is not set (\"%1\")").arg(shown));
        return;
    }

    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(type, host, static_cast<quint16>(port), QString(), QString()));
    core_log(logs::message_level::info, function,
             QStringLiteral("Proxy server set to %1 port %2 (%3): %4").arg(host).arg(port).arg(scheme, shown));
}

const char* const unpacked_encoding = "identity";

void ask_unpacked(QNetworkRequest& request)
{
    request.setRawHeader(QByteArrayLiteral("Accept-Encoding"), QByteArray(unpacked_encoding));
}

} // namespace utils
