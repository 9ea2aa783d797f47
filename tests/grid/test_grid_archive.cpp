// A test-server camera played from its archive in a cell, the server sending the
// clip as fast as the client reads it: the whole clip plays, in order, and every
// reopening of the archive (after an error, the periodic one) continues at the
// picture shown last. The clock of the cell and its threads is driven by the test.
#include "core/logs/record.h"
#include "core/utils/manual_clock.h"
#include "db/server.h"
#include "db/servers.h"
#include "grid/VGridPlayer.h"
#include "player_settings.h"
#include "player/player_h265_thread.h"
#include "player/player_thread.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtTest/QtTest>

#include <memory>

// Named, not anonymous: the test's lambdas capture these types.
namespace grid_archive {

// The clip: a minute of a moving test picture, small and light to decode.
constexpr int clip_seconds = 60;
constexpr int clip_fps = 5;
// The archive moment the cells open at, in the main server's time.
const QDateTime opened_at(QDate(2024, 3, 5), QTime(10, 0), Qt::UTC);
// How far the test's clock moves per step (one picture of the clip), and how long
// a step waits at most for that picture before the clock moves on.
constexpr int clock_step_ms = 1000 / clip_fps;
constexpr int catch_up_ms = 50;
// The user's "stream_data_timeout": the queue's overhead, and how long a stalled
// stream takes to fail.
constexpr int data_timeout_s = 10;

bool run_ffmpeg(const QStringList& arguments)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-v", "error", "-y"} + arguments);
    return ffmpeg.waitForFinished(testsupport::process_deadline_ms) && ffmpeg.exitStatus() == QProcess::NormalExit
        && ffmpeg.exitCode() == 0;
}

// The byte at which the first video packet of the second `second` begins (ffprobe).
qint64 offset_at(const QString& path, double second)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v", "-show_entries",
                                            "packet=pts_time,pos", "-of", "csv=p=0", path});
    if (!probe.waitForFinished(testsupport::process_deadline_ms) || probe.exitCode() != 0)
        return -1;
    for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        if (fields.size() >= 2 && fields[0].toDouble() >= second)
            return fields[1].toLongLong();
    }
    return -1;
}

// A cell on the test's clock whose threads ask the registry's main server for the
// camera's stream; what each thread reports is kept, per thread.
struct archive_cell {
    utils::manual_clock clock;
    QWidget window;
    VGridPlayer* cell = nullptr;
    QList<QList<double>> pts;    // the frame times each thread reported, in ms
    QList<QDateTime> opened;     // each thread's start time
    QStringList errors;          // the errors of all threads, in order

    // `address`: where the threads' streams come from; empty: the registry's main
    // server (the HTTP library's transport sends no query, so no archive moment).
    explicit archive_cell(int kind, const QString& address = QString())
    {
        window.resize(400, 300);
        cell = new VGridPlayer(&window, &clock);
        cell->setGeometry(0, 0, 320, 180);
        cell->set_random_seconds([] { return 0; });
        cell->set_thread_factory([this, kind, address](const VGridPlayer::player_data_struct& data, QLabel* renderer) {
            PlayerThread* thread = VGridPlayer::create_thread(kind, data, renderer);
            thread->setClock(&clock);
            if (!address.isEmpty())
                thread->setAddressSource([address](const PlayerThread::stream_request&, QString*) { return address; });
            const int index = pts.size();
            pts.append(QList<double>());
            opened.append(data.start_time);
            QObject::connect(thread, &PlayerThread::frame_pts_changed, cell,
                             [this, index](double ms) { pts[index].append(ms); });
            QObject::connect(thread, &PlayerThread::onError, cell, [this](uint, const QString& e) { errors << e; });
            return thread;
        });
        window.show();
    }
    ~archive_cell()
    {
        QPointer<PlayerThread> held = cell->thread();
        cell->prepare_close();
        QTRY_VERIFY_WITH_TIMEOUT(held.isNull(), testsupport::event_deadline_ms);
    }

