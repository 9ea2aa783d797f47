#include "widgets/VFullscreenableWidget.h"

#include "core/utils/widgets.h"
#include "widgets/VFramelessWindow.h"
#include "widgets/VTopFloatingPanel.h"

#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QCursor>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace {

QVBoxLayout* bare_layout(QWidget* owner)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// Esc asks to leave; every other key ends here.
bool is_escape(QKeyEvent* event)
{
    return event->key() == Qt::Key_Escape;
}

} // namespace

VFullscreenableWidgetBody::VFullscreenableWidgetBody(QWidget* parent)
    : QWidget(parent)
    , box(bare_layout(this))
    , hider(new QTimer(this))
    , poller(new QTimer(this))
{
    hider->setInterval(default_hide_ms);
    poller->setInterval(default_poll_ms);
    connect(hider, &QTimer::timeout, this, &VFullscreenableWidgetBody::on_hide_timeout);
    connect(poller, &QTimer::timeout, this, &VFullscreenableWidgetBody::on_poll);
}

void VFullscreenableWidgetBody::set_intervals(int hide_ms, int poll_ms)
{
    hider->setInterval(hide_ms);
    poller->setInterval(poll_ms);
}

bool VFullscreenableWidgetBody::panel_active() const
{
    return m_panel && fullscreen && isVisible();
}

void VFullscreenableWidgetBody::on_hide_timeout()
{
    if (!m_panel)
        return;
    hider->stop();
    m_panel->slideOut();
}

void VFullscreenableWidgetBody::on_poll()
{
    if (!panel_active())
        return;
    QScreen* own = screen();
    if (!own)
        return;
    const QPoint cursor = QCursor::pos();
    const QRect area = own->geometry();
    if (!area.contains(cursor))
        return;
    if (cursor.y() <= area.top() + 2) {
        m_panel->showPanel();
        m_panel->raise();
    }
    if (!m_panel->isVisible())
        return;
    if (cursor.y() <= area.top() + m_panel->height())
        hider->stop();
    else if (!hider->isActive())
        hider->start();
}

bool VFullscreenableWidgetBody::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseMove || !panel_active())
        return QWidget::eventFilter(watched, event);
    QScreen* own = screen();
    if (!own)
        return false;
    const QPoint global = static_cast<QMouseEvent*>(event)->globalPos();
    const QRect area = own->geometry();
    if (!area.contains(global))
        return false;
    if (global.y() == area.top())
        m_panel->showPanel();
    const QRect over(m_panel->mapToGlobal(QPoint(0, 0)), m_panel->size());
    if (over.contains(global))
        hider->stop();
    else
        hider->start();
    return false;
}

void VFullscreenableWidgetBody::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    if (is_escape(event))
        emit exit_fullscreen();
}

void VFullscreenableWidgetBody::closeEvent(QCloseEvent* event)
{
    emit exit_fullscreen();
    QWidget::closeEvent(event);
}

void VFullscreenableWidgetBody::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_panel)
        m_panel->setPanelGeometry(QRect(0, 0, width(), panel_height));
}

VFullscreenableWidgetParent::VFullscreenableWidgetParent()
    : QWidget(nullptr)
    , box(bare_layout(this))
{
}

void VFullscreenableWidgetParent::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    if (is_escape(event))
        emit exit_fullscreen();
}

void VFullscreenableWidgetParent::closeEvent(QCloseEvent* event)
{
    emit exit_fullscreen();
    QWidget::closeEvent(event);
}

VFullscreenableWidget::VFullscreenableWidget(QWidget* parent_widget)
    : QWidget(parent_widget)
    , m_body(new VFullscreenableWidgetBody(this))
    , box(bare_layout(this))
    , m_placeholder(new QLabel(QStringLiteral("Элемент открыт на весь экран"), this))
{
    m_body->setObjectName(QStringLiteral("body"));
    m_placeholder->setObjectName(QStringLiteral("placeholder"));
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setStyleSheet(QStringLiteral("QLabel { background-color: #1d1f21 }"));
    m_placeholder->hide();
    box->addWidget(m_body, 1);
    box->addWidget(m_placeholder, 0);
    m_body->installEventFilter(this);
    resize(640, 480);
}

VFullscreenableWidget::~VFullscreenableWidget()
{
    qApp->removeEventFilter(m_body);
    if (parent) {
        parent->disconnect(this);
        m_body->setParent(this);
        delete parent;
        parent = nullptr;
    }
}

