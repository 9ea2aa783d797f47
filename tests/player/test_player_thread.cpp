#include "core/logs/record.h"
#include "core/utils/manual_clock.h"
#include "db/servers.h"
#include "player/player_thread.h"
#include "support/test_server.h"
#include "support/test_support.h"
#include "test_media.h"

#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>
#include <QtTest/QtTest>

#include <limits>
#include <memory>

extern "C" {
#include <libavutil/avutil.h>
}

namespace {

// Steady time that moves one second at every reading: every frame is late and
// shown at once, so a clip plays as fast as it decodes. Players on it get an open
// time-out out of its reach (racing_open_timeout).
class thread_racing_clock final : public utils::clock
{
public:
    // Each reading moves the clock on by step: pictures are due at once. A small step
    // keeps an open that polls often (a loaded machine) inside its time-out.
    explicit thread_racing_clock(std::chrono::milliseconds step = std::chrono::seconds(1))
        : step_ms(step.count())
    {
    }
    QDateTime now() const override { return QDateTime(QDate(2024, 1, 1), QTime(12, 0)); }
    steady_point steady() const override { return steady_point(std::chrono::milliseconds(step_ms * ++readings)); }
    void single_shot(int, QObject*, std::function<void()>) override {}

private:
    const long long step_ms;
    mutable std::atomic<long long> readings{1000};
};

// Seconds: the racing clock reads many seconds within one open.
constexpr int racing_open_timeout = 1000000;
// A catch-up hold no test reaches: for tests that feed a live player a whole clip at
// once and count every frame (the catch-up itself is tested on the decoding thread).
constexpr double no_catch_up_ms = 3600.0 * 1000.0;

const common::camera::ident camera(QString(), 7);

// A player is stopped and waited for before it goes, also when a check failed.
struct player_deleter {
    void operator()(PlayerThread* player) const
    {
        player->stop();
        player->wait(testsupport::event_deadline_ms);
        delete player;
    }
};
using player_ptr = std::unique_ptr<PlayerThread, player_deleter>;

// What a player reported, collected on this thread.
struct watch {
    QList<QSize> frames;
    QImage last; // the latest picture
    QList<QSize> sources; // the source size as each picture came
    QStringList errors;
    int finished = 0;
    int thread_ended = 0;
    QList<double> zooms;
    QStringList infos;
    QList<QByteArray> sound;
    bool acknowledge = false;
    uint camera_id = 7;
    int other_ids = 0;

    void follow(PlayerThread* player)
    {
        QObject::connect(player, &PlayerThread::onFrame, player, [this, player](uint id, const QPixmap& p) {
            other_ids += id == camera_id ? 0 : 1;
            frames << p.size();
            last = p.toImage().convertToFormat(QImage::Format_RGB888);
            sources << player->videoSize();
            if (acknowledge)
                player->decrementOnFrameEmittedSignalsCount();
        }, Qt::QueuedConnection);
        QObject::connect(player, &PlayerThread::onError, player, [this](uint, const QString& e) { errors << e; },
                         Qt::QueuedConnection);
        QObject::connect(player, &PlayerThread::onFinished, player, [this] { ++finished; }, Qt::QueuedConnection);
        QObject::connect(player, &QThread::finished, player, [this] { ++thread_ended; }, Qt::QueuedConnection);
        QObject::connect(player, &PlayerThread::zoomChanged, player, [this](double z) { zooms << z; },
                         Qt::DirectConnection);
        QObject::connect(player, &PlayerThread::onStreamInfo, player, [this](const QString& s) { infos << s; },
                         Qt::QueuedConnection);
        QObject::connect(player, &PlayerThread::onAudioFrame, player,
                         [this](uint, const QByteArray& d, int) { sound << d; }, Qt::QueuedConnection);
    }
};

} // namespace

class player_thread_test : public QObject
{
    Q_OBJECT

    testsupport::test_server server;

