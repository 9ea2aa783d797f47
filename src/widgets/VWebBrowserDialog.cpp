#include "widgets/VWebBrowserDialog.h"

#include "api/client.h"
#include "core/logs/journal.h"
#include "core/logs/record.h"
#include "core/utils/clock.h"
#include "core/utils/desktop.h"
#include "db/server.h"
#include "db/servers.h"
#include "widgets/dialog_runners.h"
#include "widgets/web_engine.h"

#include <QtCore/QDateTime>
#include <QtCore/QDebug>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrlQuery>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>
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

void core_debug(const QString& function, const QString& text)
{
    logs::journal::instance()->debug(logs::category::core, QString(), function, text, logs::flag::merge);
}

} // namespace

VWebBrowserDialog::VWebBrowserDialog(QWidget* parent, utils::clock* clock)
    : QDialog(parent)
    , clock(utils::clock::or_system(clock))
    , web_view(nullptr)
{
    setObjectName(QStringLiteral("VWebBrowserDialog"));
    widgets::web::view_options options;
    options.tabs_in_place = true;
    web_view = widgets::web::make_view(options, this);

    auto* close_button = new QPushButton(QStringLiteral("Закрыть окно"), this);
    close_button->setObjectName(QStringLiteral("close_btn"));
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(4, 4, 4, 4);
    buttons->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons->addWidget(close_button);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (web_view) {
        QWidget* view = web_view->widget();
        view->setObjectName(QStringLiteral("view"));
        view->setContextMenuPolicy(Qt::NoContextMenu);
        web_view->set_script_clipboard(true, false);
        layout->addWidget(view, 1);
        connect(view, SIGNAL(urlChanged(QUrl)), this, SLOT(onUrlChanged(QUrl)));
        widgets::web::download_handler handler;
        handler.ask = [this](const QUrl&, const QString& suggested_path) { return ask_download_path(suggested_path); };
        handler.report = [this](const widgets::web::download_report& report) { on_download_changed(report); };
        web_view->set_download_handler(std::move(handler));
    } else {
        layout->addStretch(1);
    }
    layout->addLayout(buttons);
    connect(close_button, &QPushButton::clicked, this, &QDialog::close);
}

VWebBrowserDialog::~VWebBrowserDialog()
{
    if (web_view)
        web_view->cancel_download();
}

QWebEngineView* VWebBrowserDialog::view() const
{
    return web_view ? web_view->engine_view() : nullptr;
}

int VWebBrowserDialog::openPage(const QString& title, const QUrl& url, bool post, const QString& body)
{
    setWindowTitle(title);
    return execUrl(url, post, body);
}

int VWebBrowserDialog::openServerPage(const QString& title, const QString& server_ident, const QUrl& relative_url,
                                      const QString& login, const QString& password)
{
    setWindowTitle(title);
    return open_server_url(server_ident, relative_url, login, password);
}

int VWebBrowserDialog::execUrl(const QUrl& url, bool post, const QString& body)
{
    if (!web_view)
        return 0;
    if (post)
        web_view->post(url, body.toLocal8Bit());
    else
        web_view->load(url);
    setModal(true);
    showMaximized();
    return exec();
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
    core_debug(function, QStringLiteral("Navigating server-based URL \"%1\" with data \"%2\"")
                             .arg(address.toString(), QStringLiteral("User[Password]=hidden")));
    return execUrl(address, true, form);
}

void VWebBrowserDialog::onUrlChanged(const QUrl& url)
{
    const QString text = url.toString();
    core_debug(QStringLiteral("onUrlChanged"), QStringLiteral("Location changed, new URL: ") + text);
    // The site's pages that lead back to the client.
    for (const char* marker : {"referer=/site/activate", "referer=/site/sync", "referer=close"}) {
        if (text.contains(QLatin1String(marker))) {
            clock->single_shot(close_delay_ms, this, [this] { close(); });
            return;
        }
    }
    if (!text.contains(QLatin1String("view.html?time=")))
        return;
    static const QRegularExpression camera_pattern(QStringLiteral(R"(/account/camera/(\d+)/view\.html\?time)"));
    static const QRegularExpression time_pattern(QStringLiteral(R"(time=(\d{4}-\d{2}-\d{2}\+\d{2}:\d{2}:\d{2}))"));
    const QRegularExpressionMatch camera = camera_pattern.match(text);
    const QRegularExpressionMatch time = time_pattern.match(text);
    emit openArchive(camera.hasMatch() ? camera.captured(1).toInt() : 0,
                     time.hasMatch() ? QDateTime::fromString(time.captured(1), QStringLiteral("yyyy-MM-dd+hh:mm:ss"))
                                     : QDateTime());
}

QString VWebBrowserDialog::ask_download_path(const QString& suggested_path)
{
    return widgets::dialog_runners::run_save_path(this, QStringLiteral("Сохранить как"), suggested_path, QString());
}

void VWebBrowserDialog::on_download_changed(const widgets::web::download_report& report)
{
    switch (report.state) {
    case widgets::web::download_state::in_progress: {
        QDebug line = qDebug().noquote();
        line << "DownloadInProgress:";
        if (report.total > 0)
            line << report.received * 100 / report.total;
        break;
    }
    case widgets::web::download_state::completed:
        qDebug().noquote() << "DownloadCompleted";
        if (QFileInfo::exists(report.path))
            utils::open_path(report.path, true, true);
        break;
    case widgets::web::download_state::cancelled:
        qDebug().noquote() << "DownloadCancelled";
        break;
    case widgets::web::download_state::interrupted:
        qDebug().noquote() << "DownloadInterrupted";
        break;
    }
}
