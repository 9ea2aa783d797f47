#include "db/events/event.h"
#include "db/events/ident.h"
#include "support/test_support.h"

#include <QtCore/QBuffer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QElapsedTimer>
#include <QtGui/QImage>
#include <QtTest/QtTest>

#include <functional>
#include <typeinfo>

using ev = db::events::event;
using check_fn = std::function<void(const ev&)>;
Q_DECLARE_METATYPE(check_fn)

namespace {

const QString server = QStringLiteral("{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}");

// Base64 of a small JPEG picture.
QString jpeg_base64()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return QString::fromLatin1(bytes.toBase64());
}

// The JPEG bytes of a grey picture of that size.
QByteArray jpeg_of(const QSize& size)
{
    QImage image(size, QImage::Format_Grayscale8);
    image.fill(128);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 50);
    return bytes;
}

// The JPEG's frame header claims another size: its pixels stay those of the small one.
QByteArray with_claimed_size(QByteArray jpeg, quint16 width, quint16 height)
{
    const int frame = jpeg.indexOf(QByteArray("\xff\xc0", 2));
    if (frame < 0)
        return QByteArray();
    jpeg[frame + 5] = char(height >> 8);
    jpeg[frame + 6] = char(height & 0xff);
    jpeg[frame + 7] = char(width >> 8);
    jpeg[frame + 8] = char(width & 0xff);
    return jpeg;
}

QJsonObject with_subject(int subject, QJsonObject object = {})
{
    object.insert(QStringLiteral("EventSubjectID"), subject);
    return object;
}

template <typename T>
const T& as(const ev& e)
{
    return dynamic_cast<const T&>(e);
}

} // namespace

