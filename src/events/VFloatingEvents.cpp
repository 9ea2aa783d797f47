#include "events/VFloatingEvents.h"

#include "events/VEvents.h"
#include "settings/structures/floating_window.h"

#include <QtGui/QCloseEvent>

using record = ::settings::structures::floating_window;

VFloatingEvents::VFloatingEvents(QWidget* parent)
    : VFullscreenableWidget(parent)
    , events(new VEvents(body(), nullptr, QStringLiteral("Плавающий журнал")))
{
    events->setObjectName(QStringLiteral("events"));
    set_content(events);
    set_detachable(false);
    set_ident(record::events, QString());
    connect(events, &VEvents::video_download_requested, this, &VFloatingEvents::video_download_requested);
    QMetaObject::connectSlotsByName(this);
}

void VFloatingEvents::apply_filter(const db::events::event_filter& filter)
{
    events->apply_filter(filter);
}

bool VFloatingEvents::is_fullscreen() const
{
    return VFullscreenableWidget::is_fullscreen();
}

void VFloatingEvents::restore(const record& saved)
{
    restore_geometry(window(), saved);
}

void VFloatingEvents::set_fullscreen(bool fullscreen)
{
    Q_UNUSED(fullscreen)
}

record VFloatingEvents::save() const
{
    return to_settings(window(), is_fullscreen());
}

void VFloatingEvents::closeEvent(QCloseEvent* event)
{
    notify_closed();
    VFullscreenableWidget::closeEvent(event);
}
