// The HTTP-FLV player over both transports, fed by the test server's media route
// with FLV files made at test time: an ffmpeg remux of an H.264 and AAC MPEG-TS,
// and H.265 from a libx265 MPEG-TS wrapped into tags by the test's FLV writer.
#include "flv_writer.h"
#include "test_media.h"

#include "core/logs/journal.h"
#include "core/utils/manual_clock.h"
#include "player/heap_trimmer.h"
#include "player/network_pool.h"
#include "player/player_h265_thread.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <atomic>
#include <memory>

namespace {

const common::camera::ident camera(QString(), 7);
const QString no_connection = QStringLiteral("Нет подключения");

struct player_deleter {
    void operator()(PlayerH265Thread* player) const
    {
        player->stop();
        player->wait(testsupport::event_deadline_ms);
        delete player;
    }
};
using player_ptr = std::unique_ptr<PlayerH265Thread, player_deleter>;

struct watch {
    int frames = 0;
    QStringList errors;
    QStringList order; // "error", "finished"
    QStringList connected;
    QList<QList<int>> started;
    int faults = 0;

    void follow(PlayerH265Thread* player)
    {
        QObject::connect(player, &PlayerThread::onFrame, player, [this, player](uint, const QPixmap&) {
            ++frames;
            player->decrementOnFrameEmittedSignalsCount();
        }, Qt::QueuedConnection);
        QObject::connect(player, &PlayerThread::onError, player, [this](uint, const QString& e) {
            errors << e;
            order << QStringLiteral("error");
        }, Qt::QueuedConnection);
        QObject::connect(player, &PlayerThread::onFinished, player, [this] { order << QStringLiteral("finished"); },
                         Qt::QueuedConnection);
        QObject::connect(player, &PlayerThread::onConnected, player, [this](const QString& p) { connected << p; },
                         Qt::QueuedConnection);
        QObject::connect(player, &PlayerThread::onStarted, player,
                         [this](uint, int w, int h, int rate, int channels) { started << QList<int>{w, h, rate, channels}; },
                         Qt::QueuedConnection);
        QObject::connect(player, &PlayerThread::data_fault, player, [this] { ++faults; }, Qt::QueuedConnection);
    }
};

bool run_ffmpeg(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-v", "error", "-y"} + arguments);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// H.265 access units of an Annex B stream: a new unit at a parameter set, delimiter
// or prefix SEI after a picture, or at a picture's first slice after a picture.
QList<QList<QByteArray>> hevc_access_units(const QByteArray& stream)
{
    QList<QList<QByteArray>> units;
    QList<QByteArray> current;
    bool picture = false;
    for (const QByteArray& nal : testflv::split_annex_b(stream)) {
        if (nal.size() < 3)
            continue;
        const int type = (quint8(nal[0]) >> 1) & 0x3f;
        const bool vcl = type < 32;
        const bool first_slice = vcl && (quint8(nal[2]) & 0x80);
        const bool leads = (type >= 32 && type <= 35) || type == 39;
        if (picture && (leads || first_slice)) {
            units << current;
            current.clear();
            picture = false;
        }
        current << nal;
        picture = picture || vcl;
    }
    if (!current.isEmpty())
        units << current;
    return units;
}

} // namespace

class test_player_flv : public QObject
{
    Q_OBJECT

    testsupport::test_server server;
    testsupport::test_server tls_server;
    QTemporaryDir certificates;

    // The journal's messages since `since`.
    static QStringList journal_since(qint64 since)
    {
        QStringList texts;
        for (const logs::record& r :
             logs::journal::instance()->records(since + 1, std::numeric_limits<qint64>::max(), logs::message_level::trace))
            texts << r.lines.join(QLatin1Char('\n'));
        return texts;
    }
    static bool logged(qint64 since, const QString& start)
    {
        for (const QString& t : journal_since(since))
            if (t.startsWith(start))
                return true;
        return false;
    }

    void set_user(int transport, int data_timeout, bool hw_accel = false)
    {
        settings::manager* m = settings::manager::instance();
        settings::user_settings user = m->user_settings();
        user.common.player = transport;
        user.common.stream_data_timeout = data_timeout;
        user.common.hw_accel = hw_accel;
        m->set_user_settings(m->current_account(), user);
    }

