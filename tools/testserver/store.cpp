#include "store.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>

#include <algorithm>
#include <utility>

namespace testserver {

namespace {

// Fixture files are small; anything larger is a mistake.
constexpr qint64 max_fixture_size = 16 * 1024 * 1024;

// Reads one fixture file. A missing file gives fallback; a file that is not JSON of
// the expected kind (array or object) is an error.
bool read_file(const std::string& dir, const char* name, bool want_array, QJsonValue fallback, QJsonValue& out,
               std::string& error)
{
    QFile file(QString::fromStdString(dir) + QLatin1Char('/') + QLatin1String(name));
    if (!file.exists()) {
        out = fallback;
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        error = std::string(name) + ": " + file.errorString().toStdString();
        return false;
    }
    if (file.size() > max_fixture_size) {
        error = std::string(name) + ": file is larger than 16 MiB";
        return false;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(max_fixture_size), &parse);
    if (parse.error != QJsonParseError::NoError) {
        error = std::string(name) + ": " + parse.errorString().toStdString() + " at offset "
                + std::to_string(parse.offset);
        return false;
    }
    if (want_array && !doc.isArray()) {
        error = std::string(name) + ": expected a JSON array";
        return false;
    }
    if (!want_array && !doc.isObject()) {
        error = std::string(name) + ": expected a JSON object";
        return false;
    }
    out = want_array ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    return true;
}

// The service's reading of a yes/no value: a boolean as it is, a number when not 0,
// a text unless empty, "0" or "false".
bool flag_value(const QJsonValue& v)
{
    if (v.isBool())
        return v.toBool();
    if (v.isDouble())
        return v.toDouble() != 0;
    if (v.isString()) {
        const QString t = v.toString().trimmed();
        return !t.isEmpty() && t != QLatin1String("0") && t.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
    }
    return false;
}

QJsonObject result_reply(bool ok)
{
    return QJsonObject{{QStringLiteral("Result"), ok ? 1 : 0}};
}

} // namespace

QJsonObject error_reply(int code, const QString& text)
{
    return QJsonObject{{QStringLiteral("ErrorCode"), code}, {QStringLiteral("Error"), text}};
}

store::store(std::string data_dir)
    : dir(std::move(data_dir))
    , random(std::random_device{}())
{
}

bool store::read_fixtures(fixtures& out, std::string& error) const
{
    QJsonValue v;
    if (!read_file(dir, "users.json", true, QJsonArray(), v, error))
        return false;
    const QJsonArray users = v.toArray();
    for (int i = 0; i < users.size(); ++i) {
        const QJsonObject u = users.at(i).toObject();
        const std::string where = "users.json: element " + std::to_string(i);
        if (!u.value(QStringLiteral("Login")).isString() || u.value(QStringLiteral("Login")).toString().isEmpty()
            || !u.value(QStringLiteral("Password")).isString()) {
            error = where + " needs a non-empty text \"Login\" and a text \"Password\"";
            return false;
        }
        user entry;
        entry.login = u.value(QStringLiteral("Login")).toString();
        entry.password = u.value(QStringLiteral("Password")).toString();
        entry.id = u.value(QStringLiteral("UserID")).toInt();
        entry.change_flag = u.value(QStringLiteral("ChangePasswordAtNextLogin"));
        entry.refusal = u.value(QStringLiteral("ChangePasswordNotAllowedMessage")).toString();
        entry.settings = u.value(QStringLiteral("Settings")).toObject();
        entry.must_change = flag_value(entry.change_flag) || !entry.refusal.trimmed().isEmpty();
        for (const user& other : out.users) {
            if (other.login == entry.login) {
                error = where + " repeats the login \"" + entry.login.toStdString() + "\"";
                return false;
            }
        }
        out.users.push_back(std::move(entry));
    }

    if (!read_file(dir, "cameras.json", true, QJsonArray(), v, error))
        return false;
    out.cameras = v.toArray();
    for (int i = 0; i < out.cameras.size(); ++i) {
        if (!out.cameras.at(i).toObject().value(QStringLiteral("CameraID")).isDouble()) {
            error = "cameras.json: element " + std::to_string(i) + " has no numeric \"CameraID\"";
            return false;
        }
    }

    struct part {
        const char* name;
        bool array;
        QJsonValue* target;
    };
    QJsonValue settings, time, devices, modules, groups, areas, unavailable, presets, ptz, events, subjects, records,
        zones, intercom_service;
    const part parts[] = {
        {"settings.json", false, &settings},        {"time.json", false, &time},
        {"devices.json", true, &devices},           {"analytics_modules.json", false, &modules},
        {"groups.json", true, &groups},             {"areas.json", false, &areas},
        {"unavailable_cameras.json", true, &unavailable}, {"presets.json", false, &presets},
        {"ptz.json", false, &ptz},
        {"events.json", true, &events},             {"event_subjects.json", true, &subjects},
        {"records.json", true, &records},           {"guard_zones.json", true, &zones},
        {"intercom_service.json", false, &intercom_service},
    };
    for (const part& p : parts) {
        if (!read_file(dir, p.name, p.array, p.array ? QJsonValue(QJsonArray()) : QJsonValue(QJsonObject()), *p.target,
                       error))
            return false;
    }
    out.settings = settings.toObject();
    out.time = time.toObject();
    out.devices = devices.toArray();
    out.analytics_modules = modules.toObject();
    out.groups = groups.toArray();
    out.areas = areas.toObject();
    out.unavailable = unavailable.toArray();
    out.public_preset = presets.toObject().contains(QStringLiteral("public"))
                            ? presets.toObject().value(QStringLiteral("public"))
                            : QJsonValue(QJsonValue::Null);
    out.private_presets = presets.toObject().value(QStringLiteral("private")).toObject();
    out.ptz = ptz.toObject();
    out.events = events.toArray();
    out.event_subjects = subjects.toArray();
    out.records = records.toArray();
    out.guard_zones = zones.toArray();
    out.intercom_service = intercom_service.toObject();
    return true;
}

bool store::reset(std::string& error)
{
    fixtures fresh;
    if (!read_fixtures(fresh, error))
        return false;
    std::lock_guard<std::mutex> guard(lock);
    data = std::move(fresh);
    sessions.clear();
    bookmarks.clear();
    last_bookmark = 0;
    tickers.clear();
    events_beyond_count = false;
    return true;
}

const store::user* store::find_user(const QString& login) const
{
    for (const user& u : data.users) {
        if (u.login == login)
            return &u;
    }
    return nullptr;
}

store::user* store::find_user(const QString& login)
{
    return const_cast<user*>(static_cast<const store*>(this)->find_user(login));
}

int store::camera_index(int camera) const
{
    for (int i = 0; i < data.cameras.size(); ++i) {
        if (data.cameras.at(i).toObject().value(QStringLiteral("CameraID")).toInt() == camera)
            return i;
    }
    return -1;
}

QString store::new_session_id()
{
    static const char digits[] = "0123456789abcdef";
    QString id;
    for (int part = 0; part < 2; ++part) {
        std::uint64_t bits = random();
        for (int i = 0; i < 16; ++i, bits >>= 4)
            id += QLatin1Char(digits[bits & 0xf]);
    }
    return id;
}

QJsonObject store::login(const QString& login, const QString& password)
{
    std::lock_guard<std::mutex> guard(lock);
    const user* u = find_user(login);
    if (!u || u->password != password)
        return error_reply(bad_login, QStringLiteral("Invalid login or password"));
    QString id = new_session_id();
    while (sessions.count(id))
        id = new_session_id();
    sessions[id] = u->login;

    QJsonObject reply{{QStringLiteral("SessionID"), id}, {QStringLiteral("UserID"), u->id}};
    reply.insert(QStringLiteral("ChangePasswordAtNextLogin"), u->change_flag.isUndefined() ? QJsonValue(false) : u->change_flag);
    if (!u->refusal.isEmpty())
        reply.insert(QStringLiteral("ChangePasswordNotAllowedMessage"), u->refusal);
    return reply;
}

std::optional<session_user> store::session(const QString& session_id) const
{
    std::lock_guard<std::mutex> guard(lock);
    const auto found = sessions.find(session_id);
    if (found == sessions.end())
        return std::nullopt;
    const user* u = find_user(found->second);
    if (!u)
        return std::nullopt;
    return session_user{u->login, u->must_change};
}

int store::expire_sessions()
{
    std::lock_guard<std::mutex> guard(lock);
    const int count = static_cast<int>(sessions.size());
    sessions.clear();
    return count;
}

QJsonObject store::user_settings(const QString& login, const QString& self_address) const
{
    std::lock_guard<std::mutex> guard(lock);
    const user* u = find_user(login);
    if (!u)
        return QJsonObject();
    QJsonObject settings = u->settings;
    const QString source = QStringLiteral("EventSourceAddress");
    if (settings.value(source).toString() == QLatin1String("self"))
        settings.insert(source, self_address);
    return settings;
}

std::optional<qint64> store::server_seconds(const QString& text) const
{
    int offset = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        offset = data.time.value(QStringLiteral("TimeOffset")).toInt();
    }
    QDateTime t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!t.isValid())
        return std::nullopt;
    t.setOffsetFromUtc(offset);
    return t.toSecsSinceEpoch();
}

