#include "db/events/manager.h"

#include "api/client.h"
#include "api/user_info.h"
#include "core/logs/journal.h"
#include "core/utils/clock.h"
#include "core/utils/desktop.h"
#include "core/utils/text_format.h"
#include "console/command.h"
#include "db/events/zone_control.h"
#include "db/events/sse_connection.h"
#include "db/server.h"
#include "db/servers.h"
#include "settings/manager.h"
#include "settings/user_settings.h"

#include <QtCore/QDebug>
#include <QtCore/QHash>
#include <QtCore/QJsonDocument>
#include <QtCore/QPair>
#include <QtCore/QSet>

#include <algorithm>

namespace db::events {

namespace {

// The history subjects: set by the server; 215 (bookmarks) where enabled.
const QList<int> history_subjects{121, 126};

void journal_warning(const QString& function, const QString& message)
{
    logs::journal::instance()->warning(logs::category::events, QString(), function, message, logs::flag::merge);
}

// The instant in the server's offset (unchanged without a server).
QDateTime to_server_time(const db::server* server, const QDateTime& time)
{
    return server && time.isValid() ? server->to_server_time(time) : time;
}

db::server* find_server(const QString& ident)
{
    return db::servers::instance()->find(ident);
}

} // namespace

// --- Tasks ---

GetEventsTask::GetEventsTask(common::camera::ident_list list, QList<int> subject_list, QDateTime up, QDateTime low,
                             pause_fn wait)
    : cameras(std::move(list))
    , subjects(std::move(subject_list))
    , upper(std::move(up))
    , lower(std::move(low))
    , pause(std::move(wait))
{
    setAutoDelete(true);
}

void GetEventsTask::run()
{
    if (cameras.isEmpty())
        return;
    const common::camera::ident camera = cameras.first();
    QJsonArray accumulated;
    for (int page_number = 1;; ++page_number) {
        db::server* server = find_server(camera.server);
        const QJsonArray page = server ? server->api()->getEvents({camera}, upper, upper_id, lower, 0, page_size,
                                                                  QString(), subjects)
                                       : QJsonArray();
        if (page.isEmpty())
            break;
        const quint64 last = event_number(page.last().toObject().value(QStringLiteral("ID")));
        for (const QJsonValue& e : page)
            accumulated.prepend(e);
        // The next page continues below the last event; IDs down to 1, a cursor that
        // does not fall (a page answered again) or too many pages end the paging.
        if (last <= 1 || (upper_id != 0 && last - 1 >= upper_id))
            break;
        if (page_number >= max_pages) {
            journal_warning(QStringLiteral("GetEventsTask"),
                            QStringLiteral("History paging of %1 stopped after %2 pages")
                                .arg(camera.to_string(), QString::number(max_pages)));
            break;
        }
        upper_id = last - 1;
        if (pause && !pause(page_pause_ms))
            break;
    }
    if (!accumulated.isEmpty())
        emit eventsReady(camera, accumulated, lower, upper);
}

GetFilteredEventsTask::GetFilteredEventsTask(event_filter given)
    : filter(std::move(given))
{
    setAutoDelete(true);
}

void GetFilteredEventsTask::run()
{
    for (auto it = filter.cameras.constBegin(); it != filter.cameras.constEnd(); ++it) {
        db::server* server = find_server(it.key());
        QJsonArray events;
        api::client::list_fault fault = api::client::list_fault::none;
        if (server) {
            events = server->api()->getEvents(it.value(), to_server_time(server, filter.to), filter.upper_id,
                                              to_server_time(server, filter.from), filter.lower_id, filter.count,
                                              QStringLiteral("DESC"), filter.subjects, &fault);
        }
        if (fault != api::client::list_fault::none) {
            journal_warning(QStringLiteral("GetFilteredEventsTask"),
                            QStringLiteral("Events request to server \"%1\" failed (%2)")
                                .arg(it.key().isEmpty() ? QStringLiteral("main") : it.key(), fault == api::client::list_fault::request ? QStringLiteral("request")
                                                                                         : QStringLiteral("not a list")));
            emit eventsFailedFilter(filter, it.key());
            continue;
        }
        const QString text = QString::fromUtf8(QJsonDocument(events).toJson(QJsonDocument::Compact));
        if (text.size() > max_debug_chars)
            qDebug().noquote() << text.left(max_debug_chars)
                               << QStringLiteral("… (%1 events, %2 characters in all)").arg(events.size()).arg(text.size());
        else
            qDebug().noquote() << text;
        emit eventsReadyFilter(filter, it.key(), events);
    }
}

// --- Manager ---

manager* manager::instance()
{
    static manager* const the_manager = new manager;
    return the_manager;
}

manager::manager(utils::clock* time_source)
    : mixins::console_handler(console::handler_type::sse)
    , mixins::logging::writer(logs::category::events, QString())
    , clock(utils::clock::or_system(time_source))
{
    setMaxThreadCount(max_threads);
    set_clock(clock);
    set_console_clock(clock);
    qRegisterMetaType<db::events::event_filter>("db::events::event_filter");
    qRegisterMetaType<db::events::event_ptr>("db::events::event_ptr");
    qRegisterMetaType<db::events::ident>("db::events::ident");
    common::camera::register_meta_types();
    db::register_sorted_objects();
    // The pause between history pages runs on the manager's clock: a pool thread
    // looks at it every pause_poll_ms and is woken at once when the manager stops.
    auto state = stop;
    utils::clock* pause_clock = clock;
    page_pause = [state, pause_clock](int ms) {
        const auto deadline = pause_clock->steady() + std::chrono::milliseconds(ms);
        std::unique_lock<std::mutex> lock(state->mutex);
        while (!state->stopping) {
            const auto left = deadline - pause_clock->steady();
            if (left <= std::chrono::steady_clock::duration::zero())
                return true;
            const auto slice = std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(pause_poll_ms));
            state->wake.wait_for(lock, slice);
        }
        return false;
    };
    db::servers::instance()->subscribe(this, {[this] { servers_loaded(); },
                                              [this](const QString& ident) { server_added(ident); }, nullptr,
                                              [this](const QString& ident) { server_removed(ident); }, nullptr});
    schedule_reconnects();
    schedule_cleanup();
}

