#include "db/events/zone_control.h"

#include "api/client.h"
#include "api/exceptions.h"
#include "core/logs/journal.h"
#include "core/utils/clock.h"
#include "db/server.h"
#include "db/servers.h"
#include "settings/manager.h"

#include <QtCore/QJsonObject>
#include <QtCore/QSet>

#include <algorithm>
#include <chrono>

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
                                   QStringLiteral("operator ()"), message, logs::flag::merge);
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
    poll_alarms = 0;
    alarms_left_out = 0;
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
    if (alarms_left_out > 0)
        note(logs::message_level::warning, QStringLiteral("Alarms of one poll limited to %1, %2 left out")
                                               .arg(max_poll_alarms)
                                               .arg(alarms_left_out));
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
    // This server's cameras of the alarm subject, each once: taken at the first zone
    // newly in alert and shared by every zone of the poll.
    std::shared_ptr<const QList<uint>> cameras;
    bool no_subject = false;
    for (auto zone = current.cbegin(); zone != current.cend(); ++zone) {
        if (previous.contains(zone.key()) && previous.value(zone.key()) == zone.value())
            continue;
        if (zone.value() != api::guard_zone::alert)
            continue;
        if (!cameras && !no_subject) {
            const QMap<int, event_subject> table = subjects ? subjects() : QMap<int, event_subject>();
            no_subject = !table.contains(alarm_subject);
            if (!no_subject) {
                // The table merges the cameras of every server: only this server's.
                QList<uint> numbers;
                QSet<uint> seen;
                for (const common::camera::ident& camera : table.value(alarm_subject).cameras) {
                    if (camera.server == server && !seen.contains(camera.id)) {
                        seen.insert(camera.id);
                        numbers.append(camera.id);
                    }
                }
                cameras = std::make_shared<const QList<uint>>(std::move(numbers));
            }
        }
        if (no_subject) {
            note(logs::message_level::warning, QStringLiteral("Subject list does not have event with ID 435"));
            continue;
        }
        // One poll raises at most max_poll_alarms alarms, the first zones' first.
        const qint64 room = max_poll_alarms - poll_alarms;
        const int count = int(std::min<qint64>(cameras->size(), std::max<qint64>(room, 0)));
        alarms_left_out += cameras->size() - count;
        poll_alarms += count;
        if (count > 0)
            pending.push_back({server, zone.key(), time, cameras, 0, count});
    }
    if (!slice_scheduled)
        deliver_slice();
}

qint64 zone_control::pending_alarms() const
{
    qint64 n = 0;
    for (const zone_alarms& z : pending)
        n += z.end - z.next;
    return n;
}

void zone_control::deliver_slice()
{
    slice_scheduled = false;
    const utils::clock::steady_point start = clock->steady();
    const auto budget = std::chrono::milliseconds(slice_budget_ms);
    int sent = 0;
    while (!pending.empty() && sent < max_slice_events) {
        zone_alarms& z = pending.front();
        if (z.next >= z.end) {
            pending.pop_front();
            continue;
        }
        // Copies: delivering may run code that calls the routine again.
        const QString server = z.server;
        const int zone = z.zone;
        const QDateTime time = z.time;
        const uint camera = z.cameras->at(z.next++);
        send_alarm(server, zone, camera, time);
        ++sent;
        if (sent % 32 == 0 && clock->steady() - start >= budget)
            break;
    }
    while (!pending.empty() && pending.front().next >= pending.front().end)
        pending.pop_front();
    // The next slice waits for the next turn of the event loop: whatever came
    // meanwhile (input, painting, streams) runs first.
    if (!pending.empty() && !slice_scheduled) {
        slice_scheduled = true;
        QMetaObject::invokeMethod(this, [this] { deliver_slice(); }, Qt::QueuedConnection);
    }
}

void zone_control::send_alarm(const QString& server, int zone, uint camera, const QDateTime& time)
{
    ++next_id;
    const QJsonObject object{
        {QStringLiteral("CTS"), static_cast<double>(time.toSecsSinceEpoch())},
        {QStringLiteral("CameraID"), static_cast<double>(camera)},
        {QStringLiteral("ControlledDeviceID"), 0},
        {QStringLiteral("CreationDate"), time.toString(QLatin1String(date_format))},
        {QStringLiteral("EventSubjectID"), alarm_subject},
        {QStringLiteral("EventSubjectName"), QStringLiteral("Тревога в зоне охраны (аварийный режим приложения)")},
        {QStringLiteral("ID"), static_cast<double>(first_id + next_id)},
        {QStringLiteral("SensorID"), 0},
        {QStringLiteral("SensorZoneID"), zone},
    };
    send_json(QJsonDocument(object), server);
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
