#include "settings_ui/pages/VSettingsPageAlarmMonitor.h"

#include "db/events/manager.h"
#include "settings/manager.h"
#include "settings/user_settings.h"

namespace settings::pages {

VSettingsPageAlarmMonitor::VSettingsPageAlarmMonitor(QWidget* parent)
    : settings::VSettingsPage(settings::ui::page_ident::alarm_monitor, parent)
{
    setObjectName(QStringLiteral("VSettingsPageAlarmMonitor"));
    setup_styling(QStringLiteral("ТЭ"), QString::fromLatin1(metaObject()->className()));
}

void VSettingsPageAlarmMonitor::load(const settings::user_settings&) {}

void VSettingsPageAlarmMonitor::save(settings::user_settings&) {}

void VSettingsPageAlarmMonitor::page_opened(int reason, const QVariant& data)
{
    if (reason == 0 && !data.isNull())
        selected = data.toInt();
}

bool VSettingsPageAlarmMonitor::page_enabled() const
{
    return !settings::manager::instance()->user_settings().alarm_monitors.isEmpty();
}

QString VSettingsPageAlarmMonitor::page_hint() const
{
    return page_enabled() ? QString() : tr("Создайте тревожные экраны в боковой панели");
}

bool VSettingsPageAlarmMonitor::page_available() const
{
    return db::events::manager::instance()->is_sse_allowed();
}

} // namespace settings::pages
