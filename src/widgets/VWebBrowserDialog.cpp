#include "widgets/VWebBrowserDialog.h"

#include "api/client.h"
#include "core/logs/journal.h"
#include "core/logs/record.h"
#include "db/server.h"
#include "db/servers.h"

#include <QtCore/QDateTime>
#include <QtCore/QUrlQuery>

#include <QtWebEngineCore/QWebEngineHttpRequest>
#include <QtWebEngineWidgets/QWebEnginePage>
#include <QtWebEngineWidgets/QWebEngineProfile>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// The sign-in form: "User[Login]", "User[Password]" and "returnUrl", each
// percent-encoded (UTF-8).
QString login_form(const QString& login, const QString& password, const QUrl& relative_url)
{
    const auto encoded = [](const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    return QStringList{QStringLiteral("User[Login]=") + encoded(login),
                       QStringLiteral("User[Password]=") + encoded(password),
                       QStringLiteral("returnUrl=") + encoded(relative_url.toString())}
        .join(QLatin1Char('&'));
}

} // namespace

VWebBrowserDialog::VWebBrowserDialog(QWidget* parent)
    : QDialog(parent)
    , profile(new QWebEngineProfile(this))
    , web_view(new QWebEngineView(this))
{
    setObjectName(QStringLiteral("VWebBrowserDialog"));
    web_view->setObjectName(QStringLiteral("view"));
    web_view->setPage(new QWebEnginePage(profile, web_view));
    web_view->setContextMenuPolicy(Qt::NoContextMenu);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(web_view, 1);
    layout->addWidget(buttons);
}

VWebBrowserDialog::~VWebBrowserDialog()
{
    // The page must go before its profile.
    delete web_view;
}

int VWebBrowserDialog::openPage(const QString& title, const QUrl& url, bool post, const QString& form_data)
{
    setWindowTitle(title);
    if (post) {
        QWebEngineHttpRequest request(url, QWebEngineHttpRequest::Post);
        request.setHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-www-form-urlencoded"));
        request.setPostData(form_data.toUtf8());
        web_view->load(request);
    } else {
        web_view->load(url);
    }
    setModal(true);
    showMaximized();
    return exec();
}

int VWebBrowserDialog::openServerPage(const QString& title, const QString& server_ident, const QUrl& relative_url,
                                      const QString& login, const QString& password)
{
    setWindowTitle(title);
    return open_server_url(server_ident, relative_url, login, password);
}

int VWebBrowserDialog::open_server_url(const QString& server_ident, const QUrl& relative_url, const QString& login,
                                       const QString& password)
{
    const QString function = QStringLiteral("open_server_url");
    logs::journal* journal = logs::journal::instance();
    if (!relative_url.isRelative()) {
        journal->warning(logs::category::core, QString(), function,
                         QStringLiteral("URL \"%1\" must be relative, not opening").arg(relative_url.toString()),
                         logs::flag::merge);
        return 0;
    }
    const db::server* server = db::servers::instance()->find(server_ident);
    const api::client* client = server ? server->api() : nullptr;
    if (!client) {
        journal->warning(logs::category::core, QString(), function,
                         QStringLiteral("Server \"%1\" is not registered, not opening").arg(server_ident),
                         logs::flag::merge);
        return 0;
    }
    QUrl address = QUrl::fromUserInput(client->getServerAddress(true) + QStringLiteral("/login"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("t"), QString::number(QDateTime::currentSecsSinceEpoch()));
    address.setQuery(query);
    const QString form = login_form(login.isEmpty() ? client->getLogin() : login,
                                    password.isEmpty() ? client->getPassword() : password, relative_url);
    journal->debug(logs::category::core, QString(), function,
                   QStringLiteral("Navigating server-based URL \"%1\" with data \"%2\"")
                       .arg(address.toString(), QStringLiteral("User[Password]=hidden")),
                   logs::flag::merge);
    return openPage(windowTitle(), address, true, form);
}
