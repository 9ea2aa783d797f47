// The process-wide hub of server events: event history of cameras for the
// timelines and journal queries, both run on its own pool of 10 threads; the cache
// of streamed events; the event subjects of the servers; one event stream per
// server, reconnected every second while it is down; the emergency routines that
// stand in for a stream that is down; and the console's "sse" commands.
// GUI thread, apart from the tasks' run.
#pragma once

#include "core/mixins/cache_storage.h"
#include "core/mixins/logging/writer.h"
#include "common/camera/ident.h"
#include "console/console_handler.h"
#include "db/events/event.h"
#include "db/events/event_filter.h"
#include "db/events/ident.h"
#include "db/sorted_objects.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QRunnable>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QThreadPool>
#include <QtCore/QVector>
#include <QtNetwork/QAbstractSocket>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace utils {
class clock;
}

namespace db {
class server;
}

namespace db::events {

class sse_connection;
namespace emergency_routines {
class zone_control;
}

// Waits up to ms milliseconds on a pool thread; false when the wait was cut short
// because its owner stops.
using pause_fn = std::function<bool(int ms)>;

// A camera's events for the timelines, paged backwards from the newest.
class GetEventsTask : public QObject, public QRunnable
{
    Q_OBJECT

public:
    // Pages this long and at most this many of them per task.
    static constexpr int page_size = 100;
    static constexpr int max_pages = 1000;
    static constexpr int page_pause_ms = 200;

    GetEventsTask(common::camera::ident_list cameras, QList<int> subjects, QDateTime upper, QDateTime lower,
                  pause_fn pause);
    void run() override;

    common::camera::ident_list cameras;
    QList<int> subjects;
    QDateTime upper;
    QDateTime lower;
    quint64 upper_id = 0; // the paging cursor

signals:
    void eventsReady(common::camera::ident camera, QJsonArray events, QDateTime lowerDate, QDateTime upperDate);

private:
    pause_fn pause;
};

// One query of the events journal, one answer per server: its events, or the
// failure of its request.
class GetFilteredEventsTask : public QObject, public QRunnable
{
    Q_OBJECT

public:
    // Each reply goes to the Qt debug output cut to this many characters (a journal
    // page may be megabytes of text).
    static constexpr int max_debug_chars = 4096;

    // every_camera: the servers whose every camera the filter asks for; their requests
    // name no camera, which the API reads as all of them.
    explicit GetFilteredEventsTask(event_filter filter, QSet<QString> every_camera = {});
    void run() override;