    // Opens the camera at opened_at and waits, the clock standing still, for the
    // first picture: the clock's time and the picture's run together from there.
    bool open(uint camera, double speed, bool reverse)
    {
        auto data = std::make_shared<VGridPlayer::player_data_struct>();
        data->camera = common::camera::ident(QString(), camera);
        data->start_time = opened_at;
        data->live = false;
        data->speed = speed;
        data->reverse = reverse;
        if (!cell->open(storage::entry_key(QString(), storage::camera, camera), data))
            return false;
        QElapsedTimer waited;
        waited.start();
        while (frames() == 0 && waited.elapsed() < testsupport::event_deadline_ms)
            QTest::qWait(2);
        return frames() > 0;
    }

    int frames() const
    {
        int n = 0;
        for (const QList<double>& times : pts)
            n += times.size();
        return n;
    }

    // Moves the clock on step by step until `done` holds; false when it still does
    // not after `limit_ms` of the clock. Each step waits a little for its picture, so
    // that a slow machine does not fall behind the clock.
    template <typename F>
    bool run_until(F done, qint64 limit_ms)
    {
        for (qint64 ran = 0; ran <= limit_ms; ran += clock_step_ms) {
            if (done())
                return true;
            const int before = frames();
            clock.advance(clock_step_ms);
            QElapsedTimer waited;
            waited.start();
            do
                QTest::qWait(2);
            while (frames() == before && waited.elapsed() < catch_up_ms);
        }
        return done();
    }

    // The frame times of a thread, from its first one, in seconds.
    QList<double> seconds(int thread) const
    {
        QList<double> out;
        for (double ms : pts.value(thread))
            out << (ms - pts.value(thread).first()) / 1000.0;
        return out;
    }
};

// The "AVThread discarding packets" warnings since the mark, repeats counted.
qint64 discards_since(qint64 mark)
{
    qint64 n = 0;
    for (const logs::record& r : testsupport::journal_records_since(mark, logs::category::thread_p)) {
        if (r.lines.join(QLatin1Char('\n')) == QStringLiteral("AVThread discarding packets"))
            n += 1 + r.repeats;
    }
    return n;
}

QString text_of(const QList<double>& values)
{
    QStringList parts;
    for (double v : values)
        parts << QString::number(v, 'f', 1);
    return parts.join(QLatin1Char(' '));
}

} // namespace grid_archive

using namespace grid_archive;

class grid_archive_test : public QObject
{
    Q_OBJECT

    testsupport::test_server server;
    testsupport::temp_dir media;
    // The clip's byte at its 30th second, per file.
    qint64 ts_middle = -1;
    qint64 flv_middle = -1;

    // The archive moments of the camera's stream requests ("TS": the server's wall
    // time, as seconds since 1970).
    QList<QDateTime> requested(uint camera)
    {
        QList<QDateTime> stamps;
        for (const testsupport::logged_request& r : server.requests()) {
            if (r.path.compare(QStringLiteral("/api/getTranslationURL"), Qt::CaseInsensitive) == 0
                && r.value(QStringLiteral("CameraID")) == QString::number(camera) && r.has(QStringLiteral("TS")))
                stamps << QDateTime::fromSecsSinceEpoch(r.value(QStringLiteral("TS")).toLongLong(), Qt::UTC);
        }
        return stamps;
    }

    // Camera 1 plays the MPEG-TS clip ("player" 0), camera 2 the FLV one.
    static uint camera_of(int kind) { return kind == 0 ? 1 : 2; }
    qint64 middle_of(int kind) const { return kind == 0 ? ts_middle : flv_middle; }
    // The stream path of the kind's archive, and the address its threads are given.
    static QString path_of(int kind)
    {
        return kind == 2 ? QStringLiteral("/media/archive/minute.flv") : QStringLiteral("/media/%1/h264").arg(camera_of(kind));
    }
    QString address_of(int kind) { return kind == 2 ? server.base_url().toString() + path_of(kind) : QString(); }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QVERIFY(media.is_valid());
        const QString ts = media.file(QStringLiteral("minute.ts"));
        QVERIFY(run_ffmpeg({"-f", "lavfi", "-i",
                            QStringLiteral("testsrc2=size=160x90:rate=%1:duration=%2").arg(clip_fps).arg(clip_seconds),
                            "-c:v", "libx264", "-preset", "ultrafast", "-g", QString::number(clip_fps), "-bf", "0",
                            "-pix_fmt", "yuv420p", "-f", "mpegts", ts}));
        QVERIFY(run_ffmpeg({"-i", ts, "-c", "copy", "-f", "flv", media.file(QStringLiteral("minute.flv"))}));
        ts_middle = offset_at(ts, clip_seconds / 2);
        flv_middle = offset_at(media.file(QStringLiteral("minute.flv")), clip_seconds / 2);
        QVERIFY(ts_middle > 0 && flv_middle > 0);

