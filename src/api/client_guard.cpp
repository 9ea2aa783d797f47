// api::client: the guard zones of the account (read, arm, disarm, reset alarms).
// Unlike most requests these check the reply strictly and throw.
#include "api/client.h"

#include "api/exceptions.h"
#include "core/logs/journal.h"

namespace api {

namespace {

void element_error(const QString& message)
{
    logs::journal::instance()->error(logs::category::api, QString(), QStringLiteral("get_guard_zones"), message,
                                     logs::flag::merge);
}

} // namespace

QList<guard_zone> client::get_guard_zones()
{
    const QString tag = QStringLiteral("get_guard_zones");
    QJsonDocument reply;
    QString error;
    if (!requestPath(QStringLiteral("/api/GetGuardZones"), form_items(), reply, error))
        throw execution_exception(tag, QStringLiteral("Request failed"));
    if (!reply.isArray())
        throw execution_exception(tag, QStringLiteral("Expected array"));

    static const QStringList keys{QStringLiteral("ID"), QStringLiteral("IsArmed"), QStringLiteral("Name"),
                                  QStringLiteral("SchemaIDs"), QStringLiteral("Status")};
    QList<guard_zone> zones;
    int counter = 0;
    for (const QJsonValue& element : reply.array()) {
        ++counter;
        if (!element.isObject()) {
            element_error(QStringLiteral("Element %1 of array is not an object").arg(counter));
            continue;
        }
        const QJsonObject object = element.toObject();
        QString missing;
        for (const QString& key : keys) {
            if (!object.contains(key)) {
                missing = key;
                break;
            }
        }
        if (!missing.isEmpty()) {
            element_error(QStringLiteral("Element %1 of array is missing element %2").arg(counter).arg(missing));
            continue;
        }
        guard_zone zone;
        for (const QJsonValue& schema : object.value(QStringLiteral("SchemaIDs")).toArray()) {
            const int id = schema.toInt();
            if (!zone.schema_ids.contains(id))
                zone.schema_ids.append(id);
        }
        const QString status = object.value(QStringLiteral("Status")).toString();
        const bool armed = object.value(QStringLiteral("IsArmed")).toInt() != 0;
        if (status == QLatin1String("ALARM"))
            zone.state = armed ? guard_zone::alert : guard_zone::disarmed;
        else if (status == QLatin1String("OK"))
            zone.state = armed ? guard_zone::armed : guard_zone::disarmed;
        else if (status == QLatin1String("FAULT"))
            zone.state = guard_zone::fault;
        else if (status == QLatin1String("UNKNOWN"))
            zone.state = guard_zone::unknown;
        else {
            element_error(QStringLiteral("Element %1 has unknown status value: %2").arg(counter).arg(status));
            continue;
        }
        zone.id = object.value(QStringLiteral("ID")).toInt();
        zone.name = object.value(QStringLiteral("Name")).toString();
        zones.append(zone);
    }
    return zones;
}

guard_zone::zone_state client::arm_guard_zone(int zone)
{
    return arm_disarm_guard_zone(zone, true);
}

guard_zone::zone_state client::disarm_guard_zone(int zone)
{
    return arm_disarm_guard_zone(zone, false);
}

guard_zone::zone_state client::arm_disarm_guard_zone(int zone, bool arm)
{
    const QString tag = QStringLiteral("arm_disarm_guard_zone");
    const form_items fields{{QStringLiteral("ID"), QString::number(static_cast<uint>(zone))}};
    QJsonDocument reply;
    QString error;
    if (!requestPath(arm ? QStringLiteral("/api/ArmGuardZone") : QStringLiteral("/api/DisarmGuardZone"), fields, reply,
                     error))
        throw execution_exception(tag, QStringLiteral("Request failed"));
    if (!reply.isObject())
        throw execution_exception(tag, QStringLiteral("Expected object"));
    const QJsonObject object = reply.object();
    for (const QString& key : {QStringLiteral("IsArmed"), QStringLiteral("Status")}) {
        if (!object.contains(key))
            throw execution_exception(tag, QStringLiteral("Object is missing element %1").arg(key));
    }
    if (object.value(QStringLiteral("Status")).toInt() == 0)
        throw operation_exception(tag, QStringLiteral("Status is false"));
    return object.value(QStringLiteral("IsArmed")).toInt() != 0 ? guard_zone::armed : guard_zone::disarmed;
}

void client::reset_guard_alarm()
{
    const QString tag = QStringLiteral("reset_guard_alarm");
    QJsonDocument reply;
    QString error;
    if (!requestPath(QStringLiteral("/api/ResetGuardAlarm"), form_items(), reply, error))
        throw execution_exception(tag, QStringLiteral("Request failed"));
    if (!reply.isObject())
        throw execution_exception(tag, QStringLiteral("Expected object"));
    const QJsonObject object = reply.object();
    if (!object.contains(QStringLiteral("Status")))
        throw execution_exception(tag, QStringLiteral("Object is missing element %1").arg(QStringLiteral("Status")));
    if (object.value(QStringLiteral("Status")).toInt() == 0)
        throw operation_exception(tag, QStringLiteral("Status is false"));
}

} // namespace api