    event_filter filter;
    QSet<QString> every_camera;

signals:
    void eventsReadyFilter(db::events::event_filter filter, QString server_ident, QJsonArray events);
    // The server's request failed or its answer was not a list of events.
    void eventsFailedFilter(db::events::event_filter filter, QString server_ident);
};

class manager : public QThreadPool,
                public mixins::cache_storage,
                public mixins::console_handler,
                public mixins::logging::writer
{
    Q_OBJECT

public:
    using deliver_fn = std::function<void(const QString& server, event_ptr event)>;
    using emergency_routine = std::function<void(const QString& server, bool connected, deliver_fn deliver)>;

    struct camera_history {
        common::camera::ident camera;
        QDateTime lower; // the widest interval answered so far; null until then
        QDateTime upper;
        // Keyed by "ID"; allocated once, owned by the manager, handed out by pointer.
        QMap<unsigned long long, QJsonObject>* events = nullptr;
    };

    struct cache_entry {
        time_point stamp;
        event_ptr event;
        qint64 bytes = 0; // its picture's memory
    };

    static constexpr int max_threads = 10;
    static constexpr int reconnect_interval_ms = 1000;
    static constexpr int cleanup_interval_ms = 60000;
    // The cache holds at most this many events, also when its count is unset or 0.
    static constexpr qint64 max_cache_count = 1000;
    // Streamed events drop expired cache entries at most this often; an entry may
    // so outlive its lifetime by up to this much.
    static constexpr std::chrono::milliseconds lifetime_trim_interval{1000};
    static constexpr int max_cache_minutes = 120;
    // The pictures of the cached events hold at most this much memory, whatever the
    // count allows: the oldest entries go first.
    static constexpr qint64 max_cache_bytes = 256LL * 1024 * 1024;
    // The idents of the latest streamed events, kept apart from the cache (which may
    // be off, or let them go within a second in a flood): an event whose ident is
    // among them is not new. A server sends its last events again after a reconnect.
    static constexpr int max_seen_events = 100000;
    // How often a paused history task looks at the clock.
    static constexpr int pause_poll_ms = 10;

    // The process-wide manager, created on the first call (GUI thread).
    static manager* instance();

    // clock: the reconnect and clean-up timers and the cache stamps (nullptr: the
    // system clock). Tests build their own managers.
    explicit manager(utils::clock* clock = nullptr);
    ~manager() override;

    // The history tasks' pause between pages; by default it waits on the manager's
    // clock and ends early when the manager is destroyed.
    void set_page_pause(pause_fn pause);

    // --- Queries (Part of the timelines and the journal) ---
    void refresh_camera_events(const common::camera::ident& camera, const QDateTime& start, const QDateTime& stop);
    void notify_event_deleted(const ident& id);
    void notify_event_updated(const ident& id, const QString& description);
    bool refresh_history_event(const ident& id);
    // The streamed event was seen before (same server and id): among the last
    // max_seen_events idents.
    bool seen_before(const ident& id) const { return seen.contains(id); }
    // How long ago, on the manager's clock, the event's bytes reached the program
    // from its stream; 0 for an event that came another way.
    qint64 waited_ms(const db::events::event& e) const;
    // The cached streamed event, or null; the stamp stays.
    event_ptr cached_event(const ident& id);
    QMap<int, event_subject> event_subjects() const { return subjects; }
    bool is_subject_known(const event_ptr& event) const;
    bool passes_events_filter(const event_ptr& event) const;
    bool passes_popup_filter(const event_ptr& event) const;
    // Asks every server for its subjects and merges them (read on a thread of their
    // own while this thread's events go on); the former subjects stay until the new
    // ones are there. GUI thread.
    void reload_event_subjects();
    // The camera's history, or null.
    const camera_history* history_of(const common::camera::ident& camera) const;

    // --- Cache ---
    QList<record> params() const override;
    void set_enabled(bool enabled) override;
    void set_max_count(qint64 count) override;
    void set_max_lifecycle(int minutes) override;
    qint64 count() override;
    // The memory of the cached events' pictures (depth × height × width ÷ 8 each).
    qint64 cached_picture_bytes();
    bool lifecycle_supported() const override { return true; }
    bool memory_tracking() const override { return false; }
    QList<record> counters() override;

    // --- Event streams ---
    void add_sse_server(db::server* server);
    void remove_sse_server(const QString& server);
    void restart_sse();
    bool is_sse_allowed() const { return sse_flag; }
    bool is_sse_connected(const QString& server) const;
    // True while the first connection attempt of the server's stream is under way:
    // no attempt has failed yet, and when this one fails or passes its deadline
    // the stream reports the loss itself (sse_connection with false).
    bool is_sse_first_attempt_running(const QString& server) const;
    bool all_sse_connected() const;
    QStringList sse_servers() const { return connections.keys(); }
    bool register_emergency_routine(const QString& name, emergency_routine routine);
    // The guard-zone routine, made for the first guard user's server; null before.
    emergency_routines::zone_control* zone_routine() const { return guard_zone_routine.get(); }
    // Its poll interval (tests); set before the routine is made.
    void set_zone_interval(int ms) { zone_interval_ms = ms; }
    void retry_sse_connections();
    // The stream of a server, or null (tests, the status table).
    std::shared_ptr<db::events::sse_connection> connection_of(const QString& server) const
    {
        return connections.value(server);
    }
    QStringList pending_reconnects() const { return reconnect_queue; }

    // The server registry's notices (the manager subscribes in its constructor):
    // its servers loaded, one added, one removed.
    void servers_loaded();
    void server_added(const QString& ident);
    void server_removed(const QString& ident);

    bool handle_command(const console::command& command, const QList<QVariant>& arguments,
                        const QString& text) override;

public slots:
    void getEvents(common::camera::ident_list cameras, QDateTime startDate, QDateTime stopDate);
    void getEventsFromServer(common::camera::ident_list cameras, QDateTime startDate, QDateTime stopDate);
    void onEventsReady(common::camera::ident camera, QJsonArray events, QDateTime lowerDate, QDateTime upperDate);
    void getFilteredEvents(db::events::event_filter filter);

signals:
    void event_deleted(db::events::ident id);
    void event_updated(db::events::ident id, QString description);
    // The history's events of a camera; camera names it whole (server and number).
    void fetchSortedEvents(int cameraID, QMap<unsigned long long, QJsonObject>* events, common::camera::ident camera);
    void eventsReadyFilter(db::events::event_filter filter, QString server_ident, QJsonArray events);
    // re-emitted for every failed server of a GetFilteredEventsTask, in place of its
    // eventsReadyFilter
    void eventsFailedFilter(db::events::event_filter filter, QString server_ident);
    void event_subjects_updated();
    void sse_allowed(bool allowed);
    void sse_connection(QString server, bool connected);
    void sse_event(QString server, db::events::event_ptr event);

protected:
    void do_clear() override;
    void cleanup() override;

private:
    void s_sse_closed(const QString& server);
    void s_sse_data(const QString& server, event_ptr event);
    // Adds the ident to the seen ones, the oldest going past max_seen_events; false
    // when it was there.
    bool remember(const ident& id);
    void s_sse_error(const QString& server, QAbstractSocket::SocketError error);
    void s_sse_status(const QString& server, bool connected);

    void connect_sse(db::server* server);
    void run_routines(const std::shared_ptr<db::events::sse_connection>& connection);
    void queue_reconnect(const QString& server);
    void trim_lifetime();
    // trim_lifetime at most once per lifetime_trim_interval of the clock: it walks
    // the whole cache, and streamed events come by the thousand a second.
    void trim_lifetime_when_due();
    void trim_count();
    void trim_bytes();
    // Removes the first n entries of cache_order from the cache and the order.
    void drop_oldest(int n);
    void schedule_reconnects();
    void schedule_cleanup();
    camera_history* find_history(const common::camera::ident& camera) const;
    void print(const QStringList& lines, bool error = false);

    utils::clock* clock = nullptr;
    // Wakes paused history tasks when the manager goes away.
    struct stop_state {
        std::mutex mutex;
        std::condition_variable wake;
        bool stopping = false;
    };
    std::shared_ptr<stop_state> stop = std::make_shared<stop_state>();
    pause_fn page_pause;

    QMap<ident, cache_entry> cache;
    QVector<ident> cache_order;
    time_point last_lifetime_trim{};
    qint64 cache_bytes = 0;
    QList<camera_history*> histories;
    QMap<int, event_subject> subjects;

    // The idents of the streamed events, oldest first in seen_order.
    QSet<ident> seen;
    std::deque<ident> seen_order;

    QMap<QString, std::shared_ptr<db::events::sse_connection>> connections;
    QStringList reconnect_queue;
    bool sse_flag = false;
    QMap<QString, emergency_routine> routines;
    int zone_interval_ms = 10000;
    std::unique_ptr<emergency_routines::zone_control> guard_zone_routine;
};

} // namespace db::events
