// The process-wide registry of the servers the client is signed in to, in order
// of addition: the first one (empty ident) is the main server. It saves the further
// servers in the user settings, tells subscribers about changes, keeps the server
// clocks running and asks the servers which cameras are unavailable.
#pragma once

#include "core/mixins/logging/writer.h"
#include "core/utils/clock.h"
#include "common/camera/ident.h"
#include "console/console_handler.h"
#include "db/server.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QStringList>

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace settings {
class manager;
}

namespace db {

namespace events {
struct ident;
}

// Threads: find, list, idents, for_each, server_time and unavailable_cameras may
// be called from any thread; everything else, the timers and every callback run
// on the GUI thread. The list is read under a shared lock and changed under an
// exclusive one; for_each calls its function on a copy, outside the lock. Servers
// taken out of the list (remove, stop) are not destroyed while the registry
// lives, so a pointer that another thread holds stays usable.
class servers : public QObject, public mixins::console_handler, public mixins::logging::writer
{
    Q_OBJECT

public:
    using camera_list = common::camera::ident_list;

    // What a subscriber hears; each may be empty.
    struct subscriber_cbs {
        std::function<void()> loaded;
        std::function<void(const QString& ident)> added;
        std::function<void(const QString& ident)> name_changed;
        std::function<void(const QString& ident)> removed;
        // (all unavailable cameras, cameras available again, cameras newly unavailable)
        std::function<void(const camera_list& all, const camera_list& available, const camera_list& unavailable)>
            unavailable_changed;
        // A camera list that had failed to load came at a later request (server::reload_cameras).
        std::function<void(const QString& ident)> cameras_loaded;
    };

    // The callbacks of start. on_stage is never called.
    struct load_cbs {
        server::progress_cbs::stage_cb on_stage;
        server::progress_cbs::progress_cb on_progress;
        // (display text of the saved server, number of saved servers)
        std::function<void(const QString& name, quint64 count)> on_server;
    };

    // The registry's delays.
    struct timer_intervals {
        int clock_ms = 1000;          // each server's clock advances one second
        int time_reload_ms = 300000;  // each server's clock is read again
        int first_check_ms = 1000;    // start to the first check of all servers
        int targeted_check_ms = 1000; // add of a further server to its check
        int check_ms = 0;             // when above 0, the check timer's period in place of the check interval
        // A camera list that failed to load is asked for again after each of these in
        // turn, counted from the request before, then every last one until it comes.
        std::vector<int> camera_retry_ms{camera_retry_delays_ms.begin(), camera_retry_delays_ms.end()};
    };
    // The back-off of a camera list that failed to load: 5, 10 and 30 s, then every 60 s.
    static constexpr std::array<int, 4> camera_retry_delays_ms{5000, 10000, 30000, 60000};
    // The check interval before set_check_interval, and the bounds of the
    // check timer (an interval outside them runs the timer at the nearer one).
    static constexpr int default_check_interval_min = 10;
    static constexpr int max_check_interval_min = 24 * 60;
    // The time-out of the saved servers' connections in start.
    static constexpr int load_timeout_ms = 5000;

    // The program's registry: over settings::manager::instance() and the system
    // clock. Created on the first call (GUI thread); registers the console handler
    // of the "server" commands.
    static servers* instance();

    // A registry over other settings and another clock (nullptr: the program's
    // settings manager, the system clock); tests build their own.
    explicit servers(settings::manager* settings = nullptr, utils::clock* clock = nullptr);
    ~servers() override;

    // Takes effect for the timers started afterwards.
    void set_intervals(const timer_intervals& intervals);

    // Connects and keeps one server; the first gets the empty ident, every later
    // one a new braced UUID, is saved and is checked for unavailable cameras a
    // moment later. False (the reason in error) keeps nothing.
    bool add(const QString& name, const QString& address, const QString& login, const QString& password,
             QString& error, const server::progress_cbs::stage_cb& on_stage,
             const server::progress_cbs::progress_cb& on_progress, int timeout_ms);
    // Signs the kept server with the ident in again with another account, on a
    // server object of its own under the same ident: only a success takes the old
    // one's place (saved; subscribers hear removed, then added). False (the reason
    // in error) changes nothing; so does an ident that is not kept.
    bool replace(const QString& ident, const QString& name, const QString& address, const QString& login,
                 const QString& password, QString& error, const server::progress_cbs::stage_cb& on_stage,
                 const server::progress_cbs::progress_cb& on_progress, int timeout_ms);
    // Abandons the connection that add or replace is making: its requests end at once
    // and it fails (nothing more is asked of that server). Nothing when none is made.
    void cancel_connecting();
    // Connects the saved servers of the current user settings (skipping those
    // with an empty "guid", an incomplete account or an ident already kept),
    // tells the subscribers they are loaded and starts the timers. From here on a
    // kept server whose camera list failed to load asks for it again on the back-off
    // of timer_intervals::camera_retry_ms until it comes (cameras_loaded).
    void start(const load_cbs& callbacks);
    // Stops the timers and empties the list; the servers stay alive.
    void stop();