QJsonArray store::events(const event_query& query) const
{
    std::vector<QJsonObject> found;
    bool beyond_count = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        beyond_count = events_beyond_count;
        const bool all_cameras = query.cameras.empty() || (query.cameras.size() == 1 && query.cameras[0] == 0);
        std::vector<QJsonObject> all;
        for (const QJsonValue& v : data.events)
            all.push_back(v.toObject());
        for (const auto& bookmark : bookmarks)
            all.push_back(bookmark.second);
        for (const QJsonObject& e : all) {
            const quint64 id = static_cast<quint64>(e.value(QStringLiteral("ID")).toDouble());
            const int camera = e.value(QStringLiteral("CameraID")).toInt();
            const int subject = e.value(QStringLiteral("EventSubjectID")).toInt();
            const qint64 cts = static_cast<qint64>(e.value(QStringLiteral("CTS")).toDouble());
            if (!all_cameras && std::find(query.cameras.begin(), query.cameras.end(), camera) == query.cameras.end())
                continue;
            if (!query.subjects.empty()
                && std::find(query.subjects.begin(), query.subjects.end(), subject) == query.subjects.end())
                continue;
            if ((query.upper_id != 0 && id > query.upper_id) || (query.lower_id != 0 && id < query.lower_id))
                continue;
            if ((query.upper_ts && cts > *query.upper_ts) || (query.lower_ts && cts < *query.lower_ts))
                continue;
            found.push_back(e);
        }
    }
    const auto id_of = [](const QJsonObject& e) { return static_cast<quint64>(e.value(QStringLiteral("ID")).toDouble()); };
    std::stable_sort(found.begin(), found.end(), [&](const QJsonObject& a, const QJsonObject& b) {
        return query.ascending ? id_of(a) < id_of(b) : id_of(b) < id_of(a);
    });
    QJsonArray out;
    for (const QJsonObject& e : found) {
        if (!beyond_count && out.size() >= query.count)
            break;
        out.append(e);
    }
    return out;
}