    QString media_path(testmedia::clip clip, bool live = false) const
    {
        return QStringLiteral("/media/%1/%2").arg(live ? "live" : "archive", testmedia::file_name(clip));
    }

    // The signed-in test server, as the program's registry keeps it.
    std::unique_ptr<db::servers> registry;

    // A player of camera 7 whose server answers with the clip's address.
    player_ptr make_player(testmedia::clip clip, utils::clock* clock,
                                              const QDateTime& start = QDateTime())
    {
        player_ptr player(new PlayerThread(camera, start, false, nullptr, false, QJsonObject(), 1.0, false, false));
        const QString address = server.base_url().toString() + media_path(clip);
        player->setAddressSource([address](const PlayerThread::stream_request& r, QString*) {
            return r.camera.id == 7 ? address : QString();
        });
        player->setClock(clock);
        if (dynamic_cast<thread_racing_clock*>(clock))
            player->setOpenInputTimeout(racing_open_timeout);
        return player;
    }

    static void end(PlayerThread* player)
    {
        player->stop();
        QVERIFY(player->wait(testsupport::event_deadline_ms));
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        for (testmedia::clip c : {testmedia::clip::h264_silent, testmedia::clip::h264_aac, testmedia::clip::audio_only,
                                  testmedia::clip::size_change, testmedia::clip::quadrants})
            QVERIFY(!testmedia::path(c).isEmpty());
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        const QJsonObject folder{{"folder", testmedia::folder()}};
        QCOMPARE(server.post("/_control/media", QJsonDocument(folder).toJson(), "application/json").status, 200);
    }
    void init() { QVERIFY(server.reset()); }
    void cleanupTestCase() { registry.reset(); }

