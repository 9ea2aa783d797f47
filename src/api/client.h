// The HTTP API client of one server: form-encoded POSTs under "/api/" answered
// by JSON, the session with that server, and one method per API request.
#pragma once

#include "api/async_cb.h"
#include "api/form_encoding.h"
#include "api/guard_zone.h"
#include "api/request_failure.h"
#include "api/transport_limits.h"
#include "api/url_request.h"
#include "core/utils/clock.h"
#include "core/utils/stop_switch.h"
#include "common/camera/ident.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <atomic>
#include <memory>
#include <mutex>

class QNetworkAccessManager;
class QNetworkReply;

namespace db::events {
class event;
struct ident;
} // namespace db::events

namespace api {

struct user_info;

// Used from the GUI thread and from pool and player threads alike: the session
// fields live under a mutex and are handed out as copies. Blocking requests run
// a local event loop on the calling thread with their own network manager; the
// asynchronous ones use the client's manager and must start on the thread that
// created the client, where their callbacks run.
class client
{
public:
    // server_id: empty for the main server, otherwise the server's UUID text.
    // Takes "ignore_ssl_errors" and "app_server" from the application settings.
    explicit client(const QString& server_id = QString());
    ~client();

    client(const client&) = delete;
    client& operator=(const client&) = delete;

    // --- Transport ---

    // The blocking request. path starts with "/api/"; fields are the caller's
    // form items, sent as given (no "%" or "+" in them is read as an escape).
    // True when a JSON reply arrived without a network error, whatever its
    // "ErrorCode" (which the caller reads); otherwise false with error set. A
    // non-empty base ("https://host:port") replaces scheme and address; timeout
    // bounds the whole request (0 means default_timeout_ms).
    bool requestPath(const QString& path, const form_items& fields, QJsonDocument& reply, QString& error,
                     const QString& base = QString(), int timeout = 0);
    // Why the last blocking request made on the calling thread failed (kind none
    // when it did not), for a sentence to the user; clear_last_failure forgets it.
    static request_failure last_failure();
    static void clear_last_failure();
    static void set_last_failure(const request_failure& failure);
    // Starts the request and returns true at once; callback(id, reply object)
    // runs later on the client's thread. Never called when the client is
    // destroyed first.
    // send_once: the request is never sent again by the network layer (which resends
    // a request whose connection broke before the reply), for actions that must not
    // be repeated.
    bool requestPathAsync(const QString& path, const form_items& fields, async_cb callback, int id,
                          QString& error, const QString& base = QString(), bool send_once = false);
    // requestPath with the defaults; throws execution_exception("Request failed").
    QJsonDocument api_request(const QString& path, const form_items& fields);
    // The raw reply body of a POST (download_timeout_ms in all); empty when
    // nothing readable came. No session id is added.
    QByteArray download_data(const QString& path, const form_items& fields);
    // Ends the blocking requests of this client at once, on whichever thread they wait
    // (they fail as cancelled: kind cancelled), and fails those that follow unsent, for
    // the rest of the client's life: a sign-in abandoned. Any thread. Every client's
    // requests end so as well once the program ends (utils::program_end).
    void cancel_requests();
    bool requests_cancelled() const;
    // The overall limits of the asynchronous request and of download_data (a value
    // of 0 or less keeps the default).
    void set_time_limits(const time_limits& limits);
    // The clock whose single shots end requests at their deadlines (nullptr: the
    // system clock). Set it before requests are made.
    void set_clock(utils::clock* clock);

    // Untrusted server certificates are accepted only while this is set.
    void set_ignore_ssl_errors(bool ignore);
    bool ignore_ssl_errors() const;

    // --- Session ---

