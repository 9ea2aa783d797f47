#include "grid/ZoomButton.h"

#include "grid/VZoomPanel.h"
#include "grid/panel_toggle.h"
#include "widgets/PopupFrame.h"

#include <QtWidgets/QBoxLayout>

ZoomButton::ZoomButton(QWidget* parent)
    : QPushButton(parent)
{
    connect(this, &QPushButton::clicked, this, &ZoomButton::buttonClicked);
}

ZoomButton::~ZoomButton() = default;

QWidget* ZoomButton::popup() const
{
    return m_popup;
}

VZoomPanel* ZoomButton::ensure_panel()
{
    if (m_popup)
        return m_panel;
    m_popup = new PopupFrame(false, this);
    m_popup->setObjectName(QStringLiteral("zoom_popup"));
    connect(m_popup, &PopupFrame::wasHidden, this, &ZoomButton::popupWasHidden);
    m_popup->setFocusPolicy(Qt::NoFocus);
    m_panel = new VZoomPanel(m_popup);
    m_panel->setObjectName(QStringLiteral("m_panel"));
    popup_layout = new QVBoxLayout(m_popup);
    popup_layout->setContentsMargins(0, 0, 0, 0);
    popup_layout->setSpacing(0);
    popup_layout->addWidget(m_panel);
    connect(m_panel, &VZoomPanel::closing, this, &ZoomButton::on_m_panel_closing);
    connect(m_panel, &VZoomPanel::zooming, this, &ZoomButton::on_m_panel_zooming);
    panel_toggle::embed(m_panel, m_popup, popup_layout, container != nullptr);
    return m_panel;
}

void ZoomButton::set_container(QWidget* new_container, placer_fn new_placer)
{
    container = new_container;
    placer = new_container ? std::move(new_placer) : placer_fn();
    if (m_panel)
        panel_toggle::embed(m_panel, m_popup, popup_layout, container != nullptr);
}

void ZoomButton::buttonClicked()
{
    ensure_panel();
    panel_toggle::follow_button(this, m_panel, m_popup, container, placer, popup_gap);
}

void ZoomButton::popupWasHidden()
{
    setChecked(false);
}

void ZoomButton::on_m_panel_closing()
{
    panel_toggle::close(this, m_panel, m_popup, container, placer);
}

void ZoomButton::on_m_panel_zooming(bool in)
{
    emit zoomed(in);
}

void ZoomButton::plusButtonClicked()
{
    emit zoomed(true);
}

void ZoomButton::minusButtonClicked()
{
    emit zoomed(false);
}

void ZoomButton::zoomChanged(double zoom)
{
    setText(QStringLiteral("x") + QString::number(zoom, 'f', 1));
}

void ZoomButton::enterEvent(QEvent* event)
{
    QPushButton::enterEvent(event);
}

void ZoomButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
}

void ZoomButton::moveEvent(QMoveEvent* event)
{
    QPushButton::moveEvent(event);
}