class event_types_test : public QObject
{
    Q_OBJECT

private slots:
    void factory_data()
    {
        QTest::addColumn<QJsonObject>("object");
        QTest::addColumn<QString>("type");
        QTest::addColumn<check_fn>("check");

        using namespace db::events;
        const QString picture = jpeg_base64();
        const QJsonObject image_param{{"Image", picture}};
        const check_fn nothing = [](const ev&) {};

        QTest::newRow("no subject: base event, subject 0") << QJsonObject{{"ID", 3}} << typeid(ev).name()
                                                           << check_fn([](const ev& e) {
                                                                  QCOMPARE(e.subject_id, 0);
                                                                  QCOMPARE(e.id, quint64(3));
                                                                  QVERIFY(e.time.isNull());
                                                              });
        QTest::newRow("unknown subject") << with_subject(121) << typeid(ev).name() << nothing;
        QTest::newRow("bookmark takes Param.Comment over Message2, Time over CTS")
            << with_subject(215, {{"CTS", 1000},
                                  {"Time", 2000.9},
                                  {"Duration", 30.7},
                                  {"IsGotoEnabled", 1},
                                  {"Message", "m"},
                                  {"Message2", "second"},
                                  {"UserID", 44},
                                  {"Param", QJsonObject{{"Comment", "first"}}}})
            << typeid(event_archive_bookmark).name() << check_fn([](const ev& e) {
                   const auto& b = as<event_archive_bookmark>(e);
                   QCOMPARE(b.comment, QStringLiteral("first"));
                   QCOMPARE(b.description(), QStringLiteral("first"));
                   QCOMPARE(b.time, QDateTime::fromSecsSinceEpoch(2000, Qt::LocalTime));
                   QCOMPARE(b.duration, 30);
                   QVERIFY(b.goto_enabled);
                   QCOMPARE(b.message, QStringLiteral("m"));
                   QCOMPARE(b.user_id(), 44);
               });
        QTest::newRow("bookmark without Param.Comment takes Message2")
            << with_subject(215, {{"Message2", "second"}, {"Param", QJsonObject{}}})
            << typeid(event_archive_bookmark).name()
            << check_fn([](const ev& e) { QCOMPARE(e.description(), QStringLiteral("second")); });
        QTest::newRow("plan") << with_subject(413) << typeid(event_plan_create).name() << nothing;
        for (int zone : {422, 423, 424, 431, 432}) {
            QTest::addRow("zone %d", zone) << with_subject(zone, {{"SensorZoneID", 9}}) << typeid(event_zone).name()
                                           << check_fn([](const ev& e) { QCOMPARE(as<event_zone>(e).sensor_zone_id, 9); });
        }
        QTest::newRow("zone status without Param.Status keeps its zone")
            << with_subject(430, {{"SensorZoneID", 4}, {"Param", QJsonObject{}}}) << typeid(event_zone_status).name()
            << check_fn([](const ev& e) {
                   QCOMPARE(as<event_zone_status>(e).status, QString());
                   QCOMPARE(as<event_zone_status>(e).sensor_zone_id, 4);
               });
        QTest::newRow("zone status") << with_subject(430, {{"Param", QJsonObject{{"Status", "armed"}}}})
                                     << typeid(event_zone_status).name() << check_fn([](const ev& e) {
                                            QCOMPARE(as<event_zone_status>(e).status, QStringLiteral("armed"));
                                        });
        QTest::newRow("zone alarm") << with_subject(435, {{"SensorZoneID", 1}, {"ControlledDeviceID", 2}, {"SensorID", 3}})
                                    << typeid(event_zone_alarm).name() << check_fn([](const ev& e) {
                                           const auto& a = as<event_zone_alarm>(e);
                                           QCOMPARE(a.sensor_zone_id, 1);
                                           QCOMPARE(a.controlled_device_id, 2);
                                           QCOMPARE(a.sensor_id, 3);
                                       });
        QTest::newRow("512 known face: picture, person, description")
            << with_subject(512, {{"PersonID", 77}, {"PersonName", "Иван"}, {"Param", image_param}})
            << typeid(event_known_face).name() << check_fn([](const ev& e) {
                   const auto& f = as<event_known_face>(e);
                   QCOMPARE(f.person_id, 77);
                   QCOMPARE(f.person_name, QStringLiteral("Иван"));
                   QCOMPARE(f.description(), QStringLiteral("Иван"));
                   QCOMPARE(f.image().size(), QSize(4, 3));
               });
        for (int face : {515, 525}) {
            QTest::addRow("%d face: picture only", face)
                << with_subject(face, {{"PersonName", "x"}, {"Param", image_param}}) << typeid(event_face).name()
                << check_fn([](const ev& e) {
                       QCOMPARE(e.image().size(), QSize(4, 3));
                       QCOMPARE(e.description(), QString());
                   });
        }
        QTest::newRow("plate without Param") << with_subject(514) << typeid(event_license_plate).name()
                                             << check_fn([](const ev& e) {
                                                    QCOMPARE(e.description(), QString());
                                                    QVERIFY(e.image().isNull());
                                                });
        QTest::newRow("known plate")
            << with_subject(523, {{"Param", QJsonObject{{"PlateNumber", "А123ВС"}, {"Image", picture}}}})
            << typeid(event_known_license_plate).name() << check_fn([](const ev& e) {
                   QCOMPARE(e.description(), QStringLiteral("А123ВС"));
                   QVERIFY(!e.image().isNull());
               });
        QTest::newRow("undecodable picture") << with_subject(514, {{"Param", QJsonObject{{"Image", "!!notjpeg"}}}})
                                             << typeid(event_license_plate).name()
                                             << check_fn([](const ev& e) { QVERIFY(e.image().isNull()); });
        QTest::newRow("object detected")
            << with_subject(533, {{"Param", QJsonObject{{"ClassName", "car"}, {"Image", picture}}}})
            << typeid(event_object_detected).name() << check_fn([](const ev& e) {
                   QCOMPARE(e.description(), QStringLiteral("car"));
                   QCOMPARE(e.image().size(), QSize(4, 3));
               });
        QTest::newRow("ID 1.0e19") << QJsonObject{{"ID", 1.0e19}} << typeid(ev).name()
                                   << check_fn([](const ev& e) { QCOMPARE(e.id, Q_UINT64_C(10000000000000000000)); });
        QTest::newRow("ID out of range and negative")
            << QJsonObject{{"ID", -5}, {"CameraID", 1e300}, {"Duration", 1e300}} << typeid(ev).name()
            << check_fn([](const ev& e) { QCOMPARE(e.id, quint64(0)); });
        QTest::newRow("CTS 0 and base fields")
            << QJsonObject{{"CTS", 0}, {"CameraID", 7}, {"Name", "n"}, {"EventSubjectName", "s"}} << typeid(ev).name()
            << check_fn([](const ev& e) {
                   QCOMPARE(e.time, QDateTime::fromSecsSinceEpoch(0, Qt::LocalTime));
                   QCOMPARE(e.time.timeSpec(), Qt::LocalTime);
                   QCOMPARE(e.camera, common::camera::ident(server, 7));
                   QCOMPARE(e.camera.server, server);
                   QCOMPARE(e.server, server);
                   QCOMPARE(e.name, QStringLiteral("n"));
                   QCOMPARE(e.subject_name, QStringLiteral("s"));
               });
    }