        QVERIFY2(server.start(), qPrintable(server.error_text()));
        const QJsonObject clips{{"folder", media.path()},
                                {"cameras", QJsonObject{{"1", "minute.ts"}, {"2", "minute.flv"}}}};
        QCOMPARE(server.post("/_control/media", QJsonDocument(clips).toJson(), "application/json").status, 200);
        QString failure;
        QVERIFY2(db::servers::instance()->add(QStringLiteral("main"), server.address(), QStringLiteral("op"),
                                              QStringLiteral("p&ss w+rd%"), failure, {}, {}, 5000),
                 qPrintable(failure));
    }

    void init() { QVERIFY(server.clear_requests()); }

    void the_whole_archive_plays_in_order_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("RTSP/H.264 player") << 0;
        QTest::newRow("HTTP-FLV over Qt") << 1;
        QTest::newRow("HTTP-FLV over the HTTP library") << 2;
    }
    // The server sends the minute at once: the player reads it as its queues take it,
    // throws nothing away and shows every picture in order to the end; the end of the
    // transfer is a lost connection.
    void the_whole_archive_plays_in_order()
    {
        QFETCH(int, kind);
        grid_test::player_settings user(kind, data_timeout_s);
        const qint64 mark = testsupport::journal_mark();
        archive_cell a(kind, address_of(kind));
        a.cell->set_reconnect_interval_minutes(60);
        QVERIFY(a.open(camera_of(kind), 1.0, false));
        QVERIFY2(a.run_until([&] { return !a.errors.isEmpty(); }, (clip_seconds + 30) * 1000),
                 qPrintable(text_of(a.seconds(0))));
        const QList<double> shown = a.seconds(0);
        qInfo() << "pictures" << shown.size() << "last at" << (shown.isEmpty() ? 0.0 : shown.last()) << "s, discards"
                << discards_since(mark) << "errors" << a.errors;
        // Positions are whole seconds: they never go back, and reach the clip's end.
        // A decoder that falls behind (a loaded machine) shows key frames only, one a
        // second, but none twice.
        for (int i = 1; i < shown.size(); ++i)
            QVERIFY2(shown[i] >= shown[i - 1], qPrintable(QStringLiteral("at %1: %2").arg(i).arg(text_of(shown))));
        QVERIFY2(!shown.isEmpty() && shown.last() >= clip_seconds - 2, qPrintable(text_of(shown)));
        QVERIFY2(shown.size() >= clip_seconds - 2 && shown.size() <= clip_seconds * clip_fps,
                 qPrintable(QString::number(shown.size())));
        QCOMPARE(discards_since(mark), 0);
        QCOMPARE(a.errors, QStringList{QStringLiteral("lost_connection")});
    }

    void an_error_reopens_at_the_shown_picture_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("speed");
        QTest::addColumn<bool>("reverse");
        QTest::newRow("RTSP/H.264 player") << 0 << 1.0 << false;
        QTest::newRow("HTTP-FLV over Qt") << 1 << 1.0 << false;
        QTest::newRow("HTTP-FLV over the HTTP library") << 2 << 1.0 << false;
        QTest::newRow("reverse") << 1 << 1.0 << true;
        QTest::newRow("speed 4") << 1 << 4.0 << false;
    }
    // The stream stops at the clip's 30th second: once the back-off's delay has
    // passed the cell asks for the moment of the picture it showed last (at its speed
    // and direction), and its position stays there.
    void an_error_reopens_at_the_shown_picture()
    {
        QFETCH(int, kind);
        QFETCH(double, speed);
        QFETCH(bool, reverse);
        grid_test::player_settings user(kind, data_timeout_s);
        const uint camera = camera_of(kind);
        // The server stalls at the middle of the clip (FFmpeg takes a cut answer up
        // again with a range request): the data-inactivity time-out gives the error
        // while the queue still holds its margin over that time-out.
        QVERIFY(server.add_rule(QJsonObject{{"path", path_of(kind)}, {"stall_after", middle_of(kind)}, {"count", 0}}));
        archive_cell a(kind, address_of(kind));
        a.cell->set_reconnect_interval_minutes(60);
        QVERIFY(a.open(camera, speed, reverse));
        QVERIFY(a.run_until([&] { return a.opened.size() >= 2; }, (clip_seconds + 30) * 1000));
        qInfo() << "opened at" << a.opened << "errors" << a.errors << "first stream to"
                << (a.seconds(0).isEmpty() ? 0.0 : a.seconds(0).last()) << "s";
        QCOMPARE(a.opened.first(), opened_at);
        // The first stream showed pictures past its first queue, up to the stall less
        // what was still queued when the time-out came; the reopen asks for the last
        // of them.
        const double shown = a.seconds(0).value(a.seconds(0).size() - 1);
        QVERIFY2(shown > data_timeout_s + AVThread::discard_margin && shown < clip_seconds / 2,
                 qPrintable(QString::number(shown)));
        const double expected = (reverse ? -1 : 1) * speed * shown;
        const double moved = double(opened_at.msecsTo(a.opened.last())) / 1000.0;
        QVERIFY2(qAbs(moved - expected) <= speed, qPrintable(QStringLiteral("%1 s, not %2 s").arg(moved).arg(expected)));
        QVERIFY2(a.opened.last() == a.cell->player_data().start_time,
                 qPrintable(a.cell->player_data().start_time.toString(Qt::ISODateWithMs)));
        if (kind != 2) {
            // And so does the stream request to the server.
            QTRY_COMPARE_WITH_TIMEOUT(requested(camera).size(), 2, testsupport::event_deadline_ms);
            QCOMPARE(requested(camera).first().secsTo(requested(camera).last()), a.opened.first().secsTo(a.opened.last()));
        }
        // The new stream plays on from there.
        QVERIFY(a.run_until([&] { return a.pts.value(1).size() > clip_fps; }, 20000));
        const double after = double(opened_at.msecsTo(a.cell->current_translation_timestamp())) / 1000.0;
        QVERIFY2(reverse ? after < moved : after > moved, qPrintable(QString::number(after)));
        QCOMPARE(a.errors.first(), QStringLiteral("Нет подключения"));
    }

    // With the periodic reopening every 20 s (on the test's clock), each reopening
    // continues at the picture shown.
    void the_periodic_reopening_continues_at_the_shown_picture()
    {
        grid_test::player_settings user(1, data_timeout_s);
        archive_cell a(1);
        a.cell->set_reconnect_interval_minutes(0);
        a.cell->set_random_seconds([] { return 20; });
        QVERIFY(a.open(camera_of(1), 1.0, false));
        QVERIFY(a.run_until([&] { return a.opened.size() >= 3; }, 60000));
        QTRY_COMPARE_WITH_TIMEOUT(requested(camera_of(1)).size(), 3, testsupport::event_deadline_ms);
        const QList<QDateTime> stamps = requested(camera_of(1));
        qInfo() << "requests at" << stamps << "errors" << a.errors;
        QVERIFY(a.errors.isEmpty());
        // Each reopening 20 s of the clock after the one before, at the picture shown:
        // at most those 20 s later, and moving on.
        for (int i = 1; i < stamps.size(); ++i) {
            const qint64 step = stamps[i - 1].secsTo(stamps[i]);
            QVERIFY2(step >= 10 && step <= 20, qPrintable(QStringLiteral("reopening %1: %2 s on").arg(i).arg(step)));
        }
    }
};

VELUNAR_TEST(grid_archive_test)
#include "test_grid_archive.moc"
