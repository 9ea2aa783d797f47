#include "db/events/zone_control.h"

#include "api/client.h"
#include "api/exceptions.h"
#include "core/logs/journal.h"
#include "core/utils/clock.h"
#include "db/server.h"
#include "db/servers.h"
#include "settings/manager.h"

#include <QtCore/QJsonObject>

namespace db::events::emergency_routines {

namespace {

const char* const date_format = "yyyy-MM-dd HH:mm:ss";

} // namespace

zone_control::zone_control(subjects_fn subjects, utils::clock* clock, int interval_ms)
    : subjects(std::move(subjects))
    , clock(utils::clock::or_system(clock))
    , interval(interval_ms)
{
}

void zone_control::note(logs::message_level level, const QString& message)
{
    logs::journal::instance()->add(level, logs::category::events, QStringLiteral("Zone Control Routine"),
                                   QStringLiteral("operator ()"), message, 0);
}

void zone_control::operator()(const QString& server, bool connected, const deliver_fn& given)
{
    if (!deliver && given)
        deliver = given;
    const db::server* found = db::servers::instance()->find(server);
    if (!found) {
        // Gone from the registry: nothing of it is watched any more.
        failed.removeAll(server);
    } else if (connected) {
        if (failed.removeAll(server) > 0)
            note(logs::message_level::info, QStringLiteral("Server \"%1\" restored").arg(found->display_name()));
    } else if (!failed.contains(server)) {
        failed.append(server);
        note(logs::message_level::warning, QStringLiteral("Server \"%1\" failed").arg(found->display_name()));
    }
    if (!failed.isEmpty() && !running)
        start_timer();
    else if (failed.isEmpty() && running)
        stop_timer();
}

void zone_control::start_timer()
{
    running = true;
    schedule(++run_number);
    note(logs::message_level::info, QStringLiteral("Started emergency routine"));
}

void zone_control::stop_timer()
{
    running = false;
    ++run_number;
    note(logs::message_level::info, QStringLiteral("Stopped emergency routine"));
}

void zone_control::schedule(quint64 run)
{
    clock->single_shot(interval, this, [this, run] {
        if (run != run_number)
            return;
        schedule(run);
        tick();
    });
}

void zone_control::tick()
{
    // A tick that comes while a poll waits for its reply is left out.
    if (polling)
        return;
    poll();
}

void zone_control::poll()
{
    if (failed.isEmpty()) {
        note(logs::message_level::warning, QStringLiteral("Timer running with empty list, stopping…"));
        running = false;
        ++run_number;
        return;
    }
    polling = true;
    // The requests run nested event loops, in which streams may come back or
    // servers go: walk a copy and look at each server again before it is asked.
    const QStringList servers = failed;
    for (const QString& server : servers) {
        if (!failed.contains(server))
            continue;
        db::server* found = db::servers::instance()->find(server);
        if (!found) {
            failed.removeAll(server);
            continue;
        }
        QList<api::guard_zone> zones;
        try {
            zones = found->api()->get_guard_zones();
        } catch (const api::execution_exception&) {
            note(logs::message_level::warning, QStringLiteral("Routine failed to call API, continuing…"));
            continue;
        } catch (const api::operation_exception&) {
            note(logs::message_level::warning, QStringLiteral("Routine failed to call API, continuing…"));
            continue;
        }
        // The server may have gone while the request ran.
        found = db::servers::instance()->find(server);
        if (!found) {
            failed.removeAll(server);
            continue;
        }
        state_map current;
        for (const api::guard_zone& zone : zones)
            current.insert(zone.id, zone.state);
        send_zone_update(server, found->to_server_time(clock->now()));
        send_zone_alarms(states.value(server), current, server, found->to_server_time(clock->now()));
        states.insert(server, current);
    }
    polling = false;
    if (failed.isEmpty() && running)
        stop_timer();
}

void zone_control::send_zone_update(const QString& server, const QDateTime& time)
{
    ++next_id;
    const QJsonObject object{
        {QStringLiteral("CTS"), static_cast<double>(time.toSecsSinceEpoch())},
        {QStringLiteral("CameraID"), QJsonValue(QJsonValue::Null)},
        {QStringLiteral("CreationDate"), time.toString(QLatin1String(date_format))},
        {QStringLiteral("EventSubjectID"), update_subject},
        {QStringLiteral("EventSubjectName"), QStringLiteral("Добавление зоны датчиков (аварийный режим приложения)")},
        {QStringLiteral("ID"), static_cast<double>(first_id + next_id)},
        {QStringLiteral("SensorZoneID"), 0},
    };
    send_json(QJsonDocument(object), server);
}

void zone_control::send_zone_alarms(const state_map& previous, const state_map& current, const QString& server,
                                    const QDateTime& time)
{
    for (auto zone = current.cbegin(); zone != current.cend(); ++zone) {
        if (previous.contains(zone.key()) && previous.value(zone.key()) == zone.value())
            continue;
        if (zone.value() != api::guard_zone::alert)
            continue;
        const QMap<int, event_subject> table = subjects ? subjects() : QMap<int, event_subject>();
        if (!table.contains(alarm_subject)) {
            note(logs::message_level::warning, QStringLiteral("Subject list does not have event with ID 435"));
            continue;
        }
        // The table merges the cameras of every server: only this server's, each once.
        QList<uint> numbers;
        for (const common::camera::ident& camera : table.value(alarm_subject).cameras) {
            if (camera.server == server && !numbers.contains(camera.id))
                numbers.append(camera.id);
        }
        for (const uint number : numbers) {
            ++next_id;
            const QJsonObject object{
                {QStringLiteral("CTS"), static_cast<double>(time.toSecsSinceEpoch())},
                {QStringLiteral("CameraID"), static_cast<double>(number)},
                {QStringLiteral("ControlledDeviceID"), 0},
                {QStringLiteral("CreationDate"), time.toString(QLatin1String(date_format))},
                {QStringLiteral("EventSubjectID"), alarm_subject},
                {QStringLiteral("EventSubjectName"), QStringLiteral("Тревога в зоне охраны (аварийный режим приложения)")},
                {QStringLiteral("ID"), static_cast<double>(first_id + next_id)},
                {QStringLiteral("SensorID"), 0},
                {QStringLiteral("SensorZoneID"), zone.key()},
            };
            send_json(QJsonDocument(object), server);
        }
    }
}

void zone_control::send_json(const QJsonDocument& document, const QString& server)
{
    logs::journal::instance()->debug_json(logs::category::events, QString(), QStringLiteral("send_json"), document,
                                          settings::manager::instance()->extended_debug());
    const event_ptr event = make_event(document, server);
    if (deliver)
        deliver(server, event);
}

} // namespace db::events::emergency_routines