void store::set_events_beyond_count(bool on)
{
    std::lock_guard<std::mutex> guard(lock);
    events_beyond_count = on;
}

QJsonArray store::event_subjects() const
{
    std::lock_guard<std::mutex> guard(lock);
    return data.event_subjects;
}

QJsonArray store::records(int camera, qint64 from, qint64 to, int limit) const
{
    std::vector<QJsonObject> found;
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const QJsonValue& v : data.records) {
            const QJsonObject r = v.toObject();
            const qint64 ts = static_cast<qint64>(r.value(QStringLiteral("TS")).toDouble());
            if (r.value(QStringLiteral("CameraID")).toInt() == camera && ts >= from && ts <= to)
                found.push_back(r);
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value(QStringLiteral("TS")).toDouble() < b.value(QStringLiteral("TS")).toDouble();
    });
    QJsonArray out;
    for (const QJsonObject& r : found) {
        if (out.size() >= limit)
            break;
        out.append(r);
    }
    return out;
}

QJsonObject store::set_password(const QString& login, const QString& password)
{
    std::lock_guard<std::mutex> guard(lock);
    user* u = find_user(login);
    if (!u)
        return error_reply(session_expired, QStringLiteral("Session expired"));
    if (!u->refusal.trimmed().isEmpty())
        return QJsonObject{{QStringLiteral("Result"), false}, {QStringLiteral("Error"), u->refusal.trimmed()}};
    if (password.isEmpty())
        return QJsonObject{{QStringLiteral("Result"), false}, {QStringLiteral("Error"), QStringLiteral("Password is empty")}};
    u->password = password;
    u->must_change = false;
    u->change_flag = false;
    return QJsonObject{{QStringLiteral("Result"), true}};
}

QJsonObject store::server_settings() const
{
    std::lock_guard<std::mutex> guard(lock);
    return data.settings;
}

