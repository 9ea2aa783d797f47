#include "widgets/web_view.h"

#include "api/client.h"
#include "core/logs/journal.h"
#include "core/logs/record.h"
#include "db/server.h"
#include "db/servers.h"
#include "widgets/dialog_runners.h"
#include "widgets/web_engine.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QMovie>
#include <QtGui/QPainter>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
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

web_view::download_functions& downloads()
{
    static web_view::download_functions functions;
    return functions;
}

} // namespace

void web_view::set_download_functions(download_functions functions)
{
    downloads() = std::move(functions);
}

web_view::route web_view::route_of(const QUrl& url)
{
    static const QRegularExpression camera_id(QStringLiteral(R"(CameraID=(\d+))"));
    static const QRegularExpression camera_view(QStringLiteral(R"(/account/camera/(\d+)/view)"));
    static const QRegularExpression time(QStringLiteral(R"(time=([0-9\-\+ :]+))"));
    static const QRegularExpression ts(QStringLiteral(R"(([?&]ts=)(\d+))"));

    route result;
    const QString text = url.toString();
    if (text.contains(QLatin1String("#close"))) {
        result.close = true;
    } else if (text.contains(QLatin1String("#CameraID"))) {
        const QRegularExpressionMatch match = camera_id.match(text);
        result.live = true;
        result.live_camera = match.hasMatch() ? match.captured(1).toInt() : 0;
    }

    const QRegularExpressionMatch camera = camera_view.match(text);
    result.archive_camera = camera.hasMatch() ? camera.captured(1).toInt() : 0;
    if (const QRegularExpressionMatch at = time.match(text); at.hasMatch()) {
        result.archive_time = QDateTime::fromString(at.captured(1), QStringLiteral("yyyy-MM-dd+hh:mm:ss"));
    } else if (const QRegularExpressionMatch seconds = ts.match(text); seconds.hasMatch()) {
        bool ok = false;
        const qint64 value = seconds.captured(2).toLongLong(&ok);
        if (ok)
            result.archive_time = QDateTime::fromSecsSinceEpoch(value, Qt::LocalTime);
    }
    result.download = url.fragment().contains(QLatin1String("export"));
    return result;
}

web_view::web_view(QWidget* parent)
    : QWidget(parent)
    , spinner(new QMovie(QString::fromLatin1(spinner_path), QByteArray(), this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    setStyleSheet(QStringLiteral("web_view {background-color: #1d1f21;}"));
    setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

    connect(spinner, &QMovie::frameChanged, this, [this] { update(); });
    spinner->start();
}

widgets::web::view* web_view::web()
{
    if (m_view)
        return m_view;
    widgets::web::view_options options;
    options.tabs_in_place = true;
    m_view = widgets::web::make_view(options, this);
    if (!m_view)
        return nullptr;
    QWidget* widget = m_view->widget();
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    widget->setContextMenuPolicy(Qt::NoContextMenu);
    layout()->addWidget(widget);
    // Showing the view starts the engine; without a display it stays hidden.
    if (!has_display())
        widget->hide();
    connect(widget, SIGNAL(loadStarted()), this, SLOT(view_load_started()));
    connect(widget, SIGNAL(loadProgress(int)), this, SLOT(view_load_progress(int)));
    connect(widget, SIGNAL(loadFinished(bool)), this, SLOT(view_load_finished(bool)));
    connect(widget, SIGNAL(urlChanged(QUrl)), this, SLOT(on_url_changed(QUrl)));
    // The profile starts the engine: without a display no page loads, and nothing downloads.
    if (has_display()) {
        widgets::web::download_handler handler;
        handler.ask = [this](const QUrl& url, const QString& suggested_path) {
            take_download(url, suggested_path);
            return QString();
        };
        m_view->set_download_handler(std::move(handler));
    }
    return m_view;
}

QWebEngineView* web_view::view()
{
    widgets::web::view* made = web();
    return made ? made->engine_view() : nullptr;
}

void web_view::view_load_started()
{
    qDebug() << "view load started";
    m_view->widget()->hide();
}

void web_view::view_load_progress(int percent)
{
    qDebug() << "view load progress:" << percent;
    if (percent == 100)
        show_view();
}

void web_view::view_load_finished(bool ok)
{
    qDebug() << "view load finished:" << ok;
    show_view();
}

void web_view::show_view()
{
    if (has_display() && m_view)
        m_view->widget()->show();
    update();
}

void web_view::closeEvent(QCloseEvent* event)
{
    event->accept();
    emit on_close();
}

void web_view::paintEvent(QPaintEvent*)
{
    if (m_view && m_view->widget()->isVisible())
        return;
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    const QPixmap frame = spinner->currentPixmap();
    if (!frame.isNull())
        painter.drawPixmap(rect().center() - QPoint(frame.width() / 2, frame.height() / 2), frame);
}

void web_view::on_close_button_clicked()
{
    close();
}

void web_view::on_url_changed(const QUrl& url)
{
    qDebug() << "view url changed:" << url;
    const route wanted = route_of(url);
    if (wanted.close)
        close();
    else if (wanted.live)
        emit open_floating_cameras(this, {common::camera::ident(QString(), uint(wanted.live_camera))}, QDateTime());
    if (wanted.archive_camera != 0 && wanted.archive_time.isValid())
        emit open_floating_cameras(this, {common::camera::ident(QString(), uint(wanted.archive_camera))},
                                   wanted.archive_time);
    if (wanted.download)
        QTimer::singleShot(0, this, [this, url] { on_download_file(url); });
}

void web_view::on_download_file(const QUrl& url)
{
    QUrl target(url.fragment(QUrl::FullyDecoded));
    if (url.fragment().isEmpty() || !target.isValid())
        return;
    if (target.host().isEmpty()) {
        target.setScheme(url.scheme());
        target.setHost(url.host());
        target.setPort(url.port());
    }
    const download_functions& functions = downloads();
    if (!functions.start || !functions.working_file || !functions.move_after || !functions.download_path) {
        logs::journal::instance()->warning(logs::category::unspecified, source, QStringLiteral("on_download_file"),
                                           QStringLiteral("No download manager, %1 dropped").arg(target.toString()),
                                           0);
        return;
    }
    const QUuid id = functions.start(target, page_server);
    if (id.isNull())
        return;
    const QString working = functions.working_file(id);
    functions.move_after(id, functions.download_path(QFileInfo(working).fileName()), true);
}

void web_view::take_download(const QUrl& url, const QString& suggested_path)
{
    const QString chosen =
        widgets::dialog_runners::run_save_path(this, QStringLiteral("Сохранить как"), suggested_path, QString());
    if (chosen.isEmpty())
        return;
    const download_functions& functions = downloads();
    if (!functions.start || !functions.move_after) {
        logs::journal::instance()->warning(logs::category::unspecified, source, QStringLiteral("take_download"),
                                           QStringLiteral("No download manager, %1 dropped").arg(url.toString()), 0);
        return;
    }
    const QUuid id = functions.start(url, page_server);
    if (!id.isNull())
        functions.move_after(id, chosen, false);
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
    widgets::web::view* page = web();
    if (!page) {
        journal->warning(logs::category::unspecified, source, function,
                         QStringLiteral("No web view, %1 not loaded").arg(full.toString()), 0);
        return;
    }
    page->set_cookie(QByteArray(session_cookie), server->api()->getSessionID().toUtf8(), full);
    page_server = server_name;
    page->post(full, post_data.toLocal8Bit());
}