    // Takes the address: "host[:port]", whose scheme is probed, or
    // "https://host[:port]" and "http://host[:port]", whose scheme is used as given.
    // Http comes only from the address: the probe gives https when a TLS handshake
    // completes within scheme_probe_timeout_ms, and otherwise fails the address
    // (last_failure().no_tls(): stalled, refused, or no connection to the TLS port),
    // for the caller to ask the user or give up. An "https://" address is probed the
    // same way, so that failing TLS is told as such. Then asks "/api/settings" and
    // applies its "APIHost", which never takes https to http;
    // auth_events::server_scheme tells the scheme taken. False when the address is
    // not usable or that request fails.
    bool setServerAddress(const QString& address, int timeout = 0);
    // Signs in; on success keeps session, user id, credentials and the
    // password-change state, and fetches the user settings unless a password
    // change is required (then the password-change notice goes out with reason 0).
    bool login(const QString& login, const QString& password, QString& error, int timeout = 0);
    // The server's clock at its UTC offset (which is stored); an invalid time,
    // with a warning, when the server does not tell it.
    QDateTime getCurrentTime();
    void reloadUserSettings();
    bool set_new_password(const QString& password, QString& error);
    // Sends the report to the "app_server" host when set, else to this server;
    // the session id goes only to the server this session belongs to.
    bool uploadWinClientFeedback(const QString& report);
    void setSessionID(const QString& session_id);

    // Copies of the session fields.
    QString getServerAddress(bool with_scheme) const;
    QString getSessionID() const;
    QString getLogin() const;
    QString getPassword() const;
    int getUserID() const;
    int getTimeOffset() const;
    QString getServerID() const { return server_ident; }
    bool changePasswordAtNextLogin() const;
    QString getChangePasswordNotAllowedMessage() const;

    // Read from the stored user settings.
    user_info getUserInfo() const;
    QString DefaultPortalURL() const;
    bool IsAccountUserAdmin() const;
    QJsonArray getUploadCameraStreamers() const;
    bool hasGetCamerasDevices() const;
    bool hasSipServer() const;
    // Fetches the account's SIP data (the serial number "sn" of the user settings'
    // SIP section, made and saved first when empty) and hands host, port, login and
    // password to the SIP target (sip_target.h, which holds them for a target set
    // later); inits it when the SIP section is enabled. Qt debug messages show the
    // SIP password as "hidden". After it, every automatic re-login loads them again.
    void load_sip_data();

    // The feedback host (application setting "app_server"); tests set their own.
    void set_app_server(const QString& host);

    // Emits auth_events::password_change_required with this client's session.
    void notifyPasswordChangeRequired(int reason);

    // --- Requests ---

    // The camera list; a failed request, or a reply that is no array, gives an
    // empty list and sets *failed (when given), so that callers can tell it from a
    // server without cameras.
    QJsonArray getCameras(bool skip_devices, bool* failed = nullptr);
    QJsonArray getCamerasDevices();
    QJsonObject GetAnalyticsModules();
    QJsonArray getAccountGroupCameras();
    QJsonObject GetUserAreaSettings();
    // True when the reply's "Result" is a number other than 0.
    bool editCamera(int camera, const QString& name);
    // The cameras of the reply with "Status" 0, as idents of the given server.
    common::camera::ident_list GetUnavailableCameras(const QString& server);
    QJsonObject getAccountPreset(bool is_public);
    // True when the server took the views ("ErrorCode" 0); public views of a
    // non-administrator are not sent (false).
    bool setAccountPreset(const QJsonObject& views, bool is_public);
    QJsonObject ptz(int camera, const QString& action, const QString& params);
    // The same action without waiting for the reply, which is only logged: later
    // actions (a Stop) leave at their time whatever earlier replies do, and the
    // request is sent once.
    void send_ptz(int camera, const QString& action, const QString& params);
    // Asynchronous requests started and not yet answered (the client's thread).
    int async_in_flight() const { return async_pending; }
    // Starts the PTZ-state request; callback(camera, reply) follows. Returns {}.
    QJsonObject getPTZ(int camera, async_cb callback);

    // --- Guard zones (client_guard.cpp) ---
    // A failed request or a reply of the wrong shape throws execution_exception, a
    // refusal ("Status" 0) operation_exception, each tagged with the method.

    // The zones in reply order; an element that cannot be read is logged and left out.
    QList<guard_zone> get_guard_zones();
    // The zone's new state as the server reports it: armed or disarmed.
    guard_zone::zone_state arm_guard_zone(int zone);
    guard_zone::zone_state disarm_guard_zone(int zone);
    void reset_guard_alarm();

    // --- Intercoms, talk-back and SIP (client_sip.cpp); none of these throws ---

