#include "stat/metrics.h"

#include "settings/manager.h"

#include <QtCore/QUuid>

namespace utils::stat {

metrics* metrics::instance()
{
    static metrics the_metrics(settings::manager::instance());
    return &the_metrics;
}

metrics::metrics(settings::manager* settings)
    : mixins::logging::writer(logs::category::metrics, QString())
    , enabled(settings->debug_settings().metrics.enabled)
{
    const QString function = QStringLiteral("metrics");
    if (!enabled) {
        debug(function, QStringLiteral("Metrics disabled by debug settings"));
        return;
    }

    const QString stored = settings->instance_id();
    if (!stored.isEmpty()) {
        identity = stored;
        debug(function, QStringLiteral("Instance identity: \"%1\"").arg(identity));
        return;
    }

    // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", lower-case digits.
    const QString fresh = QUuid::createUuid().toString(QUuid::WithBraces).toLower();
    if (!settings->set_instance_id(fresh)) {
        // Held only in this run, a new identity would be made at every start.
        warning(function, QStringLiteral("Instance identity not created: the user settings file cannot be written"));
        return;
    }
    identity = fresh;
    identity_created = true;
    debug(function, QStringLiteral("Instance identity created: \"%1\"").arg(identity));
}

} // namespace utils::stat