    void factory()
    {
        QFETCH(QJsonObject, object);
        QFETCH(QString, type);
        QFETCH(check_fn, check);
        const db::events::event_ptr e = db::events::make_event(QJsonDocument(object), server);
        QVERIFY(e);
        QCOMPARE(QString::fromLatin1(typeid(*e).name()), type);
        check(*e);
    }

    // Pictures are decoded no larger than the largest place that shows them,
    // proportions kept, away from the thread that makes the event, whose size
    // is known at once; one whose header claims too many pixels is not decoded.
    void pictures_are_bounded_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<QSize>("decoded"); // invalid: no picture
        QTest::newRow("within the bound") << jpeg_of(QSize(640, 480)) << QSize(640, 480);
        QTest::newRow("bound exactly") << jpeg_of(QSize(1920, 1080)) << QSize(1920, 1080);
        QTest::newRow("wide") << jpeg_of(QSize(4000, 1000)) << QSize(1920, 480);
        QTest::newRow("tall") << jpeg_of(QSize(1000, 5000)) << QSize(216, 1080);
        QTest::newRow("square and large") << jpeg_of(QSize(8192, 8192)) << QSize(1080, 1080);
        QTest::newRow("header claims 60000 x 60000") << with_claimed_size(jpeg_of(QSize(64, 64)), 60000, 60000)
                                                     << QSize();
    }
    void pictures_are_bounded()
    {
        QFETCH(QByteArray, jpeg);
        QFETCH(QSize, decoded);
        QVERIFY(!jpeg.isEmpty());
        const QJsonObject object = with_subject(
            db::events::subject::object_detected,
            {{"Param", QJsonObject{{"ClassName", "car"}, {"Image", QString::fromLatin1(jpeg.toBase64())}}}});
        QElapsedTimer clock;
        clock.start();
        const db::events::event_ptr e = db::events::make_event(QJsonDocument(object), server);
        const qint64 made_ms = clock.restart();
        // The size is known at once; the pixels come from a pool thread.
        QCOMPARE(e->image_size(), decoded);
        const QPixmap picture = e->image();
        qInfo("%s: made in %lld ms, then the decode waited for %lld ms", QTest::currentDataTag(), made_ms,
              clock.elapsed());
        if (!decoded.isValid()) {
            QVERIFY(picture.isNull());
            return;
        }
        QCOMPARE(picture.size(), decoded);
        const auto& detected = dynamic_cast<const db::events::event_object_detected&>(*e);
        QVERIFY(detected.decoding);
        QVERIFY(detected.decoding->decoded_elsewhere());
    }

    void non_object_document_gives_base_event()
    {
        const db::events::event_ptr e = db::events::make_event(QJsonDocument(QJsonArray{1, 2}), QString());
        QVERIFY(e);
        QCOMPARE(e->subject_id, 0);
        QCOMPARE(e->id, quint64(0));
    }

    void subject_read()
    {
        db::events::event_subject s;
        s.cameras.append(common::camera::ident(QString(), 99));
        s.read(QJsonObject{{"ID", 121}, {"Name", "Движение"}, {"CameraIDs", QJsonArray{5, 3}}}, server);
        QCOMPARE(s.id, 121);
        QCOMPARE(s.name, QStringLiteral("Движение"));
        QCOMPARE(s.cameras, (QList<common::camera::ident>{{server, 5}, {server, 3}}));
    }

    void ident_text_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("short_form");
        QTest::addColumn<QString>("text");
        QTest::newRow("main long") << QString() << false << "-/12";
        QTest::newRow("main short") << QString() << true << "M12";
        QTest::newRow("other long") << server << false << server + "/12";
        QTest::newRow("other short") << server << true << "0f-f0 12";
    }

    void ident_text()
    {
        QFETCH(QString, server);
        QFETCH(bool, short_form);
        QFETCH(QString, text);
        QCOMPARE((db::events::ident{server, 12}.to_string(short_form)), text);
    }

    void ident_order()
    {
        using db::events::ident;
        QVERIFY((ident{QString(), Q_UINT64_C(10000000000000000000)} < ident{QStringLiteral("a"), 1}));
        QVERIFY((ident{QString(), 2} < ident{QString(), Q_UINT64_C(10000000000000000000)}));
        QVERIFY((ident{QString(), 2} == ident{QString(), 2}));
    }
};

VELUNAR_TEST(event_types_test)
#include "test_event_types.moc"