    // Through the registry: the camera's server makes the address, which plays; an
    // "Error" answer is what the cell is told.
    void plays_through_the_registry_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addRow("plays") << QString();
        QTest::addRow("error answer") << QStringLiteral("Camera is switched off");
    }
    void plays_through_the_registry()
    {
        QFETCH(QString, error);
        const QJsonObject media{{"folder", testmedia::folder()},
                                {"cameras", QJsonObject{{"1", testmedia::file_name(testmedia::clip::h264_silent)}}}};
        QCOMPARE(server.post("/_control/media", QJsonDocument(media).toJson(), "application/json").status, 200);
        if (!registry) {
            registry = std::make_unique<db::servers>();
            QString failure;
            QVERIFY2(registry->add(QStringLiteral("main"), server.address(), QStringLiteral("op"),
                                   QStringLiteral("p&ss w+rd%"), failure, {}, {}, 5000),
                     qPrintable(failure));
        }
        if (!error.isEmpty()) {
            const QJsonObject answer{{"Error", error}};
            QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/api/getTranslationURL"))
                                        .body(QJsonDocument(answer).toJson(QJsonDocument::Compact))));
        } else {
            QVERIFY(server.add_rule(QJsonObject{{"path", "/media/1/h264"}, {"stall_after", 3000000}, {"count", 0}}));
        }
        thread_racing_clock clock(std::chrono::milliseconds(100));
        player_ptr player(new PlayerThread(common::camera::ident(QString(), 1), QDateTime(), false, nullptr, false,
                                           QJsonObject(), 1.0, false, false));
        player->setServers(registry.get());
        player->setClock(&clock);
        player->setOpenInputTimeout(racing_open_timeout);
        watch w;
        w.acknowledge = true;
        w.camera_id = 1;
        w.follow(player.get());
        QStringList connected;
        connect(player.get(), &PlayerThread::onConnected, this, [&](const QString& a) { connected << a; });
        player->resize(640, 360, true, common::camera::angle::none);
        player->start();
        if (error.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(w.frames.size() > 3, 20000);
            QCOMPARE(connected.size(), 1);
            QVERIFY2(connected.first().startsWith(server.base_url().toString() + QStringLiteral("/media/1/h264")),
                     qPrintable(connected.first()));
            QVERIFY(w.errors.isEmpty());
            QCOMPARE(w.other_ids, 0);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(w.thread_ended, 1, 20000);
            QCOMPARE(w.errors, QStringList{error});
            QCOMPARE(w.finished, 0);
        }
    }

    // The picture fits the cell keeping the ratio, and turns with the camera.
    void fits_and_rotates_data()
    {
        QTest::addColumn<int>("angle");
        QTest::addColumn<QSize>("picture");
        QTest::addRow("none") << 0 << QSize(640, 360);
        QTest::addRow("90° clockwise") << 1 << QSize(202, 360);
        QTest::addRow("180°") << 2 << QSize(640, 360);
        QTest::addRow("90° counter-clockwise") << 3 << QSize(202, 360);
    }
    void fits_and_rotates()
    {
        QFETCH(int, angle);
        QFETCH(QSize, picture);
        thread_racing_clock clock;
        // The stream holds still near its end (every request FFmpeg makes), so the
        // read never ends before a frame is shown.
        QVERIFY(server.add_rule(QJsonObject{
            {"path", media_path(testmedia::clip::h264_silent)}, {"stall_after", 3000000}, {"count", 0}}));
        auto player = make_player(testmedia::clip::h264_silent, &clock);
        watch w;
        w.follow(player.get());
        player->resize(640, 480, true, common::camera::angle_from_int(angle));
        player->start();
        QTRY_VERIFY_WITH_TIMEOUT(!w.frames.isEmpty(), 20000);
        QCOMPARE(w.frames.first(), picture);
        QCOMPARE(player->videoSize(), QSize(1280, 720));
        end(player.get());
    }

    // Six pictures go out unacknowledged, then one more per acknowledgement; zoom
    // and pan move the visible window, clamped to the zoomed picture. The stream
    // stalls near its end, so the reader never runs out.
    void throttles_zooms_and_pans()
    {
        utils::manual_clock clock;
        const QString path = media_path(testmedia::clip::h264_silent);
        QVERIFY(server.add_rule(QJsonObject{{"path", path}, {"stall_after", 3000000}, {"count", 0}}));
        auto player = make_player(testmedia::clip::h264_silent, &clock);
        watch w;
        w.follow(player.get());
        player->resize(640, 480, true, common::camera::angle::none);
        player->start();
        QTRY_COMPARE_WITH_TIMEOUT(w.frames.size(), 1, 20000);
        for (int i = 0; i < 20; ++i)
            clock.advance(40);
        // Frames were decoded all along; only six went out.
        QTRY_VERIFY_WITH_TIMEOUT(player->outputSize() == QSize(640, 360), testsupport::event_deadline_ms);
        QTRY_COMPARE_WITH_TIMEOUT(w.frames.size(), 6, testsupport::event_deadline_ms);
        for (int i = 0; i < 10; ++i) {
            clock.advance(40);
            QCoreApplication::processEvents();
        }
        QCOMPARE(w.frames.size(), 6);

        w.zooms.clear();
        player->setZoom(2.0, QPoint(320, 180));
        QCOMPARE(player->zoomOffset(), QPoint(320, 180));
        QCOMPARE(player->zoom(), 2.0);
        QCOMPARE(w.zooms, QList<double>{2.0});
        player->onXYchanged(1000, 1000);
        QCOMPARE(player->zoomOffset(), QPoint(640, 360));
        player->onXYchanged(-5, 10);
        QCOMPARE(player->zoomOffset(), QPoint(0, 10));

        // One acknowledgement, one more picture: the zoomed window at the cell's size.
        player->decrementOnFrameEmittedSignalsCount();
        clock.advance(40);
        QTRY_COMPARE_WITH_TIMEOUT(w.frames.size(), 7, 20000);
        QCOMPARE(w.frames.last(), QSize(640, 360));

        // At zoom 1.0 a pan changes nothing.
        player->setZoom(1.0, QPoint(0, 0));
        QCOMPARE(player->zoomOffset(), QPoint(0, 0));
        player->onXYchanged(100, 100);
        QCOMPARE(player->zoomOffset(), QPoint(0, 0));

        // A stop while the read stalls: finished, no error.
        end(player.get());
        QTRY_COMPARE_WITH_TIMEOUT(w.finished, 1, testsupport::event_deadline_ms);
        QVERIFY(w.errors.isEmpty());
    }

    // A stream whose time stamps jump an hour ahead plays on at the jump, without
    // waiting for the hour, and a stop then ends it.
    void plays_on_over_a_timestamp_jump()
    {
        QVERIFY(!testmedia::path(testmedia::clip::timestamp_jump).isEmpty());
        utils::manual_clock clock;
        const QString path = media_path(testmedia::clip::timestamp_jump);
        const qint64 size = QFileInfo(testmedia::path(testmedia::clip::timestamp_jump)).size();
        QVERIFY(server.add_rule(QJsonObject{{"path", path}, {"stall_after", size - 1000}, {"count", 0}}));
        auto player = make_player(testmedia::clip::timestamp_jump, &clock);
        // The whole clip arrives at once while the test's clock moves frame by frame:
        // no catch-up of live play, which would drop what the test counts.
        player->setLiveCatchUpHold(no_catch_up_ms);
        watch w;
        w.acknowledge = true;
        w.follow(player.get());
        player->resize(640, 360, true, common::camera::angle::none);
        player->start();
        // The first part: one frame each 40 ms of the clock.
        for (int shown = 1; shown <= 50; ++shown) {
            QTRY_VERIFY_WITH_TIMEOUT(w.frames.size() >= shown, 20000);
            clock.advance(40);
        }
        // Past the jump within a second of the clock.
        for (int step = 0; step < 25 && w.frames.size() < 56; ++step) {
            clock.advance(40);
            QTRY_VERIFY_WITH_TIMEOUT(w.frames.size() >= 51 + step, 20000);
        }
        QVERIFY2(w.frames.size() >= 56, qPrintable(QString::number(w.frames.size())));
        player->stop();
        QVERIFY(player->wait(testsupport::event_deadline_ms));
        QTRY_COMPARE_WITH_TIMEOUT(w.finished, 1, testsupport::event_deadline_ms);
        QVERIFY(w.errors.isEmpty());
    }

    // The picture shows the window of the zoomed frame that zoom and pan choose: a
    // still frame of four coloured quarters, checked at points of the picture.
    void shows_the_zoomed_window()
    {
        QVERIFY(!testmedia::path(testmedia::clip::quadrants).isEmpty());
        utils::manual_clock clock;
        const QString path = media_path(testmedia::clip::quadrants);
        // Held open after its first half: the stream never ends under the test.
        const qint64 size = QFileInfo(testmedia::path(testmedia::clip::quadrants)).size();
        QVERIFY(server.add_rule(QJsonObject{{"path", path}, {"stall_after", size / 2}, {"count", 0}}));
        auto player = make_player(testmedia::clip::quadrants, &clock);
        watch w;
        w.acknowledge = true;
        w.follow(player.get());
        player->resize(640, 480, true, common::camera::angle::none);
        player->start();
        QTRY_COMPARE_WITH_TIMEOUT(w.frames.size(), 1, 20000);
        const auto colour = [&](int x, int y) {
            const QColor c = w.last.pixelColor(x, y);
            const auto high = [](int v) { return v > 180; };
            const auto low = [](int v) { return v < 80; };
            if (high(c.red()) && high(c.green()) && high(c.blue()))
                return QStringLiteral("white");
            if (high(c.red()) && low(c.green()) && low(c.blue()))
                return QStringLiteral("red");
            if (low(c.red()) && high(c.green()) && low(c.blue()))
                return QStringLiteral("green");
            if (low(c.red()) && low(c.green()) && high(c.blue()))
                return QStringLiteral("blue");
            return QStringLiteral("other %1").arg(c.name());
        };
        const auto next_picture = [&] {
            const int before = w.frames.size();
            clock.advance(40);
            QTRY_VERIFY_WITH_TIMEOUT(w.frames.size() > before, 20000);
        };
        QCOMPARE(w.last.size(), QSize(640, 360));
        QCOMPARE(colour(160, 90), QStringLiteral("red"));
        QCOMPARE(colour(480, 90), QStringLiteral("green"));
        QCOMPARE(colour(160, 270), QStringLiteral("blue"));
        QCOMPARE(colour(480, 270), QStringLiteral("white"));

        // Twice the size around the centre: each quarter's inner half shows.
        player->setZoom(2.0, QPoint(320, 180));
        next_picture();
        QCOMPARE(w.last.size(), QSize(640, 360));
        QCOMPARE(colour(10, 10), QStringLiteral("red"));
        QCOMPARE(colour(630, 10), QStringLiteral("green"));
        QCOMPARE(colour(10, 350), QStringLiteral("blue"));
        QCOMPARE(colour(630, 350), QStringLiteral("white"));

        // Panned as far as it goes: the lower right quarter alone.
        player->onXYchanged(1000, 1000);
        next_picture();
        for (const QPoint& p : {QPoint(10, 10), QPoint(630, 10), QPoint(10, 350), QPoint(320, 180)})
            QCOMPARE(colour(p.x(), p.y()), QStringLiteral("white"));
    }

    // A clip whose picture grows midway plays on, refitted.
    void plays_on_when_the_size_changes()
    {
        thread_racing_clock clock;
        const QString path = media_path(testmedia::clip::size_change);
        const qint64 size = QFileInfo(testmedia::path(testmedia::clip::size_change)).size();
        QVERIFY(server.add_rule(QJsonObject{{"path", path}, {"stall_after", size - 1000}, {"count", 0}}));
        auto player = make_player(testmedia::clip::size_change, &clock);
        watch w;
        w.acknowledge = true;
        w.follow(player.get());
        player->resize(320, 320, true, common::camera::angle::none);
        player->start();
        QTRY_VERIFY_WITH_TIMEOUT(w.sources.contains(QSize(640, 360)), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(w.sources.count(QSize(1280, 720)) > 5, 20000);
        for (const QSize& s : qAsConst(w.frames))
            QCOMPARE(s, QSize(320, 180));
        end(player.get());
    }

    // What the cell is told when a play fails, and whether the play ends.
    void reports_errors_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("finished");
        QTest::addRow("no server") << "no server" << QString() << false;
        QTest::addRow("no server, camera listed unavailable") << "unavailable" << "Камера недоступна" << false;
        QTest::addRow("error reply") << "error reply" << "Camera is switched off" << false;
        QTest::addRow("audio only") << "audio only" << PlayerThread::no_video_error << true;
        QTest::addRow("open held past its time") << "held open" << "Нет подключения" << true;
        QTest::addRow("probe held past its time") << "held probe" << "Нет подключения" << true;
        QTest::addRow("cut after playing") << "cut" << "lost_connection" << true;
        QTest::addRow("stop during a held open") << "stop in open" << QString() << true;
    }
    void reports_errors()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        QFETCH(bool, finished);
        utils::manual_clock clock;
        const testmedia::clip clip = kind == "audio only" ? testmedia::clip::audio_only : testmedia::clip::h264_silent;
        auto player = make_player(clip, &clock);
        if (kind == "no server" || kind == "unavailable")
            player->setAddressSource({}, [](const common::camera::ident& c) { return c.id == 7; });
        if (kind == "no server")
            player->setAddressSource({}, [](const common::camera::ident&) { return false; });
        if (kind == "error reply") {
            player->setAddressSource([](const PlayerThread::stream_request&, QString* e) {
                *e = QStringLiteral("Camera is switched off");
                return QString();
            }, [](const common::camera::ident&) { return true; });
        }
        if (kind == "held open" || kind == "stop in open")
            QVERIFY(server.add_rule(testsupport::rule(media_path(clip)).delay(60000).count(0)));
        if (kind == "cut")
            QVERIFY(server.add_rule(QJsonObject{{"path", media_path(clip)}, {"cut_after", 1000000}, {"count", 0}}));
        // Enough for the open, not for the first picture: the stream probe waits.
        if (kind == "held probe")
            QVERIFY(server.add_rule(QJsonObject{{"path", media_path(clip)}, {"stall_after", 4096}, {"count", 0}}));
        player->setOpenInputTimeout(2);
        const qint64 mark = testsupport::journal_mark();
        const auto opened = [mark] {
            for (const logs::record& r : testsupport::journal_records_since(mark, logs::category::thread_p))
                if (r.lines.join(QLatin1Char('\n')).startsWith(QStringLiteral("openInput: avformat_open_input=")))
                    return true;
            return false;
        };
        watch w;
        w.follow(player.get());
        player->resize(640, 360, true, common::camera::angle::none);
        player->start();

        if (kind == "held open" || kind == "stop in open") {
            QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, 20000);
            if (kind == "held open")
                clock.advance(3500);
            else
                player->stop();
        }
        if (kind == "held probe") {
            QTRY_VERIFY_WITH_TIMEOUT(opened(), 20000);
            clock.advance(3500);
        }
        // What was read before a cut is played out by the clock before the end.
        QTRY_COMPARE_WITH_TIMEOUT((kind == "cut" ? clock.advance(40) : void(), w.thread_ended), 1, 20000);
        QCOMPARE(w.errors, kind == "stop in open" ? QStringList() : QStringList{error});
        QCOMPARE(w.finished, finished ? 1 : 0);
    }

    // A stream read much faster than it plays: every picture queued when the
    // transfer ends is shown before the end is reported.
    void the_queue_plays_out_at_the_end_of_a_transfer()
    {
        thread_racing_clock clock;
        auto player = make_player(testmedia::clip::h264_silent, &clock);
        std::atomic<int> handled{0};
        std::atomic<int> handled_at_error{-1};
        connect(player.get(), &PlayerThread::frame_pts_changed, this, [&handled] { ++handled; }, Qt::DirectConnection);
        connect(player.get(), &PlayerThread::onError, this,
                [&handled, &handled_at_error] { handled_at_error = handled.load(); }, Qt::DirectConnection);
        watch w;
        w.follow(player.get());
        player->resize(320, 180, true, common::camera::angle::none);
        player->start();
        QTRY_COMPARE_WITH_TIMEOUT(w.thread_ended, 1, 20000);
        QCOMPARE(w.errors, QStringList{QStringLiteral("lost_connection")});
        // 4 s at 25 pictures a second.
        QCOMPARE(handled_at_error.load(), 100);
        QCOMPARE(w.finished, 1);
    }

    // A stream that stalls in mid-play: after the data-inactivity time-out (10 s,
    // the default) "Нет подключения" once, and the play ends.
    void a_stall_in_mid_play_is_reported()
    {
        utils::manual_clock clock;
        const QString path = media_path(testmedia::clip::h264_silent);
        QVERIFY(server.add_rule(QJsonObject{{"path", path}, {"stall_after", 300000}, {"count", 0}}));
        auto player = make_player(testmedia::clip::h264_silent, &clock);
        watch w;
        w.follow(player.get());
        int started = 0;
        connect(player.get(), &PlayerThread::onStarted, this, [&started] { ++started; });
        const qint64 mark = testsupport::journal_mark();
        player->resize(320, 180, true, common::camera::angle::none);
        player->start();
        QTRY_COMPARE_WITH_TIMEOUT(started, 1, 20000);
        // Pictures come, so only the data check can speak.
        QTRY_VERIFY_WITH_TIMEOUT(!w.frames.isEmpty(), 20000);
        clock.advance(9000);
        QCoreApplication::processEvents();
        QCOMPARE(w.errors, QStringList());
        QTRY_VERIFY_WITH_TIMEOUT((clock.advance(500), !w.errors.isEmpty()), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(w.thread_ended, 1, 20000);
        QCOMPARE(w.errors, QStringList{QStringLiteral("Нет подключения")});
        bool said = false;
        for (const logs::record& r : testsupport::journal_records_since(mark, logs::category::thread_p))
            said = said || r.lines.join(QLatin1Char('\n'))
                               == QStringLiteral("Camera data inactivity reconnect timeout (10 seconds) fired");
        QVERIFY(said);
    }

    // The step between two time stamps, unknown when either is missing.
    void pts_steps_data()
    {
        QTest::addColumn<qint64>("pts");
        QTest::addColumn<qint64>("previous");
        QTest::addColumn<qint64>("step");
        const qint64 none = AV_NOPTS_VALUE;
        QTest::addRow("forward") << qint64(3600) << qint64(0) << qint64(3600);
        QTest::addRow("back") << qint64(0) << qint64(3600) << qint64(-3600);
        QTest::addRow("previous without time stamp") << qint64(3600) << none << none;
        QTest::addRow("without time stamp") << none << qint64(3600) << none;
        QTest::addRow("both without") << none << none << none;
        QTest::addRow("too far apart") << std::numeric_limits<qint64>::max() << qint64(-2) << none;
    }
    void pts_steps()
    {
        QFETCH(qint64, pts);
        QFETCH(qint64, previous);
        QTEST(qint64(PlayerThread::ptsStep(pts, previous)), "step");
    }

    // Archive play more than a second behind turns key-frames-only on and says so;
    // live play never does.
    void late_archive_says_key_frames_only_data()
    {
        QTest::addColumn<bool>("archive");
        QTest::addRow("archive") << true;
        QTest::addRow("live") << false;
    }
    void late_archive_says_key_frames_only()
    {
        QFETCH(bool, archive);
        utils::manual_clock clock;
        const QString path = media_path(testmedia::clip::h264_silent);
        QVERIFY(server.add_rule(QJsonObject{{"path", path}, {"stall_after", 3000000}, {"count", 0}}));
        auto player = make_player(testmedia::clip::h264_silent, &clock,
                                  archive ? QDateTime(QDate(2024, 1, 1), QTime(10, 0)) : QDateTime());
        watch w;
        w.acknowledge = true;
        w.follow(player.get());
        player->resize(640, 360, true, common::camera::angle::none);
        const qint64 since = testsupport::journal_mark();
        player->start();
        QTRY_COMPARE_WITH_TIMEOUT(w.frames.size(), 1, 20000);
        clock.advance(5000);
        QTRY_VERIFY_WITH_TIMEOUT(w.frames.size() >= 3, 20000);
        const QString said = QStringLiteral("Video thread settings changed: key frames only mode is now on");
        const auto said_so = [&] {
            for (const logs::record& r : testsupport::journal_records_since(since, logs::category::thread_p)) {
                if (r.lines.contains(said))
                    return true;
            }
            return false;
        };
        if (archive)
            QTRY_VERIFY_WITH_TIMEOUT(said_so(), testsupport::event_deadline_ms);
        else
            QVERIFY(!said_so());
        end(player.get());
    }

    // The stream information of a silent live 1280×720 stream at 25 fps, with the
    // queue size 0 and detailed information on.
    void shows_stream_information()
    {
        utils::manual_clock clock;
        const QString path = media_path(testmedia::clip::h264_silent);
        QVERIFY(server.add_rule(QJsonObject{{"path", path}, {"stall_after", 3000000}, {"count", 0}}));
        auto player = make_player(testmedia::clip::h264_silent, &clock);
        player->setLiveCatchUpHold(no_catch_up_ms);
        watch w;
        w.acknowledge = true;
        w.follow(player.get());
        player->resize(640, 360, true, common::camera::angle::none);
        player->setBufferSize(0);
        player->setDetailedStreamInfo(true);
        player->setInfoTimerActive(true);
        player->start();
        QTRY_COMPARE_WITH_TIMEOUT(w.frames.size(), 1, 20000);
        for (int shown = 2; shown <= 60; ++shown) {
            clock.advance(40);
            QTRY_VERIFY_WITH_TIMEOUT(w.frames.size() >= shown, 20000);
        }
        clock.advance(40);
        QTRY_VERIFY_WITH_TIMEOUT(!w.infos.isEmpty(), testsupport::event_deadline_ms);
        const QStringList lines = w.infos.last().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3);
        const QRegularExpression first(QStringLiteral("^1280×720 @ (\\d+) FPS, (\\d+) kbps$"));
        const QRegularExpressionMatch m = first.match(lines.at(0));
        QVERIFY2(m.hasMatch(), qPrintable(lines.at(0)));
        QVERIFY(m.captured(1).toInt() >= 20 && m.captured(1).toInt() <= 30);
        QVERIFY(m.captured(2).toInt() > 0);
        QCOMPARE(lines.at(1), QStringLiteral("VB: -, AB: n/a, 0s, P0, H264"));
        QVERIFY2(lines.at(2).startsWith(QStringLiteral("GoP: 50, VPTS: ")), qPrintable(lines.at(2)));
        end(player.get());
    }

    // With sound on, AAC arrives as 16-bit blocks of one AAC frame each, G.711 as
    // decoded: two bytes for each byte of the stream.
    void passes_sound_on_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("block");
        QTest::addColumn<int>("rate");
        QTest::addRow("AAC") << int(testmedia::clip::h264_aac) << 1024 * 2 << 48000;
        QTest::addRow("G.711") << int(testmedia::clip::h264_g711) << 0 << 8000;
    }
    // The sound plays from one open: a probe too small for the sound's parameters
    // reads on rather than opening the stream again.
    void passes_sound_on()
    {
        QFETCH(int, which);
        QFETCH(int, block);
        QFETCH(int, rate);
        const auto clip = testmedia::clip(which);
        QVERIFY(!testmedia::path(clip).isEmpty());
        thread_racing_clock clock;
        const qint64 size = QFileInfo(testmedia::path(clip)).size();
        QVERIFY(server.add_rule(QJsonObject{{"path", media_path(clip)}, {"stall_after", size - 1000}, {"count", 0}}));
        auto player = make_player(clip, &clock);
        watch w;
        w.acknowledge = true;
        w.follow(player.get());
        player->setAudio(true);
        player->resize(640, 360, true, common::camera::angle::none);
        QList<int> started;
        const qint64 mark = testsupport::journal_mark();
        connect(player.get(), &PlayerThread::onStarted, this,
                [&started](uint, int, int, int sample_rate, int channels) { started << sample_rate << channels; });
        player->start();
        QTRY_VERIFY_WITH_TIMEOUT(w.sound.size() > 10, 20000);
        QCOMPARE(started, (QList<int>{rate, 1}));
        int opens = 0;
        for (const logs::record& r : testsupport::journal_records_since(mark, logs::category::thread_p))
            opens += r.lines.join(QLatin1Char('\n')).startsWith(QStringLiteral("openInput: avformat_open_input=")) ? 1 : 0;
        QCOMPARE(opens, 1);
        for (const QByteArray& b : qAsConst(w.sound)) {
            QVERIFY(!b.isEmpty());
            QCOMPARE(b.size() % 2, 0);
            if (block > 0)
                QCOMPARE(b.size(), block);
        }
        end(player.get());
    }
};

VELUNAR_TEST(player_thread_test)
#include "test_player_thread.moc"
