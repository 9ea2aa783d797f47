#include "widgets/web_view.h"

#include "api/client.h"
#include "core/logs/journal.h"
#include "core/logs/record.h"
#include "db/server.h"
#include "db/servers.h"

#include <QtCore/QUrl>
#include <QtGui/QGuiApplication>
#include <QtNetwork/QNetworkCookie>
#include <QtWebEngineCore/QWebEngineCookieStore>
#include <QtWebEngineCore/QWebEngineHttpRequest>
#include <QtWebEngineWidgets/QWebEnginePage>
#include <QtWebEngineWidgets/QWebEngineProfile>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QVBoxLayout>

namespace {

const QString source = QStringLiteral("web_view");
const QString function = QStringLiteral("open_url");

// The web engine aborts the process without a real display; no page is loaded there.
bool has_display()
{
    return QGuiApplication::platformName() != QLatin1String("offscreen");
}

bool same_origin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
           && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(-1) == b.port(-1);
}

} // namespace

web_view::web_view(QWidget* parent)
    : QWidget(parent)
    , m_view(new QWebEngineView(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    layout->addWidget(m_view);
    setStyleSheet(QStringLiteral("web_view {background-color: #1d1f21;}"));
    setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // Showing the view starts the engine; without a display it stays hidden.
    if (!has_display())
        m_view->hide();
}

void web_view::open_url(const QString& server_name, const QString& path, const QString& post_data)
{
    auto* journal = logs::journal::instance();
    journal->info(logs::category::unspecified, source, function,
                  QStringLiteral("Opening URL: %1?%2").arg(path, post_data), 0);
    db::server* server = db::servers::instance()->find(server_name);
    if (!server || !server->api()) {
        journal->warning(logs::category::unspecified, source, function,
                         QStringLiteral("Server \"%1\" is unavailable").arg(server_name), 0);
        return;
    }
    const QUrl base(server->api()->getServerAddress(true));
    const QUrl full = base.resolved(QUrl(path));
    journal->debug(logs::category::unspecified, source, function,
                   QStringLiteral("Full URL: \"%1\"").arg(full.toString()), 0);
    // The session cookie goes to the server's own address only.
    if (!full.isValid() || !same_origin(full, base)) {
        journal->warning(logs::category::unspecified, source, function,
                         QStringLiteral("Not opening \"%1\": not an address of server \"%2\"")
                             .arg(full.toString(), base.toString()),
                         0);
        return;
    }
    if (!has_display()) {
        journal->warning(logs::category::unspecified, source, function,
                         QStringLiteral("No display for web pages, %1 not loaded").arg(full.toString()), 0);
        return;
    }
    QWebEngineHttpRequest request{full, QWebEngineHttpRequest::Post};
    request.setHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setPostData(post_data.toLocal8Bit());
    QNetworkCookie cookie(QByteArray(session_cookie), server->api()->getSessionID().toUtf8());
    cookie.setDomain(full.host());
    cookie.setPath(QStringLiteral("/"));
    m_view->page()->profile()->cookieStore()->setCookie(cookie, full);
    m_view->load(request);
}