QJsonObject store::current_time() const
{
    std::lock_guard<std::mutex> guard(lock);
    // A fixed "ServerTime" is answered as the fixture gives it, for repeatable tests.
    if (data.time.contains(QStringLiteral("ServerTime")))
        return data.time;
    const int offset = data.time.value(QStringLiteral("TimeOffset")).toInt();
    const QString now = QDateTime::currentDateTimeUtc().addSecs(offset).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return QJsonObject{{QStringLiteral("ServerTime"), now}, {QStringLiteral("TimeOffset"), offset}};
}

QJsonArray store::cameras(bool skip_devices) const
{
    std::lock_guard<std::mutex> guard(lock);
    if (!skip_devices)
        return data.cameras;
    QJsonArray out;
    for (const QJsonValue& v : data.cameras) {
        QJsonObject camera = v.toObject();
        camera.remove(QStringLiteral("Devices"));
        out.append(camera);
    }
    return out;
}

QJsonArray store::devices() const
{
    std::lock_guard<std::mutex> guard(lock);
    return data.devices;
}

QJsonObject store::analytics_modules() const
{
    std::lock_guard<std::mutex> guard(lock);
    return data.analytics_modules;
}

QJsonArray store::groups() const
{
    std::lock_guard<std::mutex> guard(lock);
    return data.groups;
}

QJsonObject store::areas() const
{
    std::lock_guard<std::mutex> guard(lock);
    return data.areas;
}

QJsonArray store::unavailable_cameras(bool include_not_active) const
{
    std::lock_guard<std::mutex> guard(lock);
    QJsonArray out;
    for (const QJsonValue& v : data.unavailable) {
        const QJsonObject entry = v.toObject();
        if (!include_not_active && entry.contains(QStringLiteral("IsActive"))
            && entry.value(QStringLiteral("IsActive")).toInt() == 0)
            continue;
        out.append(v);
    }
    return out;
}

void store::set_unavailable_cameras(const QJsonArray& entries)
{
    std::lock_guard<std::mutex> guard(lock);
    data.unavailable = entries;
}

bool store::set_schemas(const QString& login, const QJsonArray& schemas)
{
    std::lock_guard<std::mutex> guard(lock);
    user* u = find_user(login);
    if (!u)
        return false;
    u->settings.insert(QStringLiteral("Schemas"), schemas);
    return true;
}

QJsonObject store::rename_camera(int camera, const QString& name)
{
    std::lock_guard<std::mutex> guard(lock);
    const int index = camera_index(camera);
    if (index < 0)
        return error_reply(not_found, QStringLiteral("Camera not found"));
    if (name.trimmed().isEmpty())
        return error_reply(bad_parameters, QStringLiteral("Camera name is empty"));
    QJsonObject entry = data.cameras.at(index).toObject();
    entry.insert(QStringLiteral("Name"), name);
    data.cameras.replace(index, entry);
    return result_reply(true);
}

QJsonArray store::guard_zones() const
{
    std::lock_guard<std::mutex> guard(lock);
    return data.guard_zones;
}

QJsonObject store::arm_guard_zone(int zone, bool arm)
{
    std::lock_guard<std::mutex> guard(lock);
    for (int i = 0; i < data.guard_zones.size(); ++i) {
        QJsonObject entry = data.guard_zones.at(i).toObject();
        if (entry.value(QStringLiteral("ID")).toInt() != zone)
            continue;
        entry.insert(QStringLiteral("IsArmed"), arm ? 1 : 0);
        data.guard_zones.replace(i, entry);
        return QJsonObject{{QStringLiteral("Status"), 1}, {QStringLiteral("IsArmed"), arm ? 1 : 0}};
    }
    return error_reply(not_found, QStringLiteral("Guard zone not found"));
}

QJsonObject store::reset_guard_alarm()
{
    std::lock_guard<std::mutex> guard(lock);
    for (int i = 0; i < data.guard_zones.size(); ++i) {
        QJsonObject entry = data.guard_zones.at(i).toObject();
        if (entry.value(QStringLiteral("Status")).toString() == QLatin1String("ALARM"))
            entry.insert(QStringLiteral("Status"), QStringLiteral("OK"));
        data.guard_zones.replace(i, entry);
    }
    return QJsonObject{{QStringLiteral("Status"), 1}};
}

