// The emergency routine of guard users: while the event stream of one or more
// servers is down, it polls their guard zones on a timer and hands in the events
// the streams would have brought: one zone update per server and poll, and one
// guard-zone alarm per camera whenever a zone newly shows the alert state. Alarms
// (zones × cameras of them) are delivered in slices of at most max_slice_events
// and about slice_budget_ms each, one slice per turn of the event loop, so that
// the GUI thread is never held for long; one poll raises at most max_poll_alarms.
// GUI thread only.
#pragma once

#include "core/logs/record.h"
#include "db/events/event.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QStringList>

#include <deque>
#include <functional>
#include <memory>

namespace utils {
class clock;
}

namespace db::events::emergency_routines {

class zone_control : public QObject
{
public:
    using deliver_fn = std::function<void(const QString& server, event_ptr event)>;
    // The event subjects of all servers (the manager's table).
    using subjects_fn = std::function<QMap<int, event_subject>()>;

    static constexpr int poll_interval_ms = 10000;
    static constexpr int update_subject = 422;
    static constexpr int alarm_subject = 435;
    static constexpr qint64 first_id = 100000000;
    static constexpr int max_slice_events = 1000;
    static constexpr int slice_budget_ms = 50;
    // The most alarms one poll raises, over all its servers and zones; the rest
    // are left out with one warning naming their count.
    static constexpr qint64 max_poll_alarms = 10000;

    // clock: the poll timer and the event times (nullptr: the system clock).
    explicit zone_control(subjects_fn subjects, utils::clock* clock = nullptr, int interval_ms = poll_interval_ms);

    // A stream's notice: its server, whether it is up, and how events are handed
    // in (kept from the first call that brings one).
    void operator()(const QString& server, bool connected, const deliver_fn& deliver);
    // One tick: the zones of every failed server.
    void poll();
    // Logs the document, makes the event and hands it in.
    void send_json(const QJsonDocument& document, const QString& server);

    bool is_running() const { return running; }
    // Alarms built but not yet delivered.
    qint64 pending_alarms() const;
    QStringList failed_servers() const { return failed; }

private:
    using state_map = QMap<int, int>; // zone id -> api::guard_zone::zone_state

    void send_zone_update(const QString& server, const QDateTime& time);
    void send_zone_alarms(const state_map& previous, const state_map& current, const QString& server,
                          const QDateTime& time);
    void start_timer();
    void stop_timer();
    void schedule(quint64 run);
    void tick();
    void note(logs::message_level level, const QString& message);
    void send_alarm(const QString& server, int zone, uint camera, const QDateTime& time);
    // Delivers the next slice of pending alarms and schedules the one after.
    void deliver_slice();

    // The alarms of one zone newly in alert: one per camera, from next up to end.
    struct zone_alarms {
        QString server;
        int zone = 0;
        QDateTime time;
        std::shared_ptr<const QList<uint>> cameras;
        int next = 0;
        int end = 0;
    };

    subjects_fn subjects;
    utils::clock* clock = nullptr;
    int interval = poll_interval_ms;

    deliver_fn deliver;
    int next_id = 0;
    bool running = false;
    quint64 run_number = 0; // a stopped timer's pending shot belongs to an older run
    bool polling = false;   // a blocking request of the poll runs a nested event loop
    QStringList failed;
    QMap<QString, state_map> states;
    std::deque<zone_alarms> pending;
    bool slice_scheduled = false;
    qint64 poll_alarms = 0;     // raised by the running poll
    qint64 alarms_left_out = 0; // over the bound in the running poll
};

} // namespace db::events::emergency_routines
