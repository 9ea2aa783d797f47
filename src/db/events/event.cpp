#include "db/events/event.h"

#include "api/client.h"
#include "core/utils/core_log.h"
#include "core/utils/local_time.h"
#include "core/utils/outside_picture.h"
#include "db/events/ident.h"
#include "db/servers.h"

#include <QtCore/QBuffer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QCoreApplication>
#include <QtCore/QMutex>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <QtCore/QWaitCondition>
#include <QtGui/QImageReader>

#include <cmath>
#include <vector>
#include <limits>

namespace db::events {

namespace {

const QString key_param = QStringLiteral("Param");

// A JSON number cut to an int; out of range and not-a-number give the nearest
// bound or 0, never undefined behaviour.
int truncated_int(const QJsonValue& value)
{
    const double d = value.toDouble();
    if (std::isnan(d))
        return 0;
    if (d <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (d >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(d);
}

qint64 truncated_int64(const QJsonValue& value)
{
    const double d = value.toDouble();
    if (std::isnan(d))
        return 0;
    // 2^63 is exactly representable; everything from it up is out of range.
    if (d >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    if (d <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
}

// Seconds since 1970-01-01 00:00 UTC, in local time (a flood's events share their
// few stamps: the conversions are reused).
QDateTime local_time(qint64 seconds)
{
    return utils::local_time_of(seconds);
}

// "Param"."Image": Base64 of a JPEG, its decode started; null when absent or
// without a usable header.
std::shared_ptr<const pending_picture> read_picture(const QJsonObject& object)
{
    if (!object.contains(key_param))
        return nullptr;
    const QJsonObject param = object.value(key_param).toObject();
    if (!param.contains(QStringLiteral("Image")))
        return nullptr;
    QByteArray bytes = QByteArray::fromBase64(param.value(QStringLiteral("Image")).toString().toLatin1());
    if (bytes.isEmpty())
        return nullptr;
    return pending_picture::start(std::move(bytes));
}

// The decodes of event pictures: a few threads of their own, so that a flood of
// pictures never waits behind other work of the global pool, nor it behind them.
QThreadPool* picture_pool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool();
        p->setMaxThreadCount(2);
        p->setExpiryTimeout(30000);
        return p;
    }();
    return pool;
}

event_ptr new_event(int subject_id)
{
    switch (subject_id) {
    case subject::archive_bookmark:
        return std::make_shared<event_archive_bookmark>();
    case subject::plan_create:
        return std::make_shared<event_plan_create>();
    case 422:
    case 423:
    case 424:
    case 431:
    case 432:
        return std::make_shared<event_zone>();
    case subject::zone_status:
        return std::make_shared<event_zone_status>();
    case subject::zone_alarm:
        return std::make_shared<event_zone_alarm>();
    case subject::known_face:
        return std::make_shared<event_known_face>();
    case subject::face:
    case subject::face_other:
        return std::make_shared<event_face>();
    case subject::license_plate:
        return std::make_shared<event_license_plate>();
    case subject::known_license_plate:
        return std::make_shared<event_known_license_plate>();
    case subject::object_detected:
        return std::make_shared<event_object_detected>();
    default:
        return std::make_shared<event>();
    }
}

} // namespace

quint64 event_number(const QJsonValue& value)
{
    const double d = value.toDouble();
    if (!(d > 0))
        return 0;
    if (d >= 18446744073709551616.0)
        return std::numeric_limits<quint64>::max();
    return static_cast<quint64>(d);
}

event::~event() = default;

struct pending_picture::state {
    mutable QMutex lock;
    QWaitCondition finished;
    bool done = false;
    QImage image;
    QPixmap pixmap; // made from image on first use
    bool elsewhere = false;
    std::vector<std::function<void()>> waiting;
};

std::shared_ptr<const pending_picture> pending_picture::start(QByteArray jpeg)
{
    // The size comes from the header before any pixel is decoded: a picture larger
    // than any place that shows it is scaled down by the decoder itself.
    // So is the work: a JPEG of more scans than the bound is never decoded.
    utils::picture_header header;
    const utils::picture_fault fault = utils::check_picture(jpeg, max_picture_source_pixels, &header);
    if (fault != utils::picture_fault::none || header.format != "jpeg") {
        if (fault != utils::picture_fault::none)
            utils::core_log(logs::message_level::warning, QStringLiteral("pending_picture"),
                            QStringLiteral("Event picture dropped: %1").arg(utils::picture_fault_text(fault, header)));
        return nullptr;
    }
    const QSize size = header.size;
    const QSize bound(max_picture_width, max_picture_height);
    QSize target = size;
    if (size.width() > bound.width() || size.height() > bound.height())
        target = size.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));

