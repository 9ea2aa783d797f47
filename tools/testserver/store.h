// Fixture data of the test server and the sessions signed in to it.
#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QString>

#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace testserver {

// "ErrorCode" values of the service's error replies.
enum error_code : int {
    bad_login = 1,
    session_expired = 2,
    password_change_required = 3,
    not_found = 4,
    access_denied = 5,
    bad_parameters = 6,
    no_ptz = 7,
    unknown_method = 8,
};

// {"ErrorCode": code, "Error": text}
QJsonObject error_reply(int code, const QString& text);

// One "/api/getEvents" query as the server reads it; a missing bound is unset.
struct event_query {
    std::vector<int> cameras;       // empty (or the single 0): every camera
    std::vector<int> subjects;      // empty: every subject
    quint64 upper_id = 0;           // inclusive; 0: no bound
    quint64 lower_id = 0;           // inclusive; 0: no bound
    std::optional<qint64> upper_ts; // "CTS" at most this (seconds since the epoch)
    std::optional<qint64> lower_ts; // "CTS" at least this
    int count = 100;
    bool ascending = false;         // "SortOrder" "ASC"; otherwise the newest first
};

// The holder of a session, as a request sees it.
struct session_user {
    QString login;
    bool must_change_password = false;
};

// Everything the API answers from: the fixture files of the data directory, read at
// start and on reset, with the changes that requests make (camera names, presets,
// passwords) kept in memory only. Every method is safe to call from any thread.
class store
{
public:
    explicit store(std::string data_dir);

    // (Re)reads every fixture file and ends every session. On failure the previous
    // data stays and error names the file and the fault.
    bool reset(std::string& error);

    // Sessions
    QJsonObject login(const QString& login, const QString& password);
    std::optional<session_user> session(const QString& session_id) const;
    // Ends every session; returns how many there were.
    int expire_sessions();

    // Account. An "EventSourceAddress" of "self" is answered with self_address (the
    // server's own "http://host:port").
    QJsonObject user_settings(const QString& login, const QString& self_address = QString()) const;
    QJsonObject set_password(const QString& login, const QString& password);

    // Service
    QJsonObject server_settings() const;
    QJsonObject current_time() const;

    // Cameras and account data
    QJsonArray cameras(bool skip_devices) const;
    QJsonArray devices() const;
    QJsonObject analytics_modules() const;
    QJsonArray groups() const;
    QJsonObject areas() const;
    QJsonArray unavailable_cameras(bool include_not_active) const;
    // Replaces the entries of "unavailable_cameras.json" until the next reset.
    void set_unavailable_cameras(const QJsonArray& entries);
    // Replaces the "Schemas" of the user's settings until the next reset; false
    // for an unknown login.
    bool set_schemas(const QString& login, const QJsonArray& schemas);
    QJsonObject rename_camera(int camera, const QString& name);
    QJsonObject preset(const QString& login, bool is_public) const;
    QJsonObject save_preset(const QString& login, bool is_public, const QJsonValue& value);
    QJsonObject ptz(int camera, const QString& action) const;
    QJsonObject ptz_state(int camera) const;
    // The first camera object with this "CameraID", with every key of the fixture
    // (also those that only the test server reads); empty when there is none.
    QJsonObject camera(int camera) const;

    // Events ("events.json"), ordered by "ID", and the event subjects.
    QJsonArray events(const event_query& query) const;
    // A server that answers more than asked: events() lists every match, whatever
    // the query's count (until a reset).
    void set_events_beyond_count(bool on);
    QJsonArray event_subjects() const;
    // "records.json": the records of the camera whose "TS" lies in [from, to]
    // (seconds since the epoch), by "TS" ascending, at most limit of them.
    QJsonArray records(int camera, qint64 from, qint64 to, int limit) const;
    // "guard_zones.json": the zones as "/api/GetGuardZones" lists them. Arming and
    // disarming set a zone's "IsArmed" (code 4 for an unknown "ID"); the alarm reset
    // turns every "Status" "ALARM" into "OK".
    QJsonArray guard_zones() const;
    QJsonObject arm_guard_zone(int zone, bool arm);
    QJsonObject reset_guard_alarm();
    // Archive bookmarks, in memory until a reset: add answers {"ID": n} (from 1
    // on, after the highest "ID" of events.json), edit and delete {"Result": 1}, or
    // code 4 for an unknown "ID". Each bookmark is also an event of subject 215
    // that events() lists: "ID", "CameraID", "CTS" and "Time" (the "TS" given),
    // "Message2" (the comment, changed by edit) and "UserID" (of the login that
    // added it; 0 for an unknown one).
    QJsonObject add_bookmark(int camera, qint64 ts, const QString& comment, const QString& login);
    QJsonObject edit_bookmark(quint64 id, const QString& comment);
    QJsonObject delete_bookmark(quint64 id);
    // Intercom tickers by camera, in memory until a reset: {"Enabled", "Text"}
    // ({"Enabled": 0, "Text": ""} for a camera never set).
    QJsonObject ticker(int camera) const;
    // "intercom_service.json": the outside intercom service's bearer "token" and its
    // "intercoms" ({"motherboard_id", "device_id"} objects).
    QJsonObject intercom_service() const;
    void set_ticker(int camera, int enabled, const QString& text);
    // Seconds since the epoch of a "yyyy-MM-dd HH:mm:ss" text read at the
    // server's offset ("TimeOffset" of time.json); nothing when it is not one.
    std::optional<qint64> server_seconds(const QString& text) const;

private:
    struct user {
        QString login;
        QString password;
        int id = 0;
        QJsonValue change_flag;     // "ChangePasswordAtNextLogin" as the fixture gives it
        QString refusal;            // "ChangePasswordNotAllowedMessage"
        QJsonObject settings;       // the "/api/GetUserSettings" reply
        bool must_change = false;
    };

    struct fixtures {
        std::vector<user> users;
        QJsonObject settings;
        QJsonObject time;
        QJsonArray cameras;
        QJsonArray devices;
        QJsonObject analytics_modules;
        QJsonArray groups;
        QJsonObject areas;
        QJsonArray unavailable;
        QJsonValue public_preset;
        QJsonObject private_presets;
        QJsonObject ptz;
        QJsonArray events;
        QJsonArray event_subjects;
        QJsonArray records;
        QJsonArray guard_zones;
        QJsonObject intercom_service;
    };

    bool read_fixtures(fixtures& out, std::string& error) const;
    const user* find_user(const QString& login) const;
    user* find_user(const QString& login);
    // The error reply when the camera is unknown or has no PTZ control, else empty.
    QJsonObject ptz_refusal(int camera) const;
    // Index of the first camera with this "CameraID" in the camera list, or -1.
    int camera_index(int camera) const;
    QString new_session_id();

    std::string dir;
    mutable std::mutex lock;
    bool events_beyond_count = false;
    fixtures data;
    std::map<QString, QString> sessions;   // session id -> login
    std::map<quint64, QJsonObject> bookmarks; // by "ID": the bookmark's event
    quint64 last_bookmark = 0;
    std::map<int, QJsonObject> tickers;
    std::mt19937_64 random;
};

} // namespace testserver
