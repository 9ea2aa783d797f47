// db::events::manager: one event stream per server, its reconnects, the events it
// hands in and the emergency routines run while streams are down.
#include "db/events/manager.h"

#include "api/client.h"
#include "api/user_info.h"
#include "core/utils/clock.h"
#include "core/utils/desktop.h"
#include "core/utils/text_format.h"
#include "db/events/manager_local.h"
#include "db/events/sse_connection.h"
#include "db/events/zone_control.h"
#include "db/server.h"
#include "db/servers.h"
#include "settings/manager.h"
#include "settings/user_settings.h"

#include <QtCore/QDebug>

#include <algorithm>

namespace db::events {

void manager::add_sse_server(db::server* server)
{
    if (!server)
        return;
    const api::user_info user = server->api()->getUserInfo();
    if (user.event_source_address.isEmpty())
        return;
    if (!sse_flag) {
        sse_flag = true;
        info(QStringLiteral("add_sse_server"), QStringLiteral("Enabling application SSE functionality"));
        emit sse_allowed(true);
    }
    auto connection = std::make_shared<db::events::sse_connection>(server->ident(), clock);
    connection->handlers.closed = [this](const QString& s) { s_sse_closed(s); };
    connection->handlers.data = [this](const QString& s, event_ptr e) { s_sse_data(s, std::move(e)); };
    connection->handlers.error = [this](const QString& s, int code) {
        s_sse_error(s, static_cast<QAbstractSocket::SocketError>(code));
    };
    connection->handlers.status = [this](const QString& s, bool up) { s_sse_status(s, up); };
    connection->node = user.event_source_address;
    connections.insert(server->ident(), connection);
    connect_sse(server);
    if (user.guard_user) {
        if (!guard_zone_routine)
            guard_zone_routine = std::make_unique<emergency_routines::zone_control>([this] { return subjects; }, clock,
                                                                                     zone_interval_ms);
        emergency_routines::zone_control* routine = guard_zone_routine.get();
        register_emergency_routine(QStringLiteral("guard_zones"),
                                   [routine](const QString& s, bool up, deliver_fn deliver) { (*routine)(s, up, deliver); });
    }
}

void manager::connect_sse(db::server* server)
{
    if (!server)
        return;
    const auto connection = connections.value(server->ident());
    if (!connection)
        return;
    const QUrl url(QStringLiteral("%1/events/%2").arg(connection->node, server->api()->getSessionID()));
    connection->connect(url, settings::manager::instance()->app_settings().settings.sse.ignore_ssl_errors);
}

void manager::remove_sse_server(const QString& server)
{
    const auto connection = connections.value(server);
    if (!connection)
        return;
    if (connection->is_connected())
        connection->disconnect();
    connections.remove(server);
    if (connections.isEmpty() && sse_flag) {
        sse_flag = false;
        emit sse_allowed(false);
    }
}

void manager::restart_sse()
{
    connections.clear();
    for (db::server* server : db::servers::instance()->list())
        add_sse_server(server);
}

bool manager::is_sse_connected(const QString& server) const
{
    const auto connection = connections.value(server);
    return connection && connection->is_connected();
}

bool manager::is_sse_first_attempt_running(const QString& server) const
{
    const auto connection = connections.value(server);
    return connection && connection->state() == db::events::sse_connection::connection_state::connecting
        && connection->reconnects == 0;
}

bool manager::all_sse_connected() const
{
    for (const auto& connection : connections) {
        if (!connection->is_connected())
            return false;
    }
    return true;
}

void manager::servers_loaded()
{
    reload_event_subjects();
    restart_sse();
}

void manager::server_added(const QString& ident)
{
    reload_event_subjects();
    add_sse_server(find_server(ident));
}

void manager::server_removed(const QString& ident)
{
    remove_sse_server(ident);
    reload_event_subjects();
}

void manager::queue_reconnect(const QString& server)
{
    if (!reconnect_queue.contains(server))
        reconnect_queue.append(server);
}

void manager::s_sse_closed(const QString& server)
{
    const auto connection = connections.value(server);
    if (!connection)
        return;
    qDebug() << "s_sse_closed" << "finished";
    connection->disconnect();
    queue_reconnect(connection->server());
    run_routines(connection);
}

void manager::s_sse_error(const QString& server, QAbstractSocket::SocketError code)
{
    const auto connection = connections.value(server);
    if (!connection)
        return;
    QString name;
    QDebug(&name).noquote().nospace() << code;
    error(QStringLiteral("s_sse_error"), QStringLiteral("Error: %1").arg(name));
    connection->disconnect();
    queue_reconnect(connection->server());
}

void manager::s_sse_status(const QString& server, bool connected)
{
    if (!connected)
        queue_reconnect(server);
    const QString text = tr("SSE %1 for %2")
                             .arg(connected ? tr("connected") : tr("disconnected"), server.isEmpty() ? tr("main") : server);
    if (connected)
        info(QStringLiteral("s_sse_status"), text);
    else
        warning(QStringLiteral("s_sse_status"), text);
    emit sse_connection(server, connected);
    if (const auto connection = connections.value(server))
        run_routines(connection);
}

qint64 manager::waited_ms(const db::events::event& e) const
{
    return e.arrived_ms < 0 ? 0 : std::max<qint64>(0, clock->steady_ms() - e.arrived_ms);
}

bool manager::remember(const ident& id)
{
    if (seen.contains(id))
        return false;
    seen.insert(id);
    seen_order.push_back(id);
    while (seen_order.size() > size_t(max_seen_events)) {
        seen.remove(seen_order.front());
        seen_order.pop_front();
    }
    return true;
}

void manager::s_sse_data(const QString& server, event_ptr event)
{
    const QString tag = QStringLiteral("s_sse_data");
    const ident id{event->server, event->id};
    // An event already seen is not new: a server sends its last events again after
    // a reconnect. It raises no sound, popup or alarm and does not reach the journal
    // again; the cache keeps its first copy, its stamp renewed.
    const bool is_new = remember(id);
    bool caching = false;
    {
        std::lock_guard<std::mutex> lock(settings_mutex);
        caching = enabled;
    }
    if (caching) {
        std::lock_guard<std::mutex> data_lock(data_mutex);
        auto found = cache.find(id);
        if (found == cache.end()) {
            debug(tag, QStringLiteral("Adding SSE event %1 to cache").arg(id.to_string()));
            // Without waiting for the picture's decode: its size is known.
            const QSize picture = event->image_size();
            const qint64 bytes = picture.isValid() ? qint64(4) * picture.height() * picture.width() : 0;
            cache.insert(id, {now(), event, bytes});
            cache_order.append(id);
            cache_bytes += bytes;
            std::lock_guard<std::mutex> settings_lock(settings_mutex);
            trim_lifetime_when_due();
            trim_count();
            trim_bytes();
        } else {
            debug(tag, QStringLiteral("SSE event %1 in cache").arg(id.to_string()));
            found->stamp = now();
        }
    }
    if (!is_new) {
        debug(tag, QStringLiteral("SSE event %1 seen before: not new").arg(id.to_string()));
        return;
    }
    // One arg call: texts from the server may hold "%1" themselves.
    info(tag, tr("SSE event %1: %2 (\"%3\"), named \"%4\", for %5 @ %6")
                  .arg(id.to_string(), QString::number(event->subject_id), event->subject_name, event->name,
                       event->camera.to_string(), utils::date_time_text(event->time, false, false)));
    const auto& notifications = settings::manager::instance()->user_settings().events.notifications;
    if (is_subject_known(event) && notifications.sound_enabled(event)) {
        if (notifications.sound.isEmpty())
            utils::play_alarm_sound();
        else
            utils::play_alarm_sound(notifications.sound);
    }
    emit sse_event(server, event);
}

void manager::run_routines(const std::shared_ptr<db::events::sse_connection>& connection)
{
    const deliver_fn deliver = [this](const QString& s, event_ptr e) { s_sse_data(s, std::move(e)); };
    const auto table = routines;
    for (const emergency_routine& routine : table)
        routine(connection->server(), connection->is_connected(), deliver);
}

bool manager::register_emergency_routine(const QString& name, emergency_routine routine)
{
    if (!routine || routines.contains(name))
        return false;
    routines.insert(name, routine);
    info(QStringLiteral("register_emergency_routine"), QStringLiteral("Registered emergency routine \"%1\"").arg(name));
    const deliver_fn deliver = [this](const QString& s, event_ptr e) { s_sse_data(s, std::move(e)); };
    const auto table = connections;
    for (const auto& connection : table) {
        if (connection->state() == db::events::sse_connection::connection_state::disconnected)
            routine(connection->server(), false, deliver);
    }
    return true;
}

void manager::retry_sse_connections()
{
    if (reconnect_queue.isEmpty())
        return;
    const QStringList queued = reconnect_queue;
    reconnect_queue.clear();
    for (const QString& ident : queued) {
        const auto connection = connections.value(ident);
        if (!connection || !connection->allowed)
            continue;
        ++connection->reconnects;
        connect_sse(find_server(ident));
    }
}

} // namespace db::events