QJsonObject store::add_bookmark(int camera, qint64 ts, const QString& comment, const QString& login)
{
    std::lock_guard<std::mutex> guard(lock);
    // After every event of the fixture, so that "/api/getEvents" never lists two with one "ID".
    quint64 highest = last_bookmark;
    for (const QJsonValue& v : data.events)
        highest = std::max(highest, static_cast<quint64>(v.toObject().value(QStringLiteral("ID")).toDouble()));
    const quint64 id = last_bookmark = highest + 1;
    const user* author = find_user(login);
    bookmarks[id] = QJsonObject{{QStringLiteral("ID"), static_cast<double>(id)},
                                {QStringLiteral("CameraID"), camera},
                                {QStringLiteral("EventSubjectID"), 215},
                                {QStringLiteral("CTS"), static_cast<double>(ts)},
                                {QStringLiteral("Time"), static_cast<double>(ts)},
                                {QStringLiteral("Message2"), comment},
                                {QStringLiteral("UserID"), author ? author->id : 0}};
    return QJsonObject{{QStringLiteral("ID"), static_cast<double>(id)}};
}

QJsonObject store::edit_bookmark(quint64 id, const QString& comment)
{
    std::lock_guard<std::mutex> guard(lock);
    const auto found = bookmarks.find(id);
    if (found == bookmarks.end())
        return error_reply(not_found, QStringLiteral("Bookmark not found"));
    found->second.insert(QStringLiteral("Message2"), comment);
    return QJsonObject{{QStringLiteral("Result"), 1}};
}

QJsonObject store::delete_bookmark(quint64 id)
{
    std::lock_guard<std::mutex> guard(lock);
    if (bookmarks.erase(id) == 0)
        return error_reply(not_found, QStringLiteral("Bookmark not found"));
    return QJsonObject{{QStringLiteral("Result"), 1}};
}

QJsonObject store::ticker(int camera) const
{
    std::lock_guard<std::mutex> guard(lock);
    const auto found = tickers.find(camera);
    return found != tickers.end() ? found->second
                                  : QJsonObject{{QStringLiteral("Enabled"), 0}, {QStringLiteral("Text"), QString()}};
}

void store::set_ticker(int camera, int enabled, const QString& text)
{
    std::lock_guard<std::mutex> guard(lock);
    tickers[camera] = QJsonObject{{QStringLiteral("Enabled"), enabled}, {QStringLiteral("Text"), text}};
}

QJsonObject store::preset(const QString& login, bool is_public) const
{
    std::lock_guard<std::mutex> guard(lock);
    QJsonValue value = is_public ? data.public_preset : data.private_presets.value(login);
    if (value.isUndefined())
        value = QJsonValue(QJsonValue::Null);
    return QJsonObject{{QStringLiteral("Value"), value}};
}

QJsonObject store::save_preset(const QString& login, bool is_public, const QJsonValue& value)
{
    std::lock_guard<std::mutex> guard(lock);
    const user* u = find_user(login);
    if (!u)
        return error_reply(session_expired, QStringLiteral("Session expired"));
    if (is_public) {
        if (u->settings.value(QStringLiteral("IsAccountUserAdmin")).toInt() == 0)
            return error_reply(access_denied, QStringLiteral("Only an account administrator may save public views"));
        data.public_preset = value;
    } else {
        data.private_presets.insert(login, value);
    }
    return result_reply(true);
}

QJsonObject store::ptz_refusal(int camera) const
{
    const int index = camera_index(camera);
    if (index < 0)
        return error_reply(not_found, QStringLiteral("Camera not found"));
    if (data.cameras.at(index).toObject().value(QStringLiteral("PTZ")).toInt() == 0)
        return error_reply(no_ptz, QStringLiteral("Camera has no PTZ control"));
    return QJsonObject();
}

QJsonObject store::ptz(int camera, const QString& action) const
{
    std::lock_guard<std::mutex> guard(lock);
    const QJsonObject refusal = ptz_refusal(camera);
    if (!refusal.isEmpty())
        return refusal;
    if (action.isEmpty())
        return error_reply(bad_parameters, QStringLiteral("Action is missing"));
    return result_reply(true);
}

QJsonObject store::ptz_state(int camera) const
{
    std::lock_guard<std::mutex> guard(lock);
    const QJsonObject refusal = ptz_refusal(camera);
    return refusal.isEmpty() ? data.ptz.value(QString::number(camera)).toObject() : refusal;
}

QJsonObject store::camera(int camera) const
{
    std::lock_guard<std::mutex> guard(lock);
    const int index = camera_index(camera);
    return index < 0 ? QJsonObject() : data.cameras.at(index).toObject();
}

} // namespace testserver

namespace testserver {

QJsonObject store::intercom_service() const
{
    std::lock_guard<std::mutex> guard(lock);
    return data.intercom_service;
}

} // namespace testserver