    auto picture = std::make_shared<pending_picture>();
    picture->scaled = target;
    picture->shared = std::make_shared<state>();
    std::shared_ptr<state> shared = picture->shared;
    QThread* const starter = QThread::currentThread();
    picture_pool()->start([shared, starter, target, size, bytes = std::move(jpeg)]() mutable {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "JPEG");
        if (target != size)
            reader.setScaledSize(target);
        QImage image = reader.read();
        std::vector<std::function<void()>> waiting;
        {
            QMutexLocker locker(&shared->lock);
            shared->image = std::move(image);
            shared->elsewhere = QThread::currentThread() != starter;
            shared->done = true;
            shared->finished.wakeAll();
            waiting.swap(shared->waiting);
        }
        if (QCoreApplication* app = QCoreApplication::instance()) {
            for (std::function<void()>& done : waiting)
                QMetaObject::invokeMethod(app, std::move(done), Qt::QueuedConnection);
        }
    });
    return picture;
}

QPixmap pending_picture::pixmap() const
{
    QMutexLocker locker(&shared->lock);
    while (!shared->done)
        shared->finished.wait(&shared->lock);
    if (shared->pixmap.isNull() && !shared->image.isNull()) {
        shared->pixmap = QPixmap::fromImage(shared->image);
        shared->image = QImage();
    }
    return shared->pixmap;
}

bool pending_picture::is_ready() const
{
    QMutexLocker locker(&shared->lock);
    return shared->done;
}

bool pending_picture::call_when_ready(std::function<void()> done) const
{
    QMutexLocker locker(&shared->lock);
    if (shared->done)
        return true;
    shared->waiting.push_back(std::move(done));
    return false;
}

bool pending_picture::decoded_elsewhere() const
{
    QMutexLocker locker(&shared->lock);
    return shared->elsewhere;
}

namespace {

QPixmap picture_of(const QPixmap& set, const std::shared_ptr<const pending_picture>& decoding)
{
    if (!set.isNull() || !decoding)
        return set;
    return decoding->pixmap();
}

QSize size_of(const QPixmap& set, const std::shared_ptr<const pending_picture>& decoding)
{
    if (!set.isNull() || !decoding)
        return set.isNull() ? QSize() : set.size();
    return decoding->size();
}

bool ready_or_call(const QPixmap& set, const std::shared_ptr<const pending_picture>& decoding,
                   std::function<void()> done)
{
    return !set.isNull() || !decoding || decoding->call_when_ready(std::move(done));
}

} // namespace

QSize event::image_size() const
{
    return QSize();
}

bool event::call_when_image_ready(std::function<void()>) const
{
    return true;
}

QPixmap event::image() const
{
    return QPixmap();
}

QString event::description() const
{
    return QString();
}

int event::user_id() const
{
    return 0;
}

void event::parse(const QJsonObject&)
{
}

QDateTime event::server_time() const
{
    const db::server* found = db::servers::instance()->find(server);
    return found ? found->to_server_time(time) : time;
}

QString event_archive_bookmark::description() const
{
    return comment;
}

int event_archive_bookmark::user_id() const
{
    return author_id;
}

void event_archive_bookmark::parse(const QJsonObject& object)
{
    if (object.contains(QStringLiteral("Duration")))
        duration = truncated_int(object.value(QStringLiteral("Duration")));
    if (object.contains(QStringLiteral("IsGotoEnabled")))
        goto_enabled = truncated_int(object.value(QStringLiteral("IsGotoEnabled"))) != 0;
    if (object.contains(QStringLiteral("Message")))
        message = object.value(QStringLiteral("Message")).toString();
    if (object.contains(QStringLiteral("Time")))
        time = local_time(truncated_int64(object.value(QStringLiteral("Time"))));
    if (object.contains(QStringLiteral("UserID")))
        author_id = truncated_int(object.value(QStringLiteral("UserID")));
    const QJsonObject param = object.value(key_param).toObject();
    if (param.contains(QStringLiteral("Comment")))
        comment = param.value(QStringLiteral("Comment")).toString();
    else if (object.contains(QStringLiteral("Message2")))
        comment = object.value(QStringLiteral("Message2")).toString();
}

void event_zone::parse(const QJsonObject& object)
{
    if (object.contains(QStringLiteral("SensorZoneID")))
        sensor_zone_id = truncated_int(object.value(QStringLiteral("SensorZoneID")));
}

void event_zone_alarm::parse(const QJsonObject& object)
{
    if (subject_id != subject::zone_alarm)
        return;
    event_zone::parse(object);
    if (object.contains(QStringLiteral("ControlledDeviceID")))
        controlled_device_id = truncated_int(object.value(QStringLiteral("ControlledDeviceID")));
    if (object.contains(QStringLiteral("SensorID")))
        sensor_id = truncated_int(object.value(QStringLiteral("SensorID")));
}