manager::~manager()
{
    {
        std::lock_guard<std::mutex> lock(stop->mutex);
        stop->stopping = true;
    }
    stop->wake.notify_all();
    QThreadPool::clear();
    waitForDone();
    connections.clear();
    for (camera_history* h : histories) {
        delete h->events;
        delete h;
    }
}

void manager::set_page_pause(pause_fn pause)
{
    page_pause = std::move(pause);
}

void manager::schedule_reconnects()
{
    clock->single_shot(reconnect_interval_ms, this, [this] {
        retry_sse_connections();
        schedule_reconnects();
    });
}

void manager::schedule_cleanup()
{
    clock->single_shot(cleanup_interval_ms, this, [this] {
        {
            std::lock_guard<std::mutex> lock(data_mutex);
            cleanup();
        }
        schedule_cleanup();
    });
}

manager::camera_history* manager::find_history(const common::camera::ident& camera) const
{
    for (camera_history* h : histories) {
        if (h->camera == camera)
            return h;
    }
    return nullptr;
}

const manager::camera_history* manager::history_of(const common::camera::ident& camera) const
{
    return find_history(camera);
}

void manager::getEvents(common::camera::ident_list cameras, QDateTime start, QDateTime stop_date)
{
    if (cameras.isEmpty() || !cameras.first().is_valid())
        return;
    camera_history* history = find_history(cameras.first());
    if (history) {
        if (start < history->lower || history->upper < stop_date) {
            qDebug() << start << history->lower;
            if (start < history->lower)
                getEventsFromServer(cameras, start, history->lower);
            if (history->upper < stop_date) {
                qDebug() << history->upper << stop_date;
                getEventsFromServer(cameras, history->upper, stop_date);
            }
        }
        emit fetchSortedEvents(static_cast<int>(history->camera.id), history->events, history->camera);
        return;
    }
    history = new camera_history;
    history->camera = cameras.first();
    history->events = new QMap<unsigned long long, QJsonObject>;
    histories.append(history);
    emit fetchSortedEvents(static_cast<int>(history->camera.id), history->events, history->camera);
    getEventsFromServer(cameras, start, stop_date);
}

