#include "grid/VFloatingReport.h"

#include "settings/structures/floating_window.h"
#include "widgets/web_view.h"

#include <QtGui/QCloseEvent>

using record = ::settings::structures::floating_window;

VFloatingReport::VFloatingReport(QWidget* parent)
    : VFullscreenableWidget(parent)
    , report(new web_view(body()))
{
    report->setObjectName(QStringLiteral("report"));
    set_content(report);
    set_detachable(false);
    connect(report, &web_view::open_floating_cameras, this, &VFloatingReport::floating_cameras_requested);
    QMetaObject::connectSlotsByName(this);
}

void VFloatingReport::open_url(const QString& url)
{
    set_ident(record::report, record::report_ident(url));
    report->open_url(QString(), url, QString());
}

bool VFloatingReport::is_fullscreen() const
{
    return VFullscreenableWidget::is_fullscreen();
}

void VFloatingReport::restore(const record& saved)
{
    restore_geometry(window(), saved);
}

void VFloatingReport::set_fullscreen(bool fullscreen)
{
    Q_UNUSED(fullscreen)
}

record VFloatingReport::save() const
{
    return to_settings(window(), is_fullscreen());
}

void VFloatingReport::closeEvent(QCloseEvent* event)
{
    notify_closed();
    VFullscreenableWidget::closeEvent(event);
}
