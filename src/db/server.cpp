#include "db/server.h"

#include "api/client.h"
#include "api/request_failure.h"
#include "core/utils/program_end.h"
#include "core/utils/run_aside.h"
#include "core/utils/time_meter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonDocument>

#include <stdexcept>

namespace db {

namespace {

using stage = server::progress_cbs::stage;

const QString camera_id_key = QStringLiteral("CameraID");
const QString devices_key = QStringLiteral("Devices");

void process_events()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Stores every object of the list under its "CameraID" (a later one wins),
// reporting each one done.
bool index_list(const QJsonArray& list, QMap<int, QJsonObject>& index, const server::progress_cbs::item_progress& done)
{
    uint n = 0;
    for (const QJsonValue& element : list) {
        const QJsonObject object = element.toObject();
        index.insert(object.value(camera_id_key).toInt(), object);
        done(++n);
    }
    return true;
}

bool has_intercom_device(const QJsonObject& entry)
{
    for (const QJsonValue& device : entry.value(devices_key).toArray()) {
        if (device.toObject().value(QStringLiteral("TypeID")).toInt() == server::intercom_device_type)
            return true;
    }
    return false;
}

bool is_intercom(const QJsonObject& entry)
{
    return entry.value(QStringLiteral("IsIntercom")).toInt() == 1;
}

// Whether one of the entry's devices has this SIP login as a text.
bool has_sip_login(const QJsonObject& entry, const QString& login)
{
    for (const QJsonValue& device : entry.value(devices_key).toArray()) {
        const QJsonValue sip = device.toObject().value(QStringLiteral("SipLogin"));
        if (sip.isString() && sip.toString() == login)
            return true;
    }
    return false;
}

// Whether an entry of the list is an intercom or has an intercom device.
bool any_intercom(const QJsonArray& entries)
{
    for (const QJsonValue& element : entries) {
        const QJsonObject entry = element.toObject();
        if (has_intercom_device(entry) || is_intercom(entry))
            return true;
    }
    return false;
}

} // namespace

bool server::progress_cbs::run_stage(stage s, uint total, quint64 count, const stage_body& body) const
{
    if (!body)
        throw std::invalid_argument("Callback function not supplied");

    if (owner && owner->abandoned())
        return false;
    const int number = static_cast<int>(s);
    utils::time_meter meter(owner ? owner->clock : nullptr);
    const QString function = QStringLiteral("operator ()");
    const qint64 record = owner ? owner->debug(function, QStringLiteral("Progress, stage %1 …").arg(number)) : 0;

    if (on_stage)
        on_stage(s);
    if (on_progress)
        on_progress(s, total, 0, count);
    process_events();

    const item_progress done = [this, s, total, count](uint n) {
        if (on_progress)
            on_progress(s, total, n, count);
        if (n % items_per_pass == 0)
            process_events();
    };
    if (!body(done))
        return false;

    if (on_progress)
        on_progress(s, total, static_cast<uint>(count), count);
    process_events();
    if (owner && record > 0)
        owner->update_record(record, QStringLiteral("Progress, stage %1 — %2").arg(number).arg(meter.elapsed_text()));
    return true;
}

QString server::unknown_camera_name()
{
    return QStringLiteral("Неизвестно");
}

server::server(const QString& ident, utils::clock* clock)
    : writer(logs::category::server, QString())
    , client(std::make_unique<api::client>(ident))
    , clock(clock)
    , server_ident(ident)
    , data(std::make_shared<lists>())
{
}

std::shared_ptr<server::lists> server::fetch_cameras(const progress_cbs* progress, QString& failure)
{
    auto fresh = std::make_shared<lists>();
    bool failed = false;
    api::request_failure why;
    // A list of many thousand cameras is megabytes of JSON: it is read and parsed on a
    // thread of its own while this thread's events go on.
    const auto request = [&](const progress_cbs::item_progress&) {
        utils::run_aside([&] {
            api::client::clear_last_failure();
            fresh->camera_list = client->getCameras(devices_apart, &failed);
            why = api::client::last_failure();
            if (!devices_apart)
                fresh->intercoms = any_intercom(fresh->camera_list);
        });
        return true;
    };
    const auto index = [&](const progress_cbs::item_progress& done) {
        return index_list(fresh->camera_list, fresh->camera_index, done);
    };
    const progress_cbs quiet;
    const progress_cbs& stages = progress ? *progress : quiet;
    stages.run_stage(stage::cameras_request, 5, 1, request);
    if (failed) {
        // A reply that came but is no camera list has no transport failure of its own.
        failure = why.failed() ? api::user_text(why) : QStringLiteral("Ответ сервера не удалось разобрать");
        warning(QStringLiteral("fetch_cameras"), QStringLiteral("The camera list could not be loaded"));
    }
    stages.run_stage(stage::cameras_index, 5, static_cast<quint64>(fresh->camera_list.size()), index);
    if (devices_apart) {
        stages.run_stage(stage::devices_request, 7, 1, [&](const progress_cbs::item_progress&) {
            utils::run_aside([&] {
                fresh->device_list = client->getCamerasDevices();
                fresh->intercoms = any_intercom(fresh->device_list);
            });
            return true;
        });
        stages.run_stage(stage::devices_index, 7, static_cast<quint64>(fresh->device_list.size()),
                         [&](const progress_cbs::item_progress& done) {
                             return index_list(fresh->device_list, fresh->device_index, done);
                         });
    }
    return failed ? nullptr : fresh;
}

std::shared_ptr<const server::lists> server::current() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return data;
}