void manager::getEventsFromServer(common::camera::ident_list cameras, QDateTime start, QDateTime stop_date)
{
    QList<int> subject_list = history_subjects;
    if (!cameras.isEmpty()) {
        if (db::server* server = find_server(cameras.first().server)) {
            if (server->api()->getUserInfo().bookmarks_enabled)
                subject_list.append(subject::archive_bookmark);
        }
    }
    auto* task = new GetEventsTask(cameras, subject_list, stop_date, start, page_pause);
    QObject::connect(task, &GetEventsTask::eventsReady, this, &manager::onEventsReady, Qt::QueuedConnection);
    QThreadPool::start(task, 0);
}

void manager::onEventsReady(common::camera::ident camera, QJsonArray events, QDateTime lowerDate, QDateTime upperDate)
{
    camera_history* history = find_history(camera);
    if (!history) {
        history = new camera_history;
        history->camera = camera;
        history->events = new QMap<unsigned long long, QJsonObject>;
        histories.append(history);
    }
    for (const QJsonValue& e : events) {
        const QJsonObject object = e.toObject();
        history->events->insert(event_number(object.value(QStringLiteral("ID"))), object);
    }
    if (history->lower.isNull() || lowerDate < history->lower)
        history->lower = lowerDate;
    if (history->upper.isNull() || history->upper < upperDate)
        history->upper = upperDate;
    emit fetchSortedEvents(static_cast<int>(history->camera.id), history->events, history->camera);
}

void manager::getFilteredEvents(db::events::event_filter filter)
{
    auto* task = new GetFilteredEventsTask(filter);
    QObject::connect(task, &GetFilteredEventsTask::eventsReadyFilter, this, &manager::eventsReadyFilter,
                     Qt::QueuedConnection);
    QObject::connect(task, &GetFilteredEventsTask::eventsFailedFilter, this, &manager::eventsFailedFilter,
                     Qt::QueuedConnection);
    QThreadPool::start(task, 0);
}

void manager::refresh_camera_events(const common::camera::ident& camera, const QDateTime& start, const QDateTime& stop_date)
{
    if (!camera.is_valid())
        return;
    db::server* server = find_server(camera.server);
    if (!server)
        return;
    getEventsFromServer({camera}, to_server_time(server, start), to_server_time(server, stop_date));
}

bool manager::refresh_history_event(const ident& id)
{
    for (camera_history* h : histories) {
        if (h->camera.server != id.server)
            continue;
        const auto found = h->events->find(id.id);
        if (found == h->events->end())
            continue;
        const QJsonObject object = found.value();
        const QJsonValue time = object.contains(QStringLiteral("Time")) ? object.value(QStringLiteral("Time"))
                                                                       : object.value(QStringLiteral("TS"));
        const qint64 t = static_cast<qint64>(time.toVariant().toLongLong());
        h->events->erase(found);
        emit fetchSortedEvents(static_cast<int>(h->camera.id), h->events, h->camera);
        refresh_camera_events(h->camera, QDateTime::fromSecsSinceEpoch(t - 1, Qt::UTC),
                              QDateTime::fromSecsSinceEpoch(t + 2, Qt::UTC));
        return true;
    }
    return false;
}

void manager::notify_event_deleted(const ident& id)
{
    refresh_history_event(id);
    emit event_deleted(id);
}

void manager::notify_event_updated(const ident& id, const QString& description)
{
    refresh_history_event(id);
    emit event_updated(id, description);
}

bool manager::is_subject_known(const event_ptr& event) const
{
    return event && subjects.contains(event->subject_id);
}

bool manager::passes_events_filter(const event_ptr& event) const
{
    return is_subject_known(event)
           && settings::manager::instance()->user_settings().events.notifications.journal_enabled(event);
}

bool manager::passes_popup_filter(const event_ptr& event) const
{
    return is_subject_known(event)
           && settings::manager::instance()->user_settings().events.notifications.popup_enabled(event);
}