    // The first server with the ident ("" is the main server); null when none.
    server* find(const QString& ident) const;
    // The server of the camera or of the event.
    server* find(const common::camera::ident& camera) const;
    server* find(const events::ident& event) const;
    // Whether the account signed in to the main server administers its account.
    bool main_account_admin() const;
    QList<server*> list() const;
    QStringList idents() const;
    // Calls function for each server in order until it returns false; on a copy
    // of the list, outside the lock, so it may call back into the registry.
    void for_each(const std::function<bool(server*)>& function) const;

    // The clock of the server with the ident; with no such server the only
    // server's clock, or an invalid time when there are none or several.
    QDateTime server_time(const QString& ident) const;
    QDateTime server_time(const common::camera::ident& camera) const;

    // Whether a kept server has this address and login. Both addresses are
    // compared without "http://" or "https://", trimmed, in lower case and
    // without trailing "/".
    bool contains(const QString& address, const QString& login) const;
    // Probes the address and signs in with a client of its own, which is then
    // destroyed; "Ошибка подключения" when the address is unreachable.
    static bool test_connection(const QString& address, const QString& login, const QString& password,
                                QString& error, int timeout_ms);

    // Both do nothing for an unknown ident; otherwise they save and tell the subscribers.
    void rename(const QString& ident, const QString& name);
    void remove(const QString& ident);

    // One set per subscriber (a second subscribe keeps the first set); one with
    // unavailable_changed hears (all, (), all) at once. The set is dropped when
    // the subscriber is destroyed.
    void subscribe(QObject* subscriber, const subscriber_cbs& callbacks);
    void unsubscribe(QObject* subscriber);

    camera_list unavailable_cameras() const;
    // Minutes between checks of all servers; while the timers run a change
    // restarts the check timer and checks at once.
    void set_check_interval(int minutes);
    int check_interval() const { return interval_min; }

    // Asks the target (null: every server) for its unavailable cameras and, when
    // the list changed, tells the subscribers. A targeted check keeps the other
    // servers' cameras of the stored list and puts the target's answer after them.
    void check_unavailable(server* target);

    // mixins::console_handler, the "server" commands: "api.post" (2) sends any API
    // request to a server and prints the reply, "server.cloud.get" (4) prints and
    // "server.cloud.wipe" (5) empties its saved views ("all", "public" or
    // "private"; public only for an account administrator of that server). A
    // server is "main" (or empty) or an ident, in any letter case.
    bool handle_command(const console::command& command, const QList<QVariant>& arguments,
                        const QString& text) override;

private:
    // The server the console argument names; prints "Server \"%1\" not found" when none.
    server* console_server(const QVariant& argument) const;
    void console_post(const QList<QVariant>& arguments);
    void console_cloud_get(const QList<QVariant>& arguments);
    void console_cloud_wipe(const QList<QVariant>& arguments);

    // A repeating timer made of the clock's single shots.
    struct timer {
        int interval_ms = 0;
        bool running = false;
        quint64 generation = 0; // tells the shots of an earlier start from the current one
    };

    settings::manager* settings_manager() const;
    int check_interval_ms() const;
    // While the timers run and the server's camera list is missing, asks for it
    // again after the retry-th delay of the back-off.
    void retry_cameras(server* s, size_t retry);
    QString new_ident() const;
    // Appends a connected server to the list and keeps it alive.
    void keep(std::unique_ptr<server> connected);
    // Writes the main server's name and the further servers into the user
    // settings: each replaces the entry of its ident or is appended; the entry
    // of removed_ident is dropped; every other entry stays as it was.
    void save(const QString& removed_ident = QString());
    void start_timer(timer& t, int interval_ms, const std::function<void()>& tick);
    void schedule(timer& t, const std::function<void()>& tick);
    static void stop_timer(timer& t);
    // A copy of the subscribers, so that a callback may change them.
    QList<subscriber_cbs> subscriber_sets() const;

    settings::manager* const settings;
    utils::clock* const clock;
    timer_intervals intervals;

    QMap<QObject*, subscriber_cbs> subscribers;

    mutable std::shared_mutex list_mutex; // guards kept
    QList<server*> kept;
    // Every server ever kept, destroyed with the registry. GUI thread.
    std::vector<std::unique_ptr<server>> owned;
    // The server add or replace is connecting; GUI thread.
    server* connecting = nullptr;

    mutable std::mutex unavailable_mutex; // guards unavailable
    camera_list unavailable;

    int interval_min = default_check_interval_min;
    timer clock_timer;
    timer check_timer;
    timer reload_timer;
    // Tells the single shots of start and add from those of a later stop.
    quint64 run_generation = 0;
};

} // namespace db