bool server::cameras_missing() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return !camera_failure.isEmpty();
}

QString server::cameras_failure() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return camera_failure;
}

bool server::reload_cameras()
{
    QString failure;
    const std::shared_ptr<lists> fresh = fetch_cameras(nullptr, failure);
    std::lock_guard<std::mutex> guard(mutex);
    if (!fresh) {
        camera_failure = failure;
        return false;
    }
    data = fresh;
    camera_failure.clear();
    return true;
}

server::~server() = default;

bool server::connect(const QString& address, const QString& login, const QString& password, QString& error,
                     const progress_cbs::stage_cb& on_stage, const progress_cbs::progress_cb& on_progress,
                     int timeout_ms)
{
    set_log_name(address);
    progress_cbs progress;
    progress.owner = this;
    progress.on_stage = on_stage;
    progress.on_progress = on_progress;

    if (!progress.run_stage(stage::probe, 5, 1,
                            [&](const progress_cbs::item_progress&) { return client->setServerAddress(address, timeout_ms); })) {
        error = api::connection_error_text(api::client::last_failure());
        warning(QStringLiteral("connect"), QStringLiteral("Server address \"%1\" is not reachable").arg(address));
        return false;
    }
    if (!progress.run_stage(stage::login, 5, 1, [&](const progress_cbs::item_progress&) {
            return client->login(login, password, error, timeout_ms);
        })) {
        warning(QStringLiteral("connect"), QStringLiteral("Login failed: %1").arg(error));
        return false;
    }
    const auto given_up = [this, &error] {
        if (!abandoned())
            return false;
        api::request_failure failure;
        failure.what = api::request_failure::kind::cancelled;
        error = api::user_text(failure);
        warning(QStringLiteral("connect"), QStringLiteral("Connection abandoned"));
        return true;
    };
    if (given_up())
        return false;
    if (client->changePasswordAtNextLogin()) {
        const QString refusal = client->getChangePasswordNotAllowedMessage();
        error = refusal.isEmpty() ? QStringLiteral("Необходимо сменить пароль") : refusal;
        warning(QStringLiteral("connect"), QStringLiteral("Password change required: %1").arg(error));
        return false;
    }

    const QDateTime now = client->getCurrentTime();
    {
        std::lock_guard<std::mutex> guard(mutex);
        time = now;
    }
    devices_apart = client->hasGetCamerasDevices();

    QString failure;
    std::shared_ptr<lists> fresh = fetch_cameras(&progress, failure);
    {
        std::lock_guard<std::mutex> guard(mutex);
        camera_failure = failure;
        if (fresh)
            data = fresh;
    }
    if (given_up())
        return false;
    const uint total = devices_apart ? 7 : 5;
    progress.run_stage(stage::sip, total, 1, [&](const progress_cbs::item_progress&) {
        if (client->hasSipServer())
            client->load_sip_data();
        return true;
    });
    progress.run_stage(stage::analytics, total, 1, [&](const progress_cbs::item_progress&) {
        modules = client->GetAnalyticsModules();
        return true;
    });
    if (given_up())
        return false;
    info(QStringLiteral("connect"), QStringLiteral("Connected as %1").arg(login));
    return true;
}

bool server::abandoned() const
{
    return client->requests_cancelled() || utils::program_end::ending();
}

api::client* server::api() const
{
    return client.get();
}

QString server::ident() const
{
    return server_ident;
}

QString server::name() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return server_name;
}

void server::set_name(const QString& name)
{
    std::lock_guard<std::mutex> guard(mutex);
    server_name = name;
}

