#include "grid/VGridWebPage.h"

#include "api/client.h"
#include "core/utils/accessibility.h"
#include "db/server.h"
#include "db/servers.h"
#include "widgets/web_engine.h"
#include "widgets/web_view.h"

#include <QtCore/QEvent>
#include <QtCore/QUrl>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QMovie>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QVBoxLayout>

namespace {

const QString navigate = QStringLiteral("navigate");

// The web engine aborts the process without a real display; no page is made there.
bool has_display()
{
    return QGuiApplication::platformName() != QLatin1String("offscreen");
}

} // namespace

VGridWebPage::VGridWebPage(int type, int log_category, QWidget* parent)
    : VGridWidget(type, log_category, parent)
    , layout(new QVBoxLayout(this))
    , m_web(widgets::web::make_view({}, this))
    , m_view(m_web ? m_web->widget() : nullptr)
{
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!m_view)
        return;
    utils::accessibility::set_identity(m_view, QStringLiteral("web_view"), QStringLiteral("Веб-содержимое"), QString());
    // The render widget comes later, as a child of the view: the filter adds itself to it then.
    m_view->installEventFilter(this);
    m_view->setAttribute(Qt::WA_NativeWindow);
    m_view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    connect(m_view, SIGNAL(urlChanged(QUrl)), this, SLOT(view_url_changed(QUrl)));
    connect(m_view, SIGNAL(loadProgress(int)), this, SLOT(view_load_progress(int)));
    connect(m_view, SIGNAL(loadFinished(bool)), this, SLOT(view_load_finished(bool)));
    layout->addWidget(m_view);
    // Showing the view starts the engine; without a display it stays hidden. With
    // one, it stays hidden until its first page has loaded, the spinner in its place.
    m_view->hide();
    if (has_display()) {
        spinner = new QMovie(QString::fromLatin1(web_view::spinner_path), QByteArray(), this);
        connect(spinner, &QMovie::frameChanged, this, [this] { update(); });
        spinner->start();
    }
}

bool VGridWebPage::view_shown() const
{
    return m_view && !m_view->isHidden();
}

void VGridWebPage::view_load_progress(int percent)
{
    if (percent == 100)
        show_view();
}

void VGridWebPage::view_load_finished(bool)
{
    show_view();
}

void VGridWebPage::show_view()
{
    if (!spinner)
        return;
    spinner->stop();
    spinner->deleteLater();
    spinner = nullptr;
    m_view->show();
}

void VGridWebPage::paintEvent(QPaintEvent* event)
{
    VGridWidget::paintEvent(event);
    if (!spinner)
        return;
    QPainter painter(this);
    const QPixmap frame = spinner->currentPixmap();
    if (!frame.isNull())
        painter.drawPixmap(rect().center() - QPoint(frame.width() / 2, frame.height() / 2), frame);
}

QWebEngineView* VGridWebPage::view() const
{
    return m_web ? m_web->engine_view() : nullptr;
}

QString VGridWebPage::page_url(const QString& address, const QString& path)
{
    QString head = address;
    while (head.endsWith(QLatin1Char('/')))
        head.chop(1);
    int from = 0;
    while (from < path.size() && path.at(from) == QLatin1Char('/'))
        ++from;
    return head + QLatin1Char('/') + path.mid(from);
}

db::server* VGridWebPage::key_server() const
{
    db::server* server = db::servers::instance()->find(m_key.server);
    if (!server || !server->api()) {
        warning(navigate, QStringLiteral("Server \"%1\" is unavailable").arg(m_key.server));
        return nullptr;
    }
    return server;
}

void VGridWebPage::load_from_key_server(const QString& path, const QString& post_data)
{
    db::server* server = key_server();
    if (!server)
        return;
    load(page_url(server->api()->getServerAddress(true), path), post_data);
}

void VGridWebPage::load(const QString& url, const QString& post_data)
{
    info(navigate, QStringLiteral("Opening URL: %1?%2").arg(url, post_data));
    const QUrl address(url);

    db::server* server = key_server();
    if (!server)
        return;
    if (!has_display()) {
        warning(navigate, QStringLiteral("No display for web pages, %1 not loaded").arg(url));
        return;
    }
    if (!m_web) {
        warning(navigate, QStringLiteral("No web view, %1 not loaded").arg(url));
        return;
    }
    m_web->set_cookie(QByteArray(session_cookie), server->api()->getSessionID().toUtf8(), address);
    m_web->post(address, post_data.toLocal8Bit());
    m_loaded_once = true;
}

void VGridWebPage::release()
{
    // A view that never loaded has no page yet; asking it to stop would start the
    // web engine for nothing.
    if (m_loaded_once)
        m_web->stop();
}

void VGridWebPage::fill_context_menu(QMenu* menu, bool in_view)
{
    if (!m_edit_mode || !in_view)
        return;
    QAction* remove = menu->addAction(QStringLiteral("Удалить"));
    remove->setData(QVariant::fromValue(common::menu_item(remove_command)));
}

void VGridWebPage::view_url_changed(const QUrl& url)
{
    if (m_view)
        m_view->update();
    debug(QStringLiteral("view_url_changed"), QStringLiteral("New URL: \"%1\"").arg(url.toString()));
}

common::camera::ident_list VGridWebPage::cameras_of(const QString& numbers) const
{
    common::camera::ident_list cameras;
    for (const QString& piece : numbers.split(QLatin1Char(','))) {
        // toUInt gives 0 for an empty piece and for one that is not a number.
        cameras.append(common::camera::ident(m_key.server, piece.toUInt(),
                                             common::camera::data(true, false, false, common::camera::angle::none)));
    }
    return cameras;
}

bool VGridWebPage::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_view)
        return false;
    if (watched == m_view) {
        if (event->type() == QEvent::ChildAdded) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType())
                child->installEventFilter(this);
        }
        return false;
    }
    if (!watched->isWidgetType() || watched != m_view->focusProxy())
        return false;
    return filter_page_event(event);
}

bool VGridWebPage::filter_page_event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (!m_edit_mode)
            return false;
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            drag_start = static_cast<QMouseEvent*>(event)->pos();
        return true;
    case QEvent::MouseButtonDblClick:
        return m_edit_mode;
    case QEvent::MouseMove: {
        if (!m_edit_mode)
            return false;
        const auto* move = static_cast<QMouseEvent*>(event);
        if ((move->buttons() & Qt::LeftButton)
            && (move->pos() - drag_start).manhattanLength() >= QApplication::startDragDistance())
            start_drag(m_view->focusProxy());
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::RightButton)
            return false;
        // Ignored, the event goes on to the parents: the grid opens its menu.
        event->ignore();
        return true;
    case QEvent::DragEnter:
        dragEnterEvent(static_cast<QDragEnterEvent*>(event));
        return event->isAccepted();
    case QEvent::DragMove:
        QWidget::dragMoveEvent(static_cast<QDragMoveEvent*>(event));
        return event->isAccepted();
    case QEvent::DragLeave:
        dragLeaveEvent(static_cast<QDragLeaveEvent*>(event));
        return event->isAccepted();
    case QEvent::Drop:
        dropEvent(static_cast<QDropEvent*>(event));
        return event->isAccepted();
    default:
        return false;
    }
}
