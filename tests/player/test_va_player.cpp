// A player's analytics detectors: built from the camera's analytics configuration,
// fed the events the cell hands over, and drawing on live pictures only.
#include "core/utils/manual_clock.h"
#include "db/server.h"
#include "db/servers.h"
#include "player/player_thread.h"
#include "player/video_analytics_detector.h"
#include "support/test_server.h"
#include "support/test_support.h"
#include "test_media.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtTest/QtTest>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <memory>

namespace {

const common::camera::ident camera(QString(), 1);

struct player_deleter {
    void operator()(PlayerThread* player) const
    {
        player->stop();
        player->wait(testsupport::event_deadline_ms);
        delete player;
    }
};
using player_ptr = std::unique_ptr<PlayerThread, player_deleter>;

QJsonObject module(const QString& algorithm, bool settings = true)
{
    QJsonObject m{{"algorithm", algorithm}};
    if (settings)
        m.insert("Settings", QJsonObject());
    return m;
}

// The shared fixtures copied into dir, with camera 1's analytics replaced.
bool write_fixtures(const QString& dir, const QJsonObject& analytics)
{
    const QString from = QStringLiteral(VELUNAR_TEST_DATA_DIR);
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = dir + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        QDir().mkpath(QFileInfo(target).path());
        if (!QFile::copy(source, target))
            return false;
    }
    QFile file(dir + QStringLiteral("/cameras.json"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonArray cameras = QJsonDocument::fromJson(file.readAll()).array();
    file.close();
    for (int i = 0; i < cameras.size(); ++i) {
        QJsonObject c = cameras.at(i).toObject();
        if (c.value("CameraID").toInt() == 1) {
            c.insert("Analytics", analytics);
            cameras[i] = c;
        }
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(QJsonDocument(cameras).toJson()) > 0;
}

} // namespace

class va_player_test : public QObject
{
    Q_OBJECT

    testsupport::temp_dir fixtures;
    testsupport::test_server server;
    std::unique_ptr<db::servers> registry;

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QVERIFY(!testmedia::path(testmedia::clip::quadrants).isEmpty());
        // A module the program does not know and one without settings make no detector.
        const QJsonObject analytics{
            {"Modules", QJsonArray{module("Morvalent"), module("traffic"), module("PlateDetection", false)}}};
        QVERIFY(write_fixtures(fixtures.path(), analytics));
        QVERIFY2(server.start(fixtures.path()), qPrintable(server.error_text()));
        const QJsonObject media{{"folder", testmedia::folder()},
                                {"cameras", QJsonObject{{"1", testmedia::file_name(testmedia::clip::quadrants)}}}};
        QCOMPARE(server.post("/_control/media", QJsonDocument(media).toJson(), "application/json").status, 200);
        registry = std::make_unique<db::servers>();
        QString failure;
        QVERIFY2(registry->add(QStringLiteral("main"), server.address(), QStringLiteral("op"),
                               QStringLiteral("p&ss w+rd%"), failure, {}, {}, 5000),
                 qPrintable(failure));
    }
    void cleanupTestCase() { registry.reset(); }

    // An event goes to the first of its modules the player has, and to no other;
    // panels come in the widget order, then the rest by key.
    void routes_events_to_one_detector()
    {
        QWidget host;
        host.resize(1200, 400);
        auto* label = new QLabel(&host);
        const QJsonObject analytics{{"Modules", QJsonArray{module("Morvalent"), module("PlateDetectionSlow"),
                                                           module("PlateDetection")}}};
        player_ptr player(new PlayerThread(camera, QDateTime(), false, label, false, analytics, 1.0, false, true));
        QCOMPARE(host.findChildren<QFrame*>("va-frame").size(), 3);
        const auto x_of = [&](int width) {
            QList<int> xs;
            for (QFrame* f : host.findChildren<QFrame*>("va-frame")) {
                if (f->width() == width)
                    xs << f->x();
            }
            return xs;
        };
        // Plates (150 wide each) first, then the objects' panel (400 wide).
        QCOMPARE(x_of(150), (QList<int>{0, 160}));
        QCOMPARE(x_of(400), QList<int>{320});

        player->analyticsDataReceived(
            QJsonObject{{"PTS", 0}, {"PlateDetectionEvents", QJsonArray()}, {"MorvalentEvents", QJsonArray()}});
        player->analyticsDataReceived(QJsonObject{{"PTS", 0}, {"PlateDetectionEvents", QJsonArray()}});
        player->analyticsDataReceived(QJsonObject{{"PTS", 0}, {"FaceRecognitionEvents", QJsonArray()}});
        player->analyticsDataReceived(QJsonObject());
        QCOMPARE(player->analyticsQueued("Morvalent"), 1);
        QCOMPARE(player->analyticsQueued("PlateDetection"), 1);
        QCOMPARE(player->analyticsQueued("PlateDetectionSlow"), 0);
        QCOMPARE(player->analyticsQueued("FaceRecognition"), -1);

        // Analytics not shown: no detectors at all.
        QWidget other;
        player_ptr plain(new PlayerThread(camera, QDateTime(), false, new QLabel(&other), false, analytics, 1.0, false,
                                          false));
        QCOMPARE(plain->analyticsQueued("Morvalent"), -1);
        QVERIFY(other.findChildren<QFrame*>("va-frame").isEmpty());
    }

    // A live camera of the test server gets one detector from its configuration; an
    // event at PTS 0 boxes a person in the next pictures. Archive play draws nothing.
    void draws_on_live_pictures_only_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addRow("live") << true;
        QTest::addRow("archive") << false;
    }
    void draws_on_live_pictures_only()
    {
        QFETCH(bool, live);
        db::server* s = registry->find(camera);
        QVERIFY(s);
        const QJsonObject analytics = s->camera_analytics(camera.id);
        QCOMPARE(analytics.value("Modules").toArray().size(), 3);

        const qint64 size = QFileInfo(testmedia::path(testmedia::clip::quadrants)).size();
        // The clip as fast as it is read (a live-paced still picture takes long to
        // probe), held open after its first half so that it never ends under the test.
        const QString path = QStringLiteral("/media/archive/") + testmedia::file_name(testmedia::clip::quadrants);
        QVERIFY(server.add_rule(QJsonObject{{"path", path}, {"stall_after", size / 2}, {"count", 0}}));
        QWidget host;
        host.resize(800, 400);
        auto* label = new QLabel(&host);
        const QDateTime start = live ? QDateTime() : QDateTime(QDate(2024, 1, 1), QTime(10, 0));
        player_ptr player(new PlayerThread(camera, start, false, label, false, analytics, 1.0, false, true));
        QCOMPARE(host.findChildren<QFrame*>("va-frame").size(), 1);
        QCOMPARE(player->analyticsQueued("Morvalent"), 0);
        QCOMPARE(player->analyticsQueued("traffic"), -1);
        QCOMPARE(player->analyticsQueued("PlateDetection"), -1);

        utils::manual_clock clock;
        const QString address = server.base_url().toString() + path;
        QStringList asked;
        player->setAddressSource([&asked, address](const PlayerThread::stream_request& r, QString*) {
            asked << r.camera.to_string();
            return address;
        });
        player->setClock(&clock);
        QList<QImage> pictures;
        int updates = 0;
        connect(player.get(), &PlayerThread::onFrame, player.get(), [&](uint, const QPixmap& p) {
            pictures << p.toImage().convertToFormat(QImage::Format_RGB888);
            player->decrementOnFrameEmittedSignalsCount();
        }, Qt::QueuedConnection);
        // As the cell does: the panel refreshes on the GUI thread.
        connect(player.get(), &PlayerThread::onVaDetectorUpdateFrame, player.get(),
                [&](VideoAnalyticsDetector* d) {
                    ++updates;
                    d->updateFrame();
                }, Qt::QueuedConnection);
        player->resize(640, 360, true, common::camera::angle::none);
        player->start();
        QTRY_VERIFY_WITH_TIMEOUT(!pictures.isEmpty(), 20000);

        player->analyticsDataReceived(person_event());
        const int before = pictures.size();
        for (int i = 0; i < 3; ++i) {
            const int seen = pictures.size();
            clock.advance(40);
            QTRY_VERIFY_WITH_TIMEOUT(pictures.size() > seen, 20000);
        }
        QVERIFY(pictures.size() >= before + 3);
        QCOMPARE(asked.size(), 1);
        // (0.1, 0.1, 0.3, 0.3) on 640 × 360: from (64, 36) to (256, 144), over the red quarter.
        const QImage& last = pictures.last();
        QCOMPARE(last.size(), QSize(640, 360));
        for (const QPoint& p : {QPoint(64, 90), QPoint(256, 90), QPoint(160, 36), QPoint(160, 144)}) {
            const QColor c = last.pixelColor(p);
            if (live)
                QCOMPARE(c, QColor(0, 255, 0));
            else
                QVERIFY2(c.red() > 180 && c.green() < 80, qPrintable(c.name()));
        }
        QCoreApplication::processEvents();
        if (live) {
            QVERIFY(updates > 0);
            QCOMPARE(player->analyticsQueued("Morvalent"), 0);
            const QList<QLabel*> counters =
                host.findChildren<QFrame*>("va-frame").first()->findChildren<QLabel*>();
            QCOMPARE(counters.first()->text(), QStringLiteral("Люди\n1"));
        } else {
            QCOMPARE(updates, 0);
            QCOMPARE(player->analyticsQueued("Morvalent"), 1);
        }
        player.reset();
    }

private:
    static QJsonObject person_event()
    {
        return QJsonObject{
            {"PTS", 0},
            {"MorvalentEvents",
             QJsonArray{QJsonObject{{"ClassName", "person"}, {"Rect", QJsonArray{0.1, 0.1, 0.3, 0.3}}}}}};
    }
};

VELUNAR_TEST(va_player_test)
#include "test_va_player.moc"