QString server::display_name() const
{
    const QString given = name();
    return given.isEmpty() ? client->getServerAddress(false) : given;
}

QDateTime server::server_time() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return time;
}

QDateTime server::to_server_time(const QDateTime& t) const
{
    return t.toUTC().toOffsetFromUtc(client->getTimeOffset());
}

void server::advance_time()
{
    std::lock_guard<std::mutex> guard(mutex);
    if (time.isValid())
        time = time.addSecs(1);
}

void server::reload_time()
{
    const QDateTime now = client->getCurrentTime();
    if (!now.isValid())
        return;
    std::lock_guard<std::mutex> guard(mutex);
    time = now;
}

QJsonArray server::cameras() const
{
    return current()->camera_list;
}

QJsonObject server::analytics_modules() const
{
    return modules;
}

QJsonObject server::camera(int id) const
{
    return current()->camera_index.value(id);
}

QString server::camera_name(int id) const
{
    const QString name = current()->camera_index.value(id).value(QStringLiteral("Name")).toString();
    return name.isEmpty() ? unknown_camera_name() : name;
}

bool server::camera_sound(int id) const
{
    return current()->camera_index.value(id).value(QStringLiteral("Sound")).toInt() == 1;
}

QJsonObject server::first_camera(const lists& l, int id)
{
    for (const QJsonValue& element : l.camera_list) {
        const QJsonObject object = element.toObject();
        if (object.value(camera_id_key).toInt() == id)
            return object;
    }
    return QJsonObject();
}

QJsonObject server::camera_analytics(int id) const
{
    return first_camera(*current(), id).value(QStringLiteral("Analytics")).toObject();
}

bool server::camera_ptz(int id) const
{
    return first_camera(*current(), id).value(QStringLiteral("PTZ")).toInt() != 0;
}

QJsonArray server::camera_devices(int id) const
{
    const std::shared_ptr<const lists> l = current();
    if (devices_apart)
        return l->device_index.value(id).value(devices_key).toArray();
    return first_camera(*l, id).value(devices_key).toArray();
}

bool server::is_speaker_camera(int id) const
{
    const QString key = QStringLiteral("IsSpeakerCamera");
    const std::shared_ptr<const lists> l = current();
    if (devices_apart)
        return l->device_index.value(id).value(key).toInt() != 0;
    const QJsonObject object = first_camera(*l, id);
    debug(QStringLiteral("is_speaker_camera"),
          QStringLiteral("cameraObject ") + QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    return object.value(key).toInt() != 0;
}

QList<int> server::screen_record_cameras() const
{
    QList<int> result;
    const std::shared_ptr<const lists> l = current();
    for (const QJsonValue& element : l->camera_list) {
        const QJsonObject object = element.toObject();
        if (object.value(QStringLiteral("IsScreenRecord")).toInt() == 1)
            result << object.value(camera_id_key).toInt();
    }
    return result;
}

bool server::has_intercoms() const
{
    return current()->intercoms;
}

QJsonArray server::intercom_cameras() const
{
    QJsonArray result;
    const std::shared_ptr<const lists> l = current();
    if (!devices_apart) {
        for (const QJsonValue& element : l->camera_list) {
            const QJsonObject camera = element.toObject();
            if (has_intercom_device(camera) || is_intercom(camera))
                result.append(camera);
        }
        return result;
    }
    for (const QJsonValue& element : l->device_list) {
        const QJsonObject entry = element.toObject();
        const int id = entry.value(camera_id_key).toInt();
        if (is_intercom(entry)) {
            QJsonObject copy = l->device_index.value(id);
            copy.insert(QStringLiteral("Name"), camera_name(id));
            result.append(copy);
        } else if (has_intercom_device(entry)) {
            result.append(l->camera_index.value(id));
        }
    }
    return result;
}

int server::camera_by_sip_login(const QString& login) const
{
    if (login.isEmpty())
        return 0;
    const auto match = [&login](const QJsonObject& entry) {
        const int id = entry.value(camera_id_key).toInt();
        return has_sip_login(entry, login) ? id : 0;
    };
    const std::shared_ptr<const lists> l = current();
    if (devices_apart) {
        for (const QJsonValue& element : l->device_list) {
            if (const int id = match(element.toObject()))
                return id;
        }
        return 0;
    }
    for (auto it = l->camera_index.cbegin(); it != l->camera_index.cend(); ++it) {
        if (const int id = match(it.value()))
            return id;
    }
    return 0;
}

} // namespace db