    player_ptr make_player(const QString& path, utils::clock* clock, const QDateTime& start = QDateTime(),
                           bool tls = false)
    {
        player_ptr player(new PlayerH265Thread(camera, start, false, nullptr, false, QJsonObject(), 1.0, false, false));
        const QString address = (tls ? tls_server : server).base_url().toString() + path;
        player->setAddressSource([address](const PlayerThread::stream_request&, QString*) { return address; });
        player->setClock(clock);
        return player;
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        const QString folder = testmedia::folder();
        const QString ts = testmedia::path(testmedia::clip::h264_aac);
        QVERIFY(!ts.isEmpty());
        // Mono AAC: the one-channel decoder of the player expects it.
        QVERIFY(run_ffmpeg({"-i", ts, "-c:v", "copy", "-c:a", "aac", "-ac", "1", "-ar", "48000", "-f", "mpegts",
                            folder + "/flv_mono.ts"}));
        QVERIFY(run_ffmpeg({"-i", folder + "/flv_mono.ts", "-c", "copy", "-f", "flv", folder + "/flv_h264.flv"}));
        // H.265: ffmpeg cannot put it into FLV; its MPEG-TS key frames carry the
        // parameter sets, which the writer wraps into tags of codec id 10.
        QVERIFY(run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=2", "-c:v", "libx265",
                            "-preset", "ultrafast", "-x265-params", "keyint=25:bframes=0:log-level=error",
                            "-f", "hevc", folder + "/flv_h265.hevc"}));
        QFile hevc(folder + "/flv_h265.hevc");
        QVERIFY(hevc.open(QIODevice::ReadOnly));
        QByteArray flv = testflv::file_header() + testflv::tag(18, testflv::metadata(640, 360, 10), 0);
        quint32 ts_ms = 0;
        for (const QList<QByteArray>& unit : hevc_access_units(hevc.readAll())) {
            const int first = (quint8(unit.first()[0]) >> 1) & 0x3f;
            flv += testflv::tag(9, testflv::video_units(first >= 32 && first <= 34 ? 1 : 2, 10, unit), ts_ms);
            ts_ms += 40;
        }
        QVERIFY(write_file(folder + "/flv_h265.flv", flv));
        // Written by ffmpeg straight into FLV: parameter sets only in the sequence header.
        QVERIFY(run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=2", "-c:v", "libx264",
                            "-preset", "ultrafast", "-g", "25", "-bf", "0", "-pix_fmt", "yuv420p", "-f", "flv",
                            folder + "/flv_direct.flv"}));
        // Metadata for H.264, then video tags of codec id 12 that never decode.
        QByteArray no_picture = testflv::file_header() + testflv::tag(18, testflv::metadata(640, 360, 7), 0);
        for (quint32 t = 0; t < 400; ++t)
            no_picture += testflv::tag(9, testflv::video_units(t % 25 ? 2 : 1, 12, {QByteArray(500, 'x')}), t * 40);
        QVERIFY(write_file(folder + "/flv_no_picture.flv", no_picture));
        // 16 MiB of video tags without data, after the metadata.
        QByteArray empty_tags = testflv::file_header() + testflv::tag(18, testflv::metadata(640, 360, 7), 0);
        const QByteArray empty_tag = testflv::tag(9, QByteArray(), 0);
        empty_tags.reserve(empty_tags.size() + (16 << 20) + empty_tag.size());
        while (empty_tags.size() < (16 << 20))
            empty_tags += empty_tag;
        QVERIFY(write_file(folder + "/flv_empty_tags.flv", empty_tags));
        QByteArray not_flv("abc");
        not_flv += QByteArray(1 << 20, 'x');
        QVERIFY(write_file(folder + "/flv_not.flv", not_flv));

        QVERIFY2(server.start(), qPrintable(server.error_text()));
        const QJsonObject media{{"folder", folder}};
        QCOMPARE(server.post("/_control/media", QJsonDocument(media).toJson(), "application/json").status, 200);

        testsupport::tls_files files;
        QString error;
        QVERIFY2(testsupport::make_self_signed_certificate(certificates.path(), files, &error), qPrintable(error));
        QVERIFY2(tls_server.start_tls(files), qPrintable(tls_server.error_text()));
        QCOMPARE(tls_server.post("/_control/media", QJsonDocument(media).toJson(), "application/json").status, 200);
    }
    void init()
    {
        QVERIFY(server.reset());
        QVERIFY(tls_server.reset());
    }

    void plays_data()
    {
        QTest::addColumn<int>("transport");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QList<int>>("started");
        QTest::addColumn<bool>("hw_accel");
        const QList<int> h264{1280, 720, 48000, 1};
        const QList<int> h265{640, 360, 0, 0};
        QTest::newRow("H.264 and AAC, player 1") << 1 << "flv_h264.flv" << h264 << false;
        QTest::newRow("H.264 and AAC, player 2") << 2 << "flv_h264.flv" << h264 << false;
        // Without a usable device here, hardware decoding falls back to software.
        QTest::newRow("H.264 and AAC, player 1, hw_accel") << 1 << "flv_h264.flv" << h264 << true;
        QTest::newRow("H.264 and AAC, player 2, hw_accel") << 2 << "flv_h264.flv" << h264 << true;
        QTest::newRow("H.265, player 1") << 1 << "flv_h265.flv" << h265 << false;
        QTest::newRow("H.265, player 2") << 2 << "flv_h265.flv" << h265 << false;
    }
    // The stream stalls before its end, so pictures come while the transfer runs.
    void plays()
    {
        QFETCH(int, transport);
        QFETCH(QString, file);
        QFETCH(QList<int>, started);
        QFETCH(bool, hw_accel);
        set_user(transport, 0, hw_accel);
        utils::manual_clock clock;
        const QString path = QStringLiteral("/media/archive/") + file;
        const qint64 size = QFileInfo(testmedia::folder() + QLatin1Char('/') + file).size();
        QVERIFY(server.add_rule(QJsonObject{{"path", path}, {"stall_after", qMin<qint64>(1000000, size - 100)}, {"count", 0}}));
        auto player = make_player(path, &clock);
        watch w;
        w.follow(player.get());
        player->resize(320, 240, true, common::camera::angle::none);
        player->start();
        // The decoding threads pace by the clock: it moves on while pictures are awaited.
        QTRY_VERIFY_WITH_TIMEOUT((clock.advance(40), w.frames > 0 || !w.errors.isEmpty()), 20000);
        QCOMPARE(w.started, QList<QList<int>>{started});
        QCOMPARE(w.errors, QStringList());
        QCOMPARE(w.connected.size(), transport == 1 ? 1 : 0);
        player->setDetailedStreamInfo(true);
        player->onInfoTimer();
        QVERIFY2(player->streamInfo().contains(QStringLiteral("P1")), qPrintable(player->streamInfo()));
        player->stop();
        QVERIFY(player->wait(testsupport::event_deadline_ms));
        QCoreApplication::processEvents();
        QCOMPARE(w.order, QStringList());
    }

    void archive_end_data()
    {
        QTest::addColumn<int>("transport");
        QTest::newRow("player 1") << 1;
        QTest::newRow("player 2") << 2;
    }
    // A short archive that ends: onError with a lost connection (the request left no
    // text of its own), then onFinished.
    void archive_end()
    {
        QFETCH(int, transport);
        set_user(transport, 0);
        utils::manual_clock clock;
        auto player = make_player(QStringLiteral("/media/archive/flv_h265.flv"), &clock,
                                  QDateTime(QDate(2024, 1, 1), QTime(12, 0)));
        watch w;
        w.follow(player.get());
        player->start();
        // The pictures queued at the end are played by the clock first.
        QTRY_COMPARE_WITH_TIMEOUT((clock.advance(40), w.order), (QStringList{"error", "finished"}), 20000);
        QCOMPARE(w.errors, QStringList{QStringLiteral("lost_connection")});
        QVERIFY(player->wait(testsupport::event_deadline_ms));
        // The ended stream's place on a shared network manager is free, and the
        // manager, carrying no other, is gone.
        QTRY_COMPARE_WITH_TIMEOUT(player::network_pool::current().streams(), 0, 20000);
        QCOMPARE(player::network_pool::current().managers(), 0);
    }

    // Players that end give the memory they freed back to the system: once a burst
    // of ends has settled, one trim for the burst, off the test's (GUI) thread,
    // and not again before the minimum interval.
    void ended_players_trim_the_heap()
    {
        set_user(1, 0);
        utils::manual_clock clock;
        utils::manual_clock trim_clock;
        std::atomic<int> trimmed{0};
        std::atomic<bool> off_thread{true};
        QThread* const test_thread = QThread::currentThread();
        player::heap_trimmer trimmer(&trim_clock, [&] {
            off_thread = off_thread && QThread::currentThread() != test_thread;
            ++trimmed;
        });
        const auto play_and_end = [&](int count) {
            std::vector<player_ptr> players;
            std::vector<std::unique_ptr<watch>> watches;
            for (int i = 0; i < count; ++i) {
                players.push_back(make_player(QStringLiteral("/media/archive/flv_h264.flv"), &clock));
                players.back()->setHeapTrimmer(&trimmer);
                watches.push_back(std::make_unique<watch>());
                watches.back()->follow(players.back().get());
                players.back()->start();
            }
            // Each has its decoders.
            for (const auto& w : watches)
                QTRY_COMPARE_WITH_TIMEOUT(w->started.size(), 1, 20000);
            players.clear();
            QCoreApplication::processEvents();
        };

        play_and_end(3);
        trim_clock.advance(player::heap_trimmer::settle_ms - 1);
        QCOMPARE(trimmer.trims(), 0);
        trim_clock.advance(1);
        QCOMPARE(trimmer.trims(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(trimmed.load(), 1, 20000);
        QVERIFY(off_thread);

        // An end right after the trim waits for the interval since that trim.
        play_and_end(1);
        trim_clock.advance(player::heap_trimmer::min_interval_ms - 1);
        QCOMPARE(trimmer.trims(), 1);
        trim_clock.advance(1);
        QCOMPARE(trimmer.trims(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(trimmed.load(), 2, 20000);
    }

    void dropped_data()
    {
        QTest::addColumn<int>("transport");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<QString>("error");
        const QJsonObject none;
        const QString h264 = QStringLiteral("/media/live/flv_h264.flv");
        for (int t : {1, 2}) {
            QTest::addRow("not FLV, player %d", t) << t << "/media/archive/flv_not.flv" << none << no_connection;
            QTest::addRow("refused, player %d", t) << t << h264 << QJsonObject{{"path", h264}, {"fault", "reset"}, {"count", 0}}
                                                   << no_connection;
        }
        QTest::newRow("live cut after data, player 1")
            << 1 << h264 << QJsonObject{{"path", h264}, {"cut_after", 200000}} << "lost_connection";
    }
    void dropped()
    {
        QFETCH(int, transport);
        QFETCH(QString, path);
        QFETCH(QJsonObject, rule);
        QFETCH(QString, error);
        set_user(transport, 0);
        if (!rule.isEmpty())
            QVERIFY(server.add_rule(rule));
        utils::manual_clock clock;
        auto player = make_player(path, &clock);
        watch w;
        w.follow(player.get());
        player->start();
        QTRY_COMPARE_WITH_TIMEOUT((clock.advance(40), w.errors), QStringList{error}, 20000);
        QVERIFY(player->wait(testsupport::event_deadline_ms));
        QCOMPARE(w.order, QStringList{"error"});
    }

    void data_timeout_data()
    {
        QTest::addColumn<int>("transport");
        QTest::newRow("player 1") << 1;
        QTest::newRow("player 2") << 2;
    }
    // A stalled stream with "stream_data_timeout" 2: the data check reports it once,
    // on either transport, and the transfer ends.
    void data_timeout()
    {
        QFETCH(int, transport);
        set_user(transport, 2);
        const QString path = QStringLiteral("/media/archive/flv_h264.flv");
        QVERIFY(server.add_rule(QJsonObject{{"path", path}, {"stall_after", 20000}, {"count", 0}}));
        utils::manual_clock clock;
        auto player = make_player(path, &clock);
        watch w;
        w.follow(player.get());
        const qint64 since = testsupport::last_journal_id();
        player->start();
        QTRY_COMPARE_WITH_TIMEOUT(w.started.size(), 1, 20000);
        clock.advance(1900);
        QCoreApplication::processEvents();
        QCOMPARE(w.errors, QStringList());
        clock.advance(100);
        QTRY_COMPARE_WITH_TIMEOUT(w.errors, QStringList{no_connection}, 20000);
        QVERIFY(logged(since, QStringLiteral("Camera data inactivity reconnect timeout (2 seconds) fired")));
        QVERIFY(player->wait(testsupport::event_deadline_ms));
        QCoreApplication::processEvents();
        QCOMPARE(w.errors, QStringList{no_connection});
    }

    // Data that never gives a picture: "Нет подключения" 10 s into the transfer,
    // whatever the data-inactivity setting, and the transfer ends.
    void no_picture()
    {
        set_user(1, 0);
        const QString path = QStringLiteral("/media/archive/flv_no_picture.flv");
        const qint64 size = QFileInfo(testmedia::folder() + QStringLiteral("/flv_no_picture.flv")).size();
        QVERIFY(server.add_rule(QJsonObject{{"path", path}, {"stall_after", size - 100}, {"count", 0}}));
        utils::manual_clock clock;
        auto player = make_player(path, &clock);
        watch w;
        w.follow(player.get());
        const qint64 since = testsupport::last_journal_id();
        player->start();
        QTRY_VERIFY_WITH_TIMEOUT(w.started.size() == 1 && w.faults > 0, 20000);
        clock.advance(PlayerThread::picture_timeout_ms - 100);
        QCoreApplication::processEvents();
        QCOMPARE(w.errors, QStringList());
        clock.advance(100);
        QTRY_COMPARE_WITH_TIMEOUT(w.errors, QStringList{no_connection}, 20000);
        QVERIFY(logged(since, QStringLiteral("No picture after 10 seconds of stream data")));
        QVERIFY(player->wait(testsupport::event_deadline_ms));
        QCoreApplication::processEvents();
        QCOMPARE(w.errors, QStringList{no_connection});
        QCOMPARE(w.frames, 0);
    }

    // What piled up while the GUI thread was busy (16 MiB of tags without data)
    // reaches the reader in slices of at most 64 KiB, the event loop running
    // between them, and all of it arrives.
    void a_burst_is_read_in_slices()
    {
        set_user(1, 0);
        const QString path = QStringLiteral("/media/archive/flv_empty_tags.flv");
        const qint64 size = QFileInfo(testmedia::folder() + QStringLiteral("/flv_empty_tags.flv")).size();
        QVERIFY(server.add_rule(QJsonObject{{"path", path}, {"stall_after", size - 100}, {"count", 0}}));
        utils::manual_clock clock;
        auto player = make_player(path, &clock);
        watch w;
        w.follow(player.get());
        player->start();
        QTRY_VERIFY_WITH_TIMEOUT(w.connected.size() == 1, 20000);
        // The GUI thread kept busy while the server sends.
        QTest::qSleep(3000);
        QTRY_VERIFY_WITH_TIMEOUT(player->fedBytes() >= size - 100, 60000);
        QVERIFY2(player->largestFeed() <= PlayerH265Thread::feed_slice_bytes,
                 qPrintable(QString::number(player->largestFeed())));
        QCOMPARE(w.errors, QStringList());
        player->stop();
        QVERIFY(player->wait(testsupport::event_deadline_ms));
        QCoreApplication::processEvents();
    }

    void stop_during_transfer_data()
    {
        QTest::addColumn<int>("transport");
        QTest::newRow("player 1") << 1;
        QTest::newRow("player 2") << 2;
    }
    // stop ends a stalled transfer with neither onError nor onFinished.
    void stop_during_transfer()
    {
        QFETCH(int, transport);
        set_user(transport, 0);
        const QString path = QStringLiteral("/media/archive/flv_h264.flv");
        QVERIFY(server.add_rule(QJsonObject{{"path", path}, {"stall_after", 20000}, {"count", 0}}));
        utils::manual_clock clock;
        auto player = make_player(path, &clock, QDateTime(QDate(2024, 1, 1), QTime(12, 0)));
        // Far past the wait below: only stop can end the transfer in time.
        player->setReadLimit(10 * 60 * 1000);
        watch w;
        w.follow(player.get());
        const qint64 since = testsupport::last_journal_id();
        player->start();
        QTRY_VERIFY_WITH_TIMEOUT(player->isReading(), 20000);
        if (transport == 1)
            QTRY_VERIFY_WITH_TIMEOUT(logged(since, QStringLiteral("URL path")) && !w.connected.isEmpty(), 20000);
        player->stop();
        // The GET of cpp-httplib ends through its stop, not its read limit.
        QVERIFY(player->wait(testsupport::event_deadline_ms));
        if (transport == 1)
            QTRY_VERIFY_WITH_TIMEOUT(logged(since, QStringLiteral("Request stopped.")), testsupport::event_deadline_ms);
        QCoreApplication::processEvents();
        QCOMPARE(w.order, QStringList());
    }

    void screen_record_data()
    {
        QTest::addColumn<bool>("screen");
        QTest::newRow("screen-record camera") << true;
        QTest::newRow("other camera") << false;
    }
    // A direct ffmpeg FLV carries its picture parameter set only in the sequence
    // header: only a screen-record camera keeps it, so only it shows pictures.
    void screen_record()
    {
        QFETCH(bool, screen);
        set_user(2, 0);
        utils::manual_clock clock;
        const QString path = QStringLiteral("/media/archive/flv_direct.flv");
        if (screen) {
            const qint64 size = QFileInfo(testmedia::folder() + QStringLiteral("/flv_direct.flv")).size();
            QVERIFY(server.add_rule(QJsonObject{{"path", path}, {"stall_after", size - 100}, {"count", 0}}));
        }
        auto player = make_player(path, &clock, QDateTime(QDate(2024, 1, 1), QTime(12, 0)));
        player->setScreenRecord(screen);
        player->resize(320, 240, true, common::camera::angle::none);
        watch w;
        w.follow(player.get());
        player->start();
        if (screen) {
            QTRY_VERIFY_WITH_TIMEOUT((clock.advance(40), w.frames > 0), 20000);
        } else {
            // The whole archive is read and its end reported, without a picture.
            QTRY_COMPARE_WITH_TIMEOUT((clock.advance(40), w.order), (QStringList{"error", "finished"}), 20000);
            QVERIFY(player->wait(testsupport::event_deadline_ms));
            QCoreApplication::processEvents();
            QCOMPARE(w.frames, 0);
            QCOMPARE(w.started.size(), 1);
        }
    }

    void self_signed_data()
    {
        QTest::addColumn<int>("transport");
        QTest::addColumn<bool>("ignore");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("error");
        QTest::newRow("player 1") << 1 << false << "HTTP SSL errors: " << no_connection;
        QTest::newRow("player 2") << 2 << false << "player thread error: " << no_connection;
        QTest::newRow("player 1, errors ignored") << 1 << true << "HTTP SSL errors: " << QString();
        QTest::newRow("player 2, errors ignored") << 2 << true << QString() << QString();
    }
    // An untrusted certificate ends the transfer unless errors are ignored.
    void self_signed()
    {
        QFETCH(int, transport);
        QFETCH(bool, ignore);
        QFETCH(QString, line);
        QFETCH(QString, error);
        set_user(transport, 0);
        utils::manual_clock clock;
        const QString path = QStringLiteral("/media/archive/flv_h265.flv");
        const qint64 size = QFileInfo(testmedia::folder() + QStringLiteral("/flv_h265.flv")).size();
        QVERIFY(tls_server.add_rule(QJsonObject{{"path", path}, {"stall_after", size - 100}, {"count", 0}}));
        auto player = make_player(path, &clock, QDateTime(), true);
        player->setIgnoreSslErrors(ignore);
        player->resize(320, 240, true, common::camera::angle::none);
        watch w;
        w.follow(player.get());
        const qint64 since = testsupport::last_journal_id();
        player->start();
        if (ignore) {
            QTRY_VERIFY_WITH_TIMEOUT((clock.advance(40), w.frames > 0), 20000);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(w.errors, QStringList{error}, 20000);
            QCOMPARE(w.frames, 0);
        }
        if (!line.isEmpty())
            QVERIFY2(logged(since, line), qPrintable(journal_since(since).join('\n')));
    }
};

VELUNAR_TEST(test_player_flv)
#include "test_player_flv.moc"