    // The open and close requests of cameraTalk end after this long, and so does
    // each chunk post (connect, send and answer together).
    static constexpr int talk_timeout_ms = 1000;

    // The ticker text, or empty when it is off or absent. A failed request gives
    // an empty text as well, and sets *failed (when given) so that callers do not
    // take it for a ticker that is off.
    QString GetIntercomTickerText(int camera, bool* failed = nullptr);
    // Sends "Timeout" 100; true when the request succeeded, whatever the reply.
    bool SetIntercomTickerText(int camera, int enabled, const QString& text);
    // The reply's "Result" as a JSON boolean (a number is false).
    bool callControlledDevice(int device, int camera);
    // The reply's "Sessions" (empty on failure).
    QJsonArray openIntercomAudioSessions(const QList<int>& cameras);
    void closeIntercomAudioSessions(const QList<int>& sessions);
    // Without audio: opens (camera, format, bitrate) or closes (empty format)
    // talk-back to path or "/api/cameraTalk" and returns the reply's "ProxyURL",
    // the upload path (empty on failure). With audio: posts the chunk as "Content"
    // (Base64) and "SessionID" to path on this client's own scheme and host (or
    // through the application proxy), each on a fresh connection, and returns "";
    // a post cut at talk_timeout_ms sets *late (when given). Blocks the caller.
    QString cameraTalk(const common::camera::ident& camera, const QString& format, int bitrate, const QString& path,
                       const QByteArray& audio, bool* late = nullptr);
    // The reply object, or empty on failure.
    QJsonObject GetSipAccountDevice(const QString& serial);

    // --- Archive bookmarks (client_bookmarks.cpp) ---
    // Each throws operation_exception("Bookmarks are not enabled") and sends nothing
    // unless the account's "IsArchiveBookmarksUseEnabled" is set; a failed request
    // or a reply that is not an object throws execution_exception; the server's
    // "ErrorCode" or "Error" throws operation_exception with its text.

    // The new bookmark's id. time goes out as "TS", plain UTC seconds.
    quint64 add_archive_bookmark(const common::camera::ident& camera, const QDateTime& time, const QString& comment);
    // A "Result" other than 1 throws "Bad result value: N"; no "Result" is only logged.
    void edit_archive_bookmark(quint64 id, const QString& comment);
    // As edit; a failed request throws with the transport's own error text.
    void delete_archive_bookmark(quint64 id);

    // --- Events and archive records (client_events.cpp) ---
    // Date-times are sent as their wall-clock reading in the offset they carry;
    // callers pass them in the server's offset.

    // Why a list request brought no list: the request failed (network, time-out,
    // HTTP status, no JSON), or the server answered something else than a list (an
    // error object).
    enum class list_fault { none = 0, request = 1, not_a_list = 2 };

    // The events of the cameras (all when none) between the bounds, as the server
    // lists them; a null date and an id of 0 set no bound. Empty when it fails, with
    // the reason in fault when one is given (none for a list, empty or not).
    // A camera list longer than max_event_camera_list_bytes in the form body is asked
    // in parts of at most that size (servers and proxies refuse form bodies past a few
    // kilobytes): the parts' events merged by "ID", newest first ("ASC": oldest first),
    // cut to count; one failed part fails the whole.
    static constexpr int max_event_camera_list_bytes = 4096;
    QJsonArray getEvents(const common::camera::ident_list& cameras, const QDateTime& upper, quint64 upper_id,
                         const QDateTime& lower, quint64 lower_id, int count, const QString& sort_order,
                         const QList<int>& subjects, list_fault* fault = nullptr);
    // The event of this server with the ident's number, or null. Defined beside the
    // event factory (db/events/event_lookup.cpp): this folder knows no event classes.
    std::shared_ptr<db::events::event> event(const db::events::ident& id);
    // The event subjects the server filters on, each with "ID", "Name", "CameraIDs".
    QJsonArray GetFilterEventSubjectIDsWithCameraIDs();
    // The recorded intervals of the camera in the range, at most this many.
    static constexpr int max_records_per_answer = 100;
    QJsonArray GetRecords(int camera, const QDateTime& from, const QDateTime& to);
    // --- Stream, clip and snapshot addresses ---
    // An archive moment goes to the server as "TS" (the instant at which the
    // server's clock shows time's wall-clock reading, unsigned 32-bit seconds with
    // wrap-around) and "TZ" (the server's UTC offset).

