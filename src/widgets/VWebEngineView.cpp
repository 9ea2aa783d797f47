#include "widgets/VWebEngineView.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkCookie>
#include <QtWebEngineCore/QWebEngineCookieStore>
#include <QtWebEngineCore/QWebEngineHttpRequest>
#include <QtWebEngineWidgets/QWebEngineDownloadItem>
#include <QtWebEngineWidgets/QWebEnginePage>
#include <QtWebEngineWidgets/QWebEngineProfile>
#include <QtWebEngineWidgets/QWebEngineSettings>

namespace {

QString item_path(const QWebEngineDownloadItem* item)
{
    return QDir(item->downloadDirectory()).filePath(item->downloadFileName());
}

} // namespace

// The module's entry point (see widgets::web::make_view).
extern "C" Q_DECL_EXPORT widgets::web::view* velunar_web_make_view(const widgets::web::view_options& options,
                                                                   QWidget* parent)
{
    return new VWebEngineView(options, parent);
}

// The module's second entry point (see widgets::web::start_engine): step 0 starts the
// engine with its shared profile, step 1 makes a page without a view, whose empty
// document starts the first page process; the page goes once loaded.
extern "C" Q_DECL_EXPORT bool velunar_web_start_step(int step)
{
    switch (step) {
    case 0:
        QWebEngineProfile::defaultProfile();
        return true;
    case 1: {
        auto* page = new QWebEnginePage(QWebEngineProfile::defaultProfile());
        QObject::connect(page, &QWebEnginePage::loadFinished, page, &QObject::deleteLater);
        QTimer::singleShot(widgets::web::start_page_limit_ms, page, &QObject::deleteLater);
        page->setHtml(QString());
        return false;
    }
    default:
        return false;
    }
}

VWebEngineView::VWebEngineView(const widgets::web::view_options& view_options, QWidget* parent)
    : QWebEngineView(parent)
    , options(view_options)
{
}

QWidget* VWebEngineView::widget()
{
    return this;
}

QWebEngineView* VWebEngineView::engine_view()
{
    return this;
}

QUrl VWebEngineView::url() const
{
    return QWebEngineView::url();
}

void VWebEngineView::load(const QUrl& url)
{
    QWebEngineView::load(url);
}

void VWebEngineView::post(const QUrl& url, const QByteArray& body)
{
    QWebEngineHttpRequest request(url, QWebEngineHttpRequest::Post);
    request.setHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setPostData(body);
    QWebEngineView::load(request);
}

void VWebEngineView::set_html(const QString& html)
{
    setHtml(html);
}

void VWebEngineView::stop()
{
    QWebEngineView::stop();
}

void VWebEngineView::set_cookie(const QByteArray& name, const QByteArray& value, const QUrl& url)
{
    QNetworkCookie cookie(name, value);
    cookie.setDomain(url.host());
    cookie.setPath(QStringLiteral("/"));
    page()->profile()->cookieStore()->setCookie(cookie, url);
}

void VWebEngineView::set_script_clipboard(bool access, bool paste)
{
    settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, access);
    settings()->setAttribute(QWebEngineSettings::JavascriptCanPaste, paste);
}

void VWebEngineView::set_download_handler(widgets::web::download_handler handler)
{
    downloads = std::move(handler);
    if (!profile_connection)
        profile_connection = connect(QWebEngineProfile::defaultProfile(), &QWebEngineProfile::downloadRequested, this,
                                     &VWebEngineView::on_download_requested);
}

void VWebEngineView::cancel_download()
{
    if (download) {
        download->cancel();
        delete download.data();
    }
}

QWebEngineView* VWebEngineView::createWindow(QWebEnginePage::WebWindowType type)
{
    if (options.tabs_in_place && type == QWebEnginePage::WebBrowserTab)
        return this;
    return QWebEngineView::createWindow(type);
}

void VWebEngineView::on_download_requested(QWebEngineDownloadItem* item)
{
    // The profile is shared: every view hears every download.
    if (!item || item->page() != page() || !downloads.ask)
        return;
    const QString chosen = downloads.ask(item->url(), item_path(item));
    if (chosen.isEmpty())
        return;
    const QFileInfo target(chosen);
    download = item;
    item->setDownloadDirectory(target.absolutePath());
    item->setDownloadFileName(target.fileName());
    item->accept();
    // The last progress of a download may come after its end state: the end is
    // reported once, at the state change.
    connect(item, &QWebEngineDownloadItem::downloadProgress, this, [this, item] {
        if (item->state() == QWebEngineDownloadItem::DownloadInProgress)
            report_state(item);
    });
    connect(item, &QWebEngineDownloadItem::stateChanged, this, [this, item] { report_state(item); });
}

void VWebEngineView::report_state(QWebEngineDownloadItem* item)
{
    widgets::web::download_report report;
    switch (item->state()) {
    case QWebEngineDownloadItem::DownloadRequested:
        return;
    case QWebEngineDownloadItem::DownloadInProgress:
        report.state = widgets::web::download_state::in_progress;
        break;
    case QWebEngineDownloadItem::DownloadCompleted:
        report.state = widgets::web::download_state::completed;
        break;
    case QWebEngineDownloadItem::DownloadCancelled:
        report.state = widgets::web::download_state::cancelled;
        break;
    case QWebEngineDownloadItem::DownloadInterrupted:
        report.state = widgets::web::download_state::interrupted;
        break;
    }
    report.received = item->receivedBytes();
    report.total = item->totalBytes();
    report.path = item_path(item);
    if (downloads.report)
        downloads.report(report);
}
