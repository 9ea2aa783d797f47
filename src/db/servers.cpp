#include "db/servers.h"

#include "api/client.h"
#include "api/exceptions.h"
#include "api/user_info.h"
#include "core/utils/network.h"
#include "console/command.h"
#include "db/events/ident.h"
#include "db/events/manager.h"
#include "settings/manager.h"
#include "settings/server.h"
#include "settings/user_settings.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QUuid>

#include <algorithm>

namespace db {

namespace {

const QString check_function = QStringLiteral("check_unavailable");

// An address as compared by contains: normalised, without "http://" or "https://".
QString comparable_address(const QString& address)
{
    return settings::account::bare_server(utils::normalize_server_address(address));
}

// "(-/5, {…}/7)", as the debug stream writes a list of idents.
QString list_text(const servers::camera_list& cameras)
{
    QStringList texts;
    for (const common::camera::ident& camera : cameras)
        texts << camera.to_string(false);
    return QLatin1Char('(') + texts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace

servers* servers::instance()
{
    static servers* registry = new servers();
    return registry;
}

servers::servers(settings::manager* settings, utils::clock* clock)
    : mixins::console_handler(console::handler_type::server)
    , writer(logs::category::servers, QString())
    , settings(settings)
    , clock(utils::clock::or_system(clock))
{
}

servers::~servers() = default;

void servers::set_intervals(const timer_intervals& next)
{
    intervals = next;
}

settings::manager* servers::settings_manager() const
{
    return settings ? settings : settings::manager::instance();
}

QString servers::new_ident() const
{
    std::shared_lock<std::shared_mutex> guard(list_mutex);
    return kept.isEmpty() ? QString() : QUuid::createUuid().toString();
}

void servers::keep(std::unique_ptr<server> connected)
{
    server* s = connected.get();
    owned.push_back(std::move(connected));
    std::unique_lock<std::shared_mutex> guard(list_mutex);
    kept.append(s);
}

bool servers::add(const QString& name, const QString& address, const QString& login, const QString& password,
                  QString& error, const server::progress_cbs::stage_cb& on_stage,
                  const server::progress_cbs::progress_cb& on_progress, int timeout_ms)
{
    const QString ident = new_ident();
    auto added = std::make_unique<server>(ident, clock);
    connecting = added.get();
    const bool connected = added->connect(address, login, password, error, on_stage, on_progress, timeout_ms);
    connecting = nullptr;
    if (!connected)
        return false;
    added->set_name(name);
    info(QStringLiteral("add"), tr("Added server, ident \"%1\"").arg(ident));
    server* s = added.get();
    keep(std::move(added));
    if (list().size() > 1)
        save();
    for (const subscriber_cbs& set : subscriber_sets()) {
        if (set.added)
            set.added(ident);
    }
    if (clock_timer.running)
        retry_cameras(s, 0);
    if (!ident.isEmpty()) {
        clock->single_shot(intervals.targeted_check_ms, this, [this, s, current = run_generation] {
            if (current != run_generation)
                return;
            if (list().contains(s))
                check_unavailable(s);
        });
    }
    return true;
}

void servers::cancel_connecting()
{
    if (connecting)
        connecting->api()->cancel_requests();
}

bool servers::replace(const QString& ident, const QString& name, const QString& address, const QString& login,
                      const QString& password, QString& error, const server::progress_cbs::stage_cb& on_stage,
                      const server::progress_cbs::progress_cb& on_progress, int timeout_ms)
{
    if (!find(ident)) {
        error = tr("Server \"%1\" is not registered").arg(ident);
        return false;
    }
    auto fresh = std::make_unique<server>(ident, clock);
    connecting = fresh.get();
    const bool connected = fresh->connect(address, login, password, error, on_stage, on_progress, timeout_ms);
    connecting = nullptr;
    if (!connected)
        return false;
    fresh->set_name(name);
    server* s = fresh.get();
    {
        std::unique_lock<std::shared_mutex> guard(list_mutex);
        const auto found = std::find_if(kept.begin(), kept.end(), [&ident](server* k) { return k->ident() == ident; });
        if (found == kept.end())
            return false;
        *found = s;
    }
    owned.push_back(std::move(fresh));
    info(QStringLiteral("replace"), tr("Replaced server, ident \"%1\"").arg(ident));
    if (clock_timer.running)
        retry_cameras(s, 0);
    save();
    for (const subscriber_cbs& set : subscriber_sets()) {
        if (set.removed)
            set.removed(ident);
    }
    for (const subscriber_cbs& set : subscriber_sets()) {
        if (set.added)
            set.added(ident);
    }
    return true;
}

void servers::start(const load_cbs& callbacks)
{
    events::manager::instance();

    const settings::user_settings saved = settings_manager()->user_settings();
    if (const QList<server*> all = list(); !all.isEmpty())
        all.first()->set_name(saved.name);

    const quint64 count = static_cast<quint64>(saved.servers.size());
    for (const settings::server& entry : saved.servers) {
        if (entry.guid.isEmpty() || !entry.account.is_complete() || find(entry.guid))
            continue;
        auto loaded = std::make_unique<server>(entry.guid, clock);
        loaded->set_name(entry.name);
        if (callbacks.on_server)
            callbacks.on_server(entry.name.isEmpty() ? entry.account.server : entry.name, count);
        QString error;
        if (!loaded->connect(entry.account.server, entry.account.login, entry.account.password(), error, {},
                             callbacks.on_progress, load_timeout_ms)) {
            debug(QStringLiteral("start"), QStringLiteral("Saved server \"%1\" not connected").arg(entry.guid));
            continue;
        }
        keep(std::move(loaded));
    }

    for (const subscriber_cbs& set : subscriber_sets()) {
        if (set.loaded)
            set.loaded();
    }

    const quint64 current = ++run_generation;
    clock->single_shot(intervals.first_check_ms, this, [this, current] {
        if (current == run_generation)
            check_unavailable(nullptr);
    });
    for (server* s : list())
        retry_cameras(s, 0);
    start_timer(clock_timer, intervals.clock_ms, [this] {
        for_each([](server* s) {
            s->advance_time();
            return true;
        });
    });
    start_timer(check_timer, check_interval_ms(), [this] { check_unavailable(nullptr); });
    start_timer(reload_timer, intervals.time_reload_ms, [this] {
        for_each([](server* s) {
            s->reload_time();
            return true;
        });
    });
}

void servers::stop()
{
    ++run_generation;
    stop_timer(clock_timer);
    stop_timer(check_timer);
    stop_timer(reload_timer);
    std::unique_lock<std::shared_mutex> guard(list_mutex);
    kept.clear();
}

server* servers::find(const QString& ident) const
{
    std::shared_lock<std::shared_mutex> guard(list_mutex);
    for (server* s : kept) {
        if (s->ident() == ident)
            return s;
    }
    return nullptr;
}

bool servers::main_account_admin() const
{
    const server* main = find(QString());
    return main && main->api() && main->api()->getUserInfo().account_admin;
}

server* servers::find(const common::camera::ident& camera) const
{
    return find(camera.server);
}

server* servers::find(const events::ident& event) const
{
    return find(event.server);
}

QList<server*> servers::list() const
{
    std::shared_lock<std::shared_mutex> guard(list_mutex);
    return kept;
}

QStringList servers::idents() const
{
    QStringList result;
    for (server* s : list())
        result << s->ident();
    return result;
}

void servers::for_each(const std::function<bool(server*)>& function) const
{
    if (!function)
        return;
    for (server* s : list()) {
        if (!function(s))
            return;
    }
}

QDateTime servers::server_time(const QString& ident) const
{
    const QList<server*> all = list();
    for (server* s : all) {
        if (s->ident() == ident)
            return s->server_time();
    }
    return all.size() == 1 ? all.first()->server_time() : QDateTime();
}

QDateTime servers::server_time(const common::camera::ident& camera) const
{
    return server_time(camera.server);
}

bool servers::contains(const QString& address, const QString& login) const
{
    const QString wanted = comparable_address(address);
    for (server* s : list()) {
        if (comparable_address(s->api()->getServerAddress(false)) == wanted && s->api()->getLogin() == login)
            return true;
    }
    return false;
}

bool servers::test_connection(const QString& address, const QString& login, const QString& password, QString& error,
                              int timeout_ms)
{
    api::client probe;
    if (!probe.setServerAddress(address, timeout_ms)) {
        error = api::connection_error_text(api::client::last_failure());
        return false;
    }
    return probe.login(login, password, error, timeout_ms);
}

void servers::rename(const QString& ident, const QString& name)
{
    server* s = find(ident);
    if (!s)
        return;
    s->set_name(name);
    save();
    for (const subscriber_cbs& set : subscriber_sets()) {
        if (set.name_changed)
            set.name_changed(ident);
    }
}

void servers::remove(const QString& ident)
{
    {
        std::unique_lock<std::shared_mutex> guard(list_mutex);
        const auto found = std::find_if(kept.begin(), kept.end(), [&ident](server* s) { return s->ident() == ident; });
        if (found == kept.end())
            return;
        kept.erase(found);
    }
    save(ident);
    for (const subscriber_cbs& set : subscriber_sets()) {
        if (set.removed)
            set.removed(ident);
    }
}

void servers::save(const QString& removed_ident)
{
    settings::manager* manager = settings_manager();
    const settings::account account = manager->current_account();
    settings::user_settings next = manager->user_settings();
    const QList<server*> all = list();
    if (!all.isEmpty())
        next.name = all.first()->name();

    if (!removed_ident.isEmpty()) {
        next.servers.erase(std::remove_if(next.servers.begin(), next.servers.end(),
                                          [&removed_ident](const settings::server& e) { return e.guid == removed_ident; }),
                           next.servers.end());
    }
    for (int i = 1; i < all.size(); ++i) {
        const server* s = all.at(i);
        const api::client* client = s->api();
        // With the scheme: http stays the user's choice, and a server that spoke TLS
        // keeps it at the next start.
        const settings::server entry(
            s->ident(), settings::account(client->getServerAddress(true), client->getLogin(), client->getPassword(), 0),
            s->name());
        const auto found = std::find_if(next.servers.begin(), next.servers.end(),
                                        [&entry](const settings::server& e) { return e.guid == entry.guid; });
        if (found != next.servers.end())
            *found = entry;
        else
            next.servers.append(entry);
    }
    manager->set_user_settings(account, next);
}

void servers::subscribe(QObject* subscriber, const subscriber_cbs& callbacks)
{
    if (!subscriber || subscribers.contains(subscriber))
        return;
    subscribers.insert(subscriber, callbacks);
    connect(subscriber, &QObject::destroyed, this, [this, subscriber] { subscribers.remove(subscriber); });
    if (callbacks.unavailable_changed) {
        const camera_list all = unavailable_cameras();
        callbacks.unavailable_changed(all, camera_list(), all);
    }
}

void servers::unsubscribe(QObject* subscriber)
{
    if (subscribers.remove(subscriber) > 0)
        disconnect(subscriber, &QObject::destroyed, this, nullptr);
}

QList<servers::subscriber_cbs> servers::subscriber_sets() const
{
    return subscribers.values();
}

servers::camera_list servers::unavailable_cameras() const
{
    std::lock_guard<std::mutex> guard(unavailable_mutex);
    return unavailable;
}

void servers::set_check_interval(int minutes)
{
    if (minutes == interval_min)
        return;
    interval_min = minutes;
    if (!check_timer.running)
        return;
    start_timer(check_timer, check_interval_ms(), [this] { check_unavailable(nullptr); });
    check_unavailable(nullptr);
}

int servers::check_interval_ms() const
{
    if (intervals.check_ms > 0)
        return intervals.check_ms;
    return qBound(1, interval_min, max_check_interval_min) * 60000;
}

void servers::retry_cameras(server* s, size_t retry)
{
    const std::vector<int>& delays = intervals.camera_retry_ms;
    if (delays.empty() || !s->cameras_missing())
        return;
    const int delay_ms = delays.at(std::min(retry, delays.size() - 1));
    clock->single_shot(delay_ms, this, [this, s, retry, current = run_generation] {
        if (current != run_generation || !list().contains(s) || !s->cameras_missing())
            return;
        if (!s->reload_cameras()) {
            debug(QStringLiteral("retry_cameras"), QStringLiteral("Camera list of server \"%1\" still missing: %2")
                                                       .arg(s->display_name(), s->cameras_failure()));
            retry_cameras(s, retry + 1);
            return;
        }
        info(QStringLiteral("retry_cameras"), QStringLiteral("Camera list of server \"%1\" loaded, %2 cameras")
                                                  .arg(s->display_name())
                                                  .arg(s->cameras().size()));
        const QString ident = s->ident();
        for (const subscriber_cbs& set : subscriber_sets()) {
            if (set.cameras_loaded)
                set.cameras_loaded(ident);
        }
    });
}

void servers::check_unavailable(server* target)
{
    camera_list answer;
    if (target) {
        answer = target->api()->GetUnavailableCameras(target->ident());
    } else {
        for_each([&answer](server* s) {
            answer << s->api()->GetUnavailableCameras(s->ident());
            return true;
        });
    }

    const qint64 waiting = debug(check_function, QStringLiteral("Waiting for lock"));
    std::unique_lock<std::mutex> guard(unavailable_mutex);
    update_record(waiting, QStringLiteral("Acquired lock"));

    camera_list fresh;
    if (target) {
        const QString ident = target->ident();
        for (const common::camera::ident& camera : unavailable) {
            if (camera.server != ident)
                fresh << camera;
        }
        fresh << answer;
    } else {
        fresh = answer;
    }
    debug_lines(check_function, {QStringLiteral("Unavailable check (targeted=%1):").arg(target ? 1 : 0),
                                 QStringLiteral("Old list: ") + list_text(unavailable),
                                 QStringLiteral("New list: ") + list_text(fresh)});
    if (fresh == unavailable)
        return;
    const camera_list available_again = common::camera::difference(unavailable, fresh);
    const camera_list newly_unavailable = common::camera::difference(fresh, unavailable);
    unavailable = fresh;
    guard.unlock();

    for (const subscriber_cbs& set : subscriber_sets()) {
        if (set.unavailable_changed)
            set.unavailable_changed(fresh, available_again, newly_unavailable);
    }
}

bool servers::handle_command(const console::command& command, const QList<QVariant>& arguments,
                             const QString& text)
{
    switch (command.id) {
    case 2:
        console_post(arguments);
        return true;
    case 4:
        console_cloud_get(arguments);
        return true;
    case 5:
        console_cloud_wipe(arguments);
        return true;
    default:
        unhandled_console_command(text);
        return false;
    }
}

namespace {

// The view kinds a console word stands for: true for public, false for private.
QList<bool> console_kinds(const QVariant& argument)
{
    const QString kind = argument.toString().trimmed().toLower();
    if (kind == QLatin1String("all"))
        return {true, false};
    if (kind == QLatin1String("public"))
        return {true};
    if (kind == QLatin1String("private"))
        return {false};
    return {};
}

const char* const request_error_text = "Ошибка API-запроса";

} // namespace

server* servers::console_server(const QVariant& argument) const
{
    const QString typed = argument.toString();
    const QString key = typed.trimmed().toLower();
    server* found = find(key == QLatin1String("main") ? QString() : key);
    if (!found)
        print_console_command_results({QStringLiteral("Server \"%1\" not found").arg(typed)}, true);
    return found;
}

void servers::console_post(const QList<QVariant>& arguments)
{
    server* target = console_server(arguments.value(0));
    if (!target)
        return;
    if (arguments.size() < 2) {
        print_console_command_results({QStringLiteral("Не указаны параметры запроса")}, true);
        return;
    }
    const QString path = arguments.at(1).toString();
    api::form_items fields;
    for (const QString& parameter : arguments.value(2).toStringList()) {
        const int equals = parameter.indexOf(QLatin1Char('='));
        if (equals < 0) {
            fields.append({parameter, QString()});
            continue;
        }
        QString value = parameter.mid(equals + 1);
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        fields.append({parameter.left(equals), value});
    }
    try {
        const QJsonDocument reply = target->api()->api_request(path, fields);
        print_console_command_results({QString::fromUtf8(reply.toJson(QJsonDocument::Compact))}, false);
    } catch (const api::execution_exception&) {
        print_console_command_results({QString::fromUtf8(request_error_text)}, true);
    }
}

void servers::console_cloud_get(const QList<QVariant>& arguments)
{
    server* target = console_server(arguments.value(0));
    if (!target)
        return;
    for (const bool is_public : console_kinds(arguments.value(1))) {
        const QJsonObject views = target->api()->getAccountPreset(is_public);
        print_console_command_results({QStringLiteral("%1 cloud data").arg(is_public ? "Public" : "Private"),
                                       QString::fromUtf8(QJsonDocument(views).toJson(QJsonDocument::Compact))},
                                      false);
    }
}

void servers::console_cloud_wipe(const QList<QVariant>& arguments)
{
    server* target = console_server(arguments.value(0));
    if (!target)
        return;
    for (const bool is_public : console_kinds(arguments.value(1))) {
        // Public views are the target server's: its own user must administer the account.
        if (is_public && !target->api()->getUserInfo().account_admin)
            continue;
        if (target->api()->setAccountPreset(QJsonObject(), is_public))
            print_console_command_results(
                {QStringLiteral("Wiped out %1 cloud data").arg(is_public ? "public" : "private")}, false);
        else
            print_console_command_results({QString::fromUtf8(request_error_text)}, true);
    }
}

void servers::start_timer(timer& t, int interval_ms, const std::function<void()>& tick)
{
    t.interval_ms = interval_ms;
    t.running = true;
    ++t.generation;
    schedule(t, tick);
}

void servers::schedule(timer& t, const std::function<void()>& tick)
{
    clock->single_shot(t.interval_ms, this, [this, &t, tick, current = t.generation] {
        if (!t.running || current != t.generation)
            return;
        tick();
        if (t.running && current == t.generation)
            schedule(t, tick);
    });
}

void servers::stop_timer(timer& t)
{
    t.running = false;
    ++t.generation;
}

} // namespace db