void manager::reload_event_subjects()
{
    subjects.clear();
    // The cameras each subject holds so far, to merge the records of several servers
    // in linear time.
    QHash<int, QSet<QPair<QString, uint>>> held;
    for (db::server* server : db::servers::instance()->list()) {
        for (const QJsonValue& element : server->api()->GetFilterEventSubjectIDsWithCameraIDs()) {
            event_subject record;
            record.read(element.toObject(), server->ident());
            if (record.id == 0)
                continue;
            auto present = subjects.find(record.id);
            QSet<QPair<QString, uint>>& cameras = held[record.id];
            if (present == subjects.end()) {
                for (const common::camera::ident& camera : record.cameras)
                    cameras.insert({camera.server, camera.id});
                subjects.insert(record.id, record);
                continue;
            }
            for (const common::camera::ident& camera : record.cameras) {
                if (!cameras.contains({camera.server, camera.id})) {
                    cameras.insert({camera.server, camera.id});
                    present->cameras.append(camera);
                }
            }
        }
    }
    emit event_subjects_updated();
}

// --- Cache ---

event_ptr manager::cached_event(const ident& id)
{
    std::lock_guard<std::mutex> lock(data_mutex);
    return cache.value(id).event;
}

QList<manager::record> manager::params() const
{
    return standard_params();
}

void manager::set_enabled(bool value)
{
    std::lock_guard<std::mutex> lock(settings_mutex);
    if (enabled == value)
        return;
    enabled = value;
    if (!value) {
        cache.clear();
        cache_order.clear();
        cache_bytes = 0;
        memory_used = 0;
    }
}

void manager::set_max_count(qint64 value)
{
    std::lock_guard<std::mutex> lock(settings_mutex);
    if (value == max_count)
        return;
    if (value < 0 || value > max_cache_count) {
        warning(QStringLiteral("set_max_count"), QStringLiteral("Invalid max count: %1").arg(value));
        return;
    }
    max_count = value;
    trim_lifetime();
    trim_count();
}

void manager::set_max_lifecycle(int minutes)
{
    std::lock_guard<std::mutex> lock(settings_mutex);
    const duration value = std::chrono::minutes(minutes);
    if (value == max_lifecycle)
        return;
    if (minutes < 0 || minutes > max_cache_minutes) {
        warning(QStringLiteral("set_max_lifecycle"), QStringLiteral("Invalid minute count: %1").arg(minutes));
        return;
    }
    max_lifecycle = value;
    trim_lifetime();
    trim_count();
}

qint64 manager::count()
{
    std::lock_guard<std::mutex> lock(data_mutex);
    return cache.size();
}

QList<manager::record> manager::counters()
{
    std::lock_guard<std::mutex> lock(data_mutex);
    return standard_counters(cache.size());
}

qint64 manager::cached_picture_bytes()
{
    std::lock_guard<std::mutex> lock(data_mutex);
    return cache_bytes;
}

void manager::do_clear()
{
    cache.clear();
    cache_order.clear();
    cache_bytes = 0;
    memory_used = 0;
}

void manager::cleanup()
{
    trim_lifetime();
    trim_count();
}

void manager::trim_lifetime()
{
    if (cache.isEmpty() || max_lifecycle.count() == 0)
        return;
    // One pass over the order: the entries that stay keep their order. The clock
    // is read once: reading it may cost a system call, and this runs per event.
    const time_point moment = now();
    QVector<ident> kept;
    kept.reserve(cache_order.size());
    for (const ident& id : qAsConst(cache_order)) {
        const auto it = cache.find(id);
        if (it == cache.end())
            continue;
        if (it->stamp + max_lifecycle < moment) {
            cache_bytes -= it->bytes;
            cache.erase(it);
        } else {
            kept.append(id);
        }
    }
    cache_order.swap(kept);
}

void manager::trim_lifetime_when_due()
{
    const time_point moment = now();
    if (moment >= last_lifetime_trim && moment - last_lifetime_trim < lifetime_trim_interval)
        return;
    last_lifetime_trim = moment;
    trim_lifetime();
}

void manager::trim_count()
{
    if (cache.isEmpty() || max_count <= 0)
        return;
    drop_oldest(cache_order.size() - static_cast<int>(max_count));
}

