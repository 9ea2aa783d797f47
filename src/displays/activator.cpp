#include "displays/activator.h"

namespace displays {

activator* activator::instance()
{
    static activator object;
    return &object;
}

activator::activator()
    : writer(logs::category::displays, QStringLiteral("profile"))
{
    qRegisterMetaType<activator::source>("displays::activator::source");
}

QString activator::source_text(source origin)
{
    switch (origin) {
    case manual:
        return QStringLiteral("manual");
    case schedule:
        return QStringLiteral("schedule");
    case auto_restore:
        return QStringLiteral("auto restore");
    }
    return QString();
}

void activator::activate(qint64 profile_id, source origin)
{
    if (manual_pinned && origin != manual) {
        info(QStringLiteral("activate"), QStringLiteral("Profile %1 activation ignored (source: %2, manual mode active)")
                                             .arg(profile_id)
                                             .arg(source_text(origin)));
        return;
    }
    active = profile_id;
    info(QStringLiteral("activate"),
         QStringLiteral("Profile %1 activated (source: %2)").arg(profile_id).arg(source_text(origin)));
    emit activated(profile_id, origin);
}

void activator::reset()
{
    if (active == 0)
        return;
    info(QStringLiteral("reset"), QStringLiteral("Active profile reset"));
    active = 0;
    emit deactivated();
}

void activator::set_manual_mode(bool enabled)
{
    if (manual_pinned == enabled)
        return;
    manual_pinned = enabled;
    info(QStringLiteral("set_manual_mode"),
         enabled ? QStringLiteral("Manual mode enabled (schedule paused)") : QStringLiteral("Manual mode disabled"));
    emit manual_mode_changed(enabled);
}

} // namespace displays
