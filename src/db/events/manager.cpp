#include "db/events/manager.h"

#include "api/client.h"
#include "api/user_info.h"
#include "core/logs/journal.h"
#include "core/utils/clock.h"
#include "core/utils/run_aside.h"
#include "console/command.h"
#include "db/events/manager_local.h"
#include "db/events/sse_connection.h"
#include "db/events/zone_control.h"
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

// The servers of the filter whose every listed camera it asks for (GUI thread: the
// camera lists are read here). Sending "[0]" for them keeps the request small
// however many cameras the account holds.
QSet<QString> servers_asked_whole(const event_filter& filter)
{
    QSet<QString> whole;
    for (auto it = filter.cameras.constBegin(); it != filter.cameras.constEnd(); ++it) {
        const db::server* server = find_server(it.key());
        if (!server || it.value().isEmpty())
            continue;
        QSet<uint> asked;
        asked.reserve(it.value().size());
        for (const common::camera::ident& camera : it.value())
            asked.insert(camera.id);
        const QJsonArray listed = server->cameras();
        bool every = !listed.isEmpty();
        for (const QJsonValue& camera : listed) {
            if (!asked.contains(uint(camera.toObject().value(QStringLiteral("CameraID")).toInt()))) {
                every = false;
                break;
            }
        }
        if (every)
            whole.insert(it.key());
    }
    return whole;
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

GetFilteredEventsTask::GetFilteredEventsTask(event_filter given, QSet<QString> whole)
    : filter(std::move(given))
    , every_camera(std::move(whole))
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
            const common::camera::ident_list asked =
                every_camera.contains(it.key()) ? common::camera::ident_list() : it.value();
            events = server->api()->getEvents(asked, to_server_time(server, filter.to), filter.upper_id,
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
        // A page holds at most what was asked: a server that answers more would put
        // all of it into the journal's table at once.
        if (filter.count > 0 && events.size() > filter.count) {
            const int answered = events.size();
            QJsonArray page;
            for (int i = 0; i < filter.count; ++i)
                page.append(events.at(i));
            events = page;
            journal_warning(QStringLiteral("GetFilteredEventsTask"),
                            QStringLiteral("Server \"%1\" answered %2 events; the %3 past the page of %4 are dropped")
                                .arg(it.key().isEmpty() ? QStringLiteral("main") : it.key())
                                .arg(answered)
                                .arg(answered - filter.count)
                                .arg(filter.count));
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
                                              [this](const QString& ident) { server_removed(ident); }, nullptr, nullptr});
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
    auto* task = new GetFilteredEventsTask(filter, servers_asked_whole(filter));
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
    // Each subject lists every camera it applies to: with thousands of cameras the
    // replies are megabytes, read and merged on a thread of their own while this
    // thread's events go on.
    const QList<db::server*> servers = db::servers::instance()->list();
    QMap<int, event_subject> fresh;
    utils::run_aside([&servers, &fresh] {
        // The cameras each subject holds so far, to merge the records of several
        // servers in linear time.
        QHash<int, QSet<QPair<QString, uint>>> held;
        for (db::server* server : servers) {
            for (const QJsonValue& element : server->api()->GetFilterEventSubjectIDsWithCameraIDs()) {
                event_subject record;
                record.read(element.toObject(), server->ident());
                if (record.id == 0)
                    continue;
                auto present = fresh.find(record.id);
                QSet<QPair<QString, uint>>& cameras = held[record.id];
                if (present == fresh.end()) {
                    for (const common::camera::ident& camera : record.cameras)
                        cameras.insert({camera.server, camera.id});
                    fresh.insert(record.id, record);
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
    });
    subjects = fresh;
    emit event_subjects_updated();
}

} // namespace db::events
