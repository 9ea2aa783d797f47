// One signed-in server of the service: its API client, its ident and display
// name, the server clock, and the camera and device lists read when it connects,
// with their indexes by camera number. Created and kept by db::servers.
#pragma once

#include "core/mixins/logging/writer.h"
#include "core/utils/clock.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <mutex>

namespace api {
class client;
}

namespace db {

// Threads: connect runs once, on the GUI thread, before the registry hands the
// server out. The lists and indexes change afterwards only when a camera list that
// failed to load comes later (reload_cameras): they are replaced whole, and every
// reader works on the set it took. The name and the server clock change later too
// (rename, the registry's timers); all of them are kept under a mutex; the API
// client guards its own session.
class server : public mixins::logging::writer
{
public:
    // The progress of one connection, reported stage by stage.
    struct progress_cbs {
        enum class stage : int {
            probe = 1,
            login = 2,
            cameras_request = 3,
            cameras_index = 4,
            devices_request = 5,
            devices_index = 6,
            sip = 7,
            analytics = 8,
        };
        using stage_cb = std::function<void(stage)>;
        // (stage, total, current item, item count)
        using progress_cb = std::function<void(stage, uint total, uint current, quint64 count)>;
        // Reports the number of items done so far.
        using item_progress = std::function<void(uint done)>;
        // The work of one stage; false ends the connection.
        using stage_body = std::function<bool(const item_progress&)>;

        // Whose journal records the stages; may be null (no records).
        const server* owner = nullptr;
        stage_cb on_stage;
        progress_cb on_progress;

        // Items reported between two passes of the event loop: a pass per item
        // would cost more than indexing the item (20 000 cameras, 60 ms).
        static constexpr uint items_per_pass = 256;

        // Runs one stage: a debug record "Progress, stage N …", the stage callback,
        // progress (stage, total, 0, count), the body with an item progress that
        // reports (stage, total, n, count), and when the body succeeds progress
        // (stage, total, count, count) and the record rewritten with the time
        // taken. Pending events are processed after the stage's first and last
        // report and after every items_per_pass-th item. Throws
        // std::invalid_argument when the body is empty.
        bool run_stage(stage s, uint total, quint64 count, const stage_body& body) const;
    };

    // The camera name shown for an unknown camera or an empty name.
    static QString unknown_camera_name();
    // The "TypeID" of an intercom device.
    static constexpr int intercom_device_type = 39;

    // clock: the stopwatch of the stages (nullptr: the system clock).
    explicit server(const QString& ident, utils::clock* clock = nullptr);
    ~server() override;
    server(const server&) = delete;
    server& operator=(const server&) = delete;

    // Probes the address, signs in (both within timeout_ms), then reads the server
    // time, the camera list (and in device mode the device lists), the SIP data
    // and the analytics modules. False with the reason in error when the address
    // is unreachable ("Ошибка подключения"), the sign-in fails or the password
    // must be changed; the later requests never fail the connection. A connection
    // abandoned meanwhile (api::client::cancel_requests, the program's end) fails
    // with no further request and no stage reported.
    bool connect(const QString& address, const QString& login, const QString& password, QString& error,
                 const progress_cbs::stage_cb& on_stage, const progress_cbs::progress_cb& on_progress,
                 int timeout_ms);

    api::client* api() const;
    QString ident() const;
    QString name() const;
    void set_name(const QString& name);
    // The name, or the address without scheme when it is empty.
    QString display_name() const;

    // --- Clock ---

    // A copy of the server time (invalid before the connection).
    QDateTime server_time() const;
    // t as the same moment at the server's UTC offset.
    QDateTime to_server_time(const QDateTime& t) const;
    // One second on.
    void advance_time();
    // Reads the time from the server again; an invalid answer keeps the clock.
    void reload_time();

    // --- Cameras ---

    QJsonArray cameras() const;
    QJsonObject analytics_modules() const;
    // The indexed camera object (the last one listed with the number); empty when none.
    QJsonObject camera(int id) const;
    // Its "Name"; unknown_camera_name() when not indexed or empty.
    QString camera_name(int id) const;
    bool camera_sound(int id) const;
    // From the first camera listed with the number.
    QJsonObject camera_analytics(int id) const;
    bool camera_ptz(int id) const;
    // Device mode: from the device index; otherwise from the first camera listed.
    QJsonArray camera_devices(int id) const;
    bool is_speaker_camera(int id) const;
    QList<int> screen_record_cameras() const;
    bool has_intercoms() const;
    QJsonArray intercom_cameras() const;
    // The camera whose devices hold this SIP login; 0 when none (always for "").
    int camera_by_sip_login(const QString& login) const;
    // Whether the server sends its devices apart from the cameras.
    bool device_mode() const { return devices_apart; }

    // Whether the camera list could not be loaded (the connection went on with an
    // empty one), and why, in Russian; empty once it has come.
    bool cameras_missing() const;
    QString cameras_failure() const;
    // Asks for the camera list (and in device mode the device lists) again; true
    // when it came and replaced the lists. False keeps them, the reason in
    // cameras_failure. GUI thread.
    bool reload_cameras();

private:
    // Its client's requests are cancelled, or the program ends.
    bool abandoned() const;

    struct lists {
        QJsonArray camera_list;
        QJsonArray device_list;
        QMap<int, QJsonObject> camera_index;
        QMap<int, QJsonObject> device_index;
        // Whether an entry (of the devices in device mode, else of the cameras) is
        // an intercom or has an intercom device.
        bool intercoms = false;
    };

    // The current lists; they stay as they are for the holder.
    std::shared_ptr<const lists> current() const;
    // Asks for the camera list; null with the reason in failure when it failed.
    std::shared_ptr<lists> fetch_cameras(const progress_cbs* progress, QString& failure);
    // The first camera of the list with the number; empty when none.
    static QJsonObject first_camera(const lists& l, int id);

    std::unique_ptr<api::client> client;
    utils::clock* clock;
    const QString server_ident;
    bool devices_apart = false;
    QJsonObject modules;

    mutable std::mutex mutex; // guards what follows
    std::shared_ptr<const lists> data;
    QString camera_failure;
    QString server_name;
    QDateTime time;
};

} // namespace db