void VFullscreenableWidget::set_panel(QWidget* panel_widget)
{
    auto* panel = qobject_cast<VTopFloatingPanel*>(panel_widget);
    if (!panel)
        return;
    if (m_body->m_panel)
        m_body->box->removeWidget(m_body->m_panel);
    m_body->m_panel = panel;
    m_body->box->insertWidget(0, panel, 0);
    panel->setProperty("floating", false);
    panel->setProperty("transparent", m_body->transparent);
}

void VFullscreenableWidget::set_content(QWidget* content)
{
    if (!content)
        return;
    if (m_body->m_content)
        m_body->box->removeWidget(m_body->m_content);
    m_body->m_content = content;
    const bool panel_in_layout = m_body->m_panel && m_body->box->indexOf(m_body->m_panel) >= 0;
    m_body->box->insertWidget(panel_in_layout ? 1 : 0, content, 1);
}

void VFullscreenableWidget::set_transparent(bool transparent)
{
    m_body->transparent = transparent;
    if (!m_body->m_panel)
        return;
    m_body->m_panel->setProperty("transparent", transparent);
    utils::repolish(m_body->m_panel);
}

void VFullscreenableWidget::set_detachable(bool value)
{
    detachable = value;
}

void VFullscreenableWidget::set_fullscreen(bool value)
{
    if (value == fullscreen)
        return;
    fullscreen = value;
    fullscreen_changing(value);
    if (value)
        enter();
    else
        leave();
    if (detachable)
        m_placeholder->setVisible(value);
    fullscreen_changed(value);
}

void VFullscreenableWidget::enter()
{
    m_body->fullscreen = true;
    qApp->installEventFilter(m_body);
    m_body->poller->start();
    if (VTopFloatingPanel* panel = m_body->m_panel) {
        panel->setFloating(true);
        m_body->box->removeWidget(panel);
        panel->setFullscreenChecked(true);
        panel->setPanelGeometry(QRect(0, 0, m_body->width(), VFullscreenableWidgetBody::panel_height));
        panel->raise();
        m_body->hider->start();
    }
    if (detachable) {
        QScreen* screen = m_body->screen();
        const QRect geometry = screen ? screen->geometry() : m_body->geometry();
        box->removeWidget(m_body);
        m_body->setParent(nullptr);
        parent = new VFullscreenableWidgetParent;
        connect(parent, &VFullscreenableWidgetParent::exit_fullscreen, this, [this] { set_fullscreen(false); });
        parent->parent_layout()->addWidget(m_body, 1);
        m_body->show();
        parent->setGeometry(geometry);
        // The window opens on the body's monitor, not on the primary one.
        parent->winId();
        if (screen && parent->windowHandle())
            parent->windowHandle()->setScreen(screen);
        parent->showFullScreen();
        parent->setFocus(Qt::OtherFocusReason);
        return;
    }
    QWidget* top = window();
    if (auto* frameless = qobject_cast<VFramelessWindow*>(top))
        frameless->showFullScreen();
    else
        top->showFullScreen();
}

void VFullscreenableWidget::leave()
{
    if (detachable) {
        m_body->setParent(this);
        box->insertWidget(0, m_body, 1);
        if (isVisible())
            m_body->show();
        if (parent) {
            parent->disconnect(this);
            parent->deleteLater();
            parent = nullptr;
        }
    } else {
        QWidget* top = window();
        if (auto* frameless = qobject_cast<VFramelessWindow*>(top))
            frameless->showNormalOrMaximized();
        else
            top->showNormal();
    }
    m_body->fullscreen = false;
    qApp->removeEventFilter(m_body);
    m_body->poller->stop();
    if (VTopFloatingPanel* panel = m_body->m_panel) {
        m_body->box->insertWidget(0, panel, 0);
        panel->setFloating(false);
        panel->setFullscreenChecked(false);
        panel->showPanel();
        m_body->hider->stop();
    }
}

void VFullscreenableWidget::on_body_exit_fullscreen()
{
    set_fullscreen(false);
}

void VFullscreenableWidget::fullscreen_changing(bool entering)
{
    Q_UNUSED(entering)
}

void VFullscreenableWidget::fullscreen_changed(bool entered)
{
    Q_UNUSED(entered)
}

void VFullscreenableWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous() && m_body->isHidden())
        m_body->show();
}
