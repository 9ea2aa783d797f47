// The events servers report: the base class with the fields every event has, one
// class per kind of subject with its own fields, the factory that picks the class
// from the JSON object, and one entry of a server's list of event subjects. Events
// are built once and then only read, always through event_ptr.
#pragma once

#include "common/camera/ident.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QByteArray>
#include <QtCore/QMetaType>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QPixmap>

#include <functional>
#include <memory>

class QJsonDocument;
class QJsonObject;
class QJsonValue;

namespace db::events {

// An event's picture, decoded on a pool thread of its own from the event's JPEG
// while the event goes its way: the GUI thread that parses a stream never decodes.
// Its size is known at once, from the JPEG's header.
class pending_picture
{
public:
    // Starts decoding; null when the bytes hold no JPEG header or one larger than
    // max_picture_source_pixels.
    static std::shared_ptr<const pending_picture> start(QByteArray jpeg);

    // The size of the picture once decoded (within max_picture_width and height).
    QSize size() const { return scaled; }
    // The picture; waits for the decode when it has not finished yet. A failed
    // decode gives a null picture.
    QPixmap pixmap() const;
    bool is_ready() const;
    // True when decoded already (done is not kept); otherwise false, and done runs
    // on the application's thread once the decode has finished.
    bool call_when_ready(std::function<void()> done) const;
    // Whether the decode ran on another thread than the one that started it.
    bool decoded_elsewhere() const;

    struct state;

private:
    QSize scaled;
    std::shared_ptr<state> shared;
};

class event
{
public:
    event() = default;
    virtual ~event();

    // The event's picture; none for most subjects. May wait for its decode: code
    // that only needs to know of it asks image_size.
    virtual QPixmap image() const;
    // The size of image(), known without waiting; invalid when there is none.
    virtual QSize image_size() const;
    // True when image() would not wait; otherwise false, and done runs on the
    // application's thread once it would not.
    virtual bool call_when_image_ready(std::function<void()> done) const;
    // A text that describes the event; empty for most subjects.
    virtual QString description() const;
    // The user the event belongs to; 0 for most subjects.
    virtual int user_id() const;
    // Fills the fields of the event's own class from the server's object.
    virtual void parse(const QJsonObject& object);

    // `time` in the offset of the event's server; unchanged when the server is
    // not registered.
    QDateTime server_time() const;

    QString server; // ident of the reporting server; empty for the main server
    quint64 id = 0; // "ID"
    // The camera that raised the event, on the server that reported it.
    common::camera::ident camera;
    QString name;
    QString message2; // "Message2": the server's text about the event; may be empty
    // The event type number ("EventSubjectID"); it also selects the event's class.
    int subject_id = 0;
    QDateTime time; // "CTS", local time; null when the server gives none
    QString subject_name;
    // When the bytes that ended it reached the program from its stream: steady
    // milliseconds of the stream's clock; -1 for an event made another way.
    qint64 arrived_ms = -1;
};

using event_ptr = std::shared_ptr<event>;

class event_archive_bookmark : public event
{
public:
    QString description() const override;
    int user_id() const override;
    void parse(const QJsonObject& object) override;

    int duration = 0;
    bool goto_enabled = false;
    QString message;
    QString comment; // "Param"."Comment", else "Message2"
    int author_id = 0;
};

class event_plan_create : public event
{
};

class event_zone : public event
{
public:
    void parse(const QJsonObject& object) override;

    int sensor_zone_id = 0;
};

class event_zone_alarm : public event_zone
{
public:
    void parse(const QJsonObject& object) override;

    int controlled_device_id = 0;
    int sensor_id = 0;
};

class event_zone_status : public event_zone
{
public:
    void parse(const QJsonObject& object) override;

    QString status;
};

class event_face : public event
{
public:
    QPixmap image() const override;
    QSize image_size() const override;
    bool call_when_image_ready(std::function<void()> done) const override;
    void parse(const QJsonObject& object) override;

    QPixmap picture; // set directly, it wins over the decoded one
    std::shared_ptr<const pending_picture> decoding;
};

// A recognised person (subject 512).
class event_known_face : public event_face
{
public:
    QString description() const override;
    void parse(const QJsonObject& object) override;

    int person_id = 0;
    QString person_name;
};

class event_license_plate : public event
{
public:
    QPixmap image() const override;
    QSize image_size() const override;
    bool call_when_image_ready(std::function<void()> done) const override;
    QString description() const override;
    void parse(const QJsonObject& object) override;

    QString plate_number;
    QPixmap picture; // set directly, it wins over the decoded one
    std::shared_ptr<const pending_picture> decoding;
};

class event_known_license_plate : public event_license_plate
{
};

class event_object_detected : public event
{
public:
    QPixmap image() const override;
    QSize image_size() const override;
    bool call_when_image_ready(std::function<void()> done) const override;
    QString description() const override;
    void parse(const QJsonObject& object) override;

    QString class_name;
    QPixmap picture; // set directly, it wins over the decoded one
    std::shared_ptr<const pending_picture> decoding;
};

// Subject numbers with classes of their own.
namespace subject {
enum : int {
    archive_bookmark = 215,
    plan_create = 413,
    zone_status = 430,
    zone_alarm = 435,
    known_face = 512,
    license_plate = 514,
    face = 515,
    known_license_plate = 523,
    face_other = 525,
    object_detected = 533,
};
} // namespace subject

// Event pictures are decoded at most this large, scaled down at decode time with
// their proportions kept: no place that shows them is larger.
constexpr int max_picture_width = 1920;
constexpr int max_picture_height = 1080;
// A picture whose header claims more pixels than this is not decoded at all.
constexpr qint64 max_picture_source_pixels = 8192LL * 8192;

// An event number ("ID", a JSON number) cut to an unsigned 64-bit integer: values
// from 2^63 up convert exactly, negative ones give 0, those from 2^64 up the largest.
quint64 event_number(const QJsonValue& value);

// The event of the class that the object's "EventSubjectID" selects, filled from
// the object; never null. A document that is no object gives a base event with
// default fields. Any thread: touches no shared state; pictures are decoded on a
// pool thread (a QGuiApplication must exist).
event_ptr make_event(const QJsonDocument& document, const QString& server);

// One entry of a server's list of event subjects.
class event_subject
{
public:
    // "ID", "Name" and the cameras of "CameraIDs" on the given server.
    void read(const QJsonObject& object, const QString& server);

    QList<common::camera::ident> cameras;
    QString name;
    int id = 0;
};

} // namespace db::events

Q_DECLARE_METATYPE(db::events::event_ptr)