void event_zone_status::parse(const QJsonObject& object)
{
    if (subject_id != subject::zone_status)
        return;
    event_zone::parse(object);
    if (object.contains(key_param)) {
        const QJsonObject param = object.value(key_param).toObject();
        if (param.contains(QStringLiteral("Status")))
            status = param.value(QStringLiteral("Status")).toString();
    }
}

QPixmap event_face::image() const
{
    return picture_of(picture, decoding);
}

QSize event_face::image_size() const
{
    return size_of(picture, decoding);
}

bool event_face::call_when_image_ready(std::function<void()> done) const
{
    return ready_or_call(picture, decoding, std::move(done));
}

void event_face::parse(const QJsonObject& object)
{
    if (subject_id == subject::known_face || subject_id == subject::face || subject_id == subject::face_other)
        decoding = read_picture(object);
}

QString event_known_face::description() const
{
    return person_name;
}

void event_known_face::parse(const QJsonObject& object)
{
    if (subject_id != subject::known_face)
        return;
    event_face::parse(object);
    person_id = truncated_int(object.value(QStringLiteral("PersonID")));
    person_name = object.value(QStringLiteral("PersonName")).toString();
}

QPixmap event_license_plate::image() const
{
    return picture_of(picture, decoding);
}

QSize event_license_plate::image_size() const
{
    return size_of(picture, decoding);
}

bool event_license_plate::call_when_image_ready(std::function<void()> done) const
{
    return ready_or_call(picture, decoding, std::move(done));
}

QString event_license_plate::description() const
{
    return plate_number;
}

void event_license_plate::parse(const QJsonObject& object)
{
    if (subject_id != subject::license_plate && subject_id != subject::known_license_plate)
        return;
    decoding = read_picture(object);
    const QJsonObject param = object.value(key_param).toObject();
    if (param.contains(QStringLiteral("PlateNumber")))
        plate_number = param.value(QStringLiteral("PlateNumber")).toString();
}

QPixmap event_object_detected::image() const
{
    return picture_of(picture, decoding);
}

QSize event_object_detected::image_size() const
{
    return size_of(picture, decoding);
}

bool event_object_detected::call_when_image_ready(std::function<void()> done) const
{
    return ready_or_call(picture, decoding, std::move(done));
}

QString event_object_detected::description() const
{
    return class_name;
}

void event_object_detected::parse(const QJsonObject& object)
{
    if (subject_id != subject::object_detected)
        return;
    class_name = object.value(key_param).toObject().value(QStringLiteral("ClassName")).toString();
    decoding = read_picture(object);
}

event_ptr make_event(const QJsonDocument& document, const QString& server)
{
    const QJsonObject object = document.object();
    const int subject_id = truncated_int(object.value(QStringLiteral("EventSubjectID")));
    event_ptr result = new_event(subject_id);
    const int camera = truncated_int(object.value(QStringLiteral("CameraID")));
    result->camera = common::camera::ident(server, static_cast<uint>(camera));
    result->server = server;
    result->id = event_number(object.value(QStringLiteral("ID")));
    result->name = object.value(QStringLiteral("Name")).toString();
    result->message2 = object.value(QStringLiteral("Message2")).toString();
    result->subject_id = subject_id;
    if (object.contains(QStringLiteral("CTS")))
        result->time = local_time(static_cast<quint32>(truncated_int64(object.value(QStringLiteral("CTS")))));
    if (object.contains(QStringLiteral("EventSubjectName")))
        result->subject_name = object.value(QStringLiteral("EventSubjectName")).toString();
    result->parse(object);
    return result;
}

void event_subject::read(const QJsonObject& object, const QString& server)
{
    id = truncated_int(object.value(QStringLiteral("ID")));
    name = object.value(QStringLiteral("Name")).toString();
    cameras.clear();
    for (const QJsonValue& camera : object.value(QStringLiteral("CameraIDs")).toArray())
        cameras.append(common::camera::ident(server, static_cast<uint>(truncated_int(camera))));
}

QString ident::to_string(bool short_form) const
{
    if (!short_form)
        return (server.isEmpty() ? QStringLiteral("-") : server) + QLatin1Char('/') + QString::number(id);
    if (server.isEmpty())
        return QLatin1Char('M') + QString::number(id);
    return server.mid(1, 2) + QLatin1Char('-') + server.mid(qMax(0, server.size() - 3), 2) + QLatin1Char(' ')
           + QString::number(id);
}

} // namespace db::events