void manager::trim_bytes()
{
    int n = 0;
    qint64 left = cache_bytes;
    while (left > max_cache_bytes && n < cache_order.size())
        left -= cache.value(cache_order.at(n++)).bytes;
    drop_oldest(n);
}

void manager::drop_oldest(int n)
{
    if (n <= 0)
        return;
    for (int i = 0; i < n; ++i) {
        const auto it = cache.find(cache_order.at(i));
        if (it == cache.end())
            continue;
        cache_bytes -= it->bytes;
        cache.erase(it);
    }
    cache_order.remove(0, n);
}

// --- Event streams ---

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

void manager::s_sse_data(const QString& server, event_ptr event)
{
    const QString tag = QStringLiteral("s_sse_data");
    const ident id{event->server, event->id};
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

// --- Console ---

void manager::print(const QStringList& lines, bool is_error)
{
    print_console_command_results(lines, is_error);
}

bool manager::handle_command(const console::command& command, const QList<QVariant>& arguments, const QString& text)
{
    const auto server_argument = [&](QString& typed) {
        typed = arguments.value(0).toString();
        return typed == QLatin1String("main") ? QString() : typed;
    };
    const auto find_connection = [&](const QString& typed, const QString& ident) {
        const auto connection = connections.value(ident);
        if (!connection)
            print({QStringLiteral("Server \"%1\" not found").arg(typed)}, true);
        return connection;
    };
    switch (command.id) {
    case 6: {
        QString typed;
        const QString ident = server_argument(typed);
        const auto connection = find_connection(typed, ident);
        if (!connection)
            return false;
        const time_rules rules{{0, [ident](const QVariant& value) -> QVariant {
                                    if (value.isNull())
                                        return value;
                                    const db::server* server = find_server(ident);
                                    if (!server)
                                        return QVariant();
                                    return to_server_time(server, value.toDateTime());
                                }}};
        connection->parse_sse(console_command_process_string(arguments.value(1).toString(), rules));
        return true;
    }
    case 7:
    case 8: {
        QString typed;
        const QString ident = server_argument(typed);
        const auto connection = find_connection(typed, ident);
        if (!connection)
            return false;
        const bool enable = command.id == 8;
        const QString word = enable ? QStringLiteral("enabled") : QStringLiteral("disabled");
        if (connection->allowed == enable) {
            print({QStringLiteral("Server \"%1\" already %2").arg(typed, word)});
            return true;
        }
        connection->allowed = enable;
        if (enable) {
            queue_reconnect(connection->server());
        } else {
            connection->disconnect();
            if (connection->handlers.status)
                connection->handlers.status(connection->server(), false);
            if (connection->handlers.closed)
                connection->handlers.closed(connection->server());
        }
        print({QStringLiteral("Server \"%1\" %2").arg(typed, word)});
        return true;
    }
    case 9: {
        QStringList lines{QStringLiteral("SSE functionality is %1")
                              .arg(sse_flag ? QStringLiteral("available") : QStringLiteral("not available")),
                          QStringLiteral("Servers:")};
        for (auto it = connections.constBegin(); it != connections.constEnd(); ++it) {
            lines << QStringLiteral("  Server \"%1\":").arg(it.key().isEmpty() ? QStringLiteral("main") : it.key());
            const auto rows = it.value()->status_info();
            int longest = 0;
            for (const auto& row : rows)
                longest = qMax(longest, row.first.size());
            const int width = (longest + 3) / 2 * 2;
            for (const auto& row : rows)
                lines << QStringLiteral("    %1%2").arg(QString(row.first + QLatin1Char(':')).leftJustified(width),
                                                        row.second.toString());
        }
        print(lines);
        return true;
    }
    case 10:
        sse_flag = false;
        emit sse_allowed(false);
        print({QStringLiteral("SSE reported as turned %1").arg(QStringLiteral("off"))});
        return true;
    case 11: {
        for (const auto& connection : connections) {
            if (!connection->node.isEmpty())
                sse_flag = true;
        }
        emit sse_allowed(true);
        print({QStringLiteral("SSE reported as turned %1").arg(QStringLiteral("on"))});
        return true;
    }
    default:
        unhandled_console_command(text);
        return false;
    }
}

} // namespace db::events