    // The address of a live stream (null time) or of archive playback from time;
    // empty with error set when the server answers "Error", a "URL" that is not an
    // address (no "://"), or the request fails. An answer with neither leaves
    // error empty.
    QString getTranslationURL(int camera, const QDateTime& time, const QString& format, bool light_stream,
                              double speed, QString& error, bool reverse = false);
    // Tells the server that a stream address is no longer needed.
    void close_translation(const QString& url);
    // The address of a clip of minutes from start in the container; result and
    // error as getTranslationURL, except that "Error" is not read.
    QString getDownloadURL(int camera, const QDateTime& start, int minutes, const QString& container,
                           QString& error);
    // The picture of the archive at time (download_data): the reply body as it came.
    QByteArray GetCameraArchiveImage(int camera, const QDateTime& time);
    // The live snapshot request, formed but not sent; "Qscale" only for a quality
    // from 1 to 31.
    url_request getCameraOnlineImage(int camera, unsigned quality);

private:
    // One "/api/getEvents" request of getEvents.
    QJsonArray events_request(const common::camera::ident_list& cameras, const QDateTime& upper, quint64 upper_id,
                              const QDateTime& lower, quint64 lower_id, int count, const QString& sort_order,
                              const QList<int>& subjects, list_fault* fault);
    guard_zone::zone_state arm_disarm_guard_zone(int zone, bool arm);
    void require_bookmarks(const QString& tag) const;
    QJsonObject bookmark_request(const QString& tag, const QString& path, const form_items& fields,
                                 bool transport_text);
    static void check_bookmark_result(const QString& tag, const QJsonObject& object);

    // The session fields, read and written under the mutex.
    struct session {
        int time_offset = 0;  // seconds east of UTC
        QString address;      // host[:port], no scheme
        QString scheme;       // "https" or "http"
        bool scheme_given = false; // from the address text, not probed
        QString session_id;
        int user_id = 0;
        QString login;
        QString password;
        bool change_required = false;
        QString change_refusal;
        QJsonObject user_settings;
        QString app_server;
    };

    struct call_options {
        bool may_relogin = true;  // answer ErrorCode 2 by signing in again
        bool send_session = true; // append "SessionID"
    };

    bool request(const QString& path, const form_items& fields, QJsonDocument& reply, QString& error,
                 const QString& base, int timeout, const call_options& options);
    // Answers codes 2 (expired session: signs in again) and 3 of a reply.
    void handle_session_codes(const QString& path, const QJsonObject& object, const QString& sent_session,
                              bool may_relogin, int timeout, QString& error);
    void renew_session(const QString& sent_session, int timeout, QString& error);
    // A request of the session answered (http_status) by the server: 401 tells the
    // user once and signs in again; any other answer ends the refusal.
    void handle_session_status(const QString& path, int http_status, const QString& sent_session, bool may_relogin,
                               int timeout);
    void handle_async_reply(QNetworkReply* reply);
    bool fetch_user_settings(bool may_relogin);
    // Its requests are cancelled, or the program ends.
    bool stopped() const;
    // A copy of the session fields.
    session snapshot() const;
    QJsonObject stored_settings() const;
    QString source() const;

    const QString server_ident;
    mutable std::mutex mutex;
    session state;
    std::atomic<bool> ignore_ssl{false};
    std::atomic<int> async_limit_ms{async_timeout_ms};
    std::atomic<int> download_limit_ms{download_timeout_ms};
    std::atomic<utils::clock*> time_source{utils::clock::system()};
    std::mutex relogin_mutex;
    std::atomic<bool> sip_data_loaded{false};  // load_sip_data ran: a re-login runs it again
    std::atomic<bool> refusal_told{false};     // session_refused went out for the current refusal
    std::unique_ptr<QNetworkAccessManager> async_manager;
    int async_pending = 0; // asynchronous requests not yet answered; the client's thread
    // Set by cancel_requests; the blocking requests wait on it and on the program's end.
    std::unique_ptr<utils::stop_switch> cancelled;
};

} // namespace api
