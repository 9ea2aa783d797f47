// A test-server camera whose archive is made for each stream request: it starts at
// the asked moment, runs at the asked speed and way, ends at the archive's start or
// end, and each picture carries its moment in blocks that the test reads back. So
// what the cell shows is checked against the time it says it shows: after reopenings,
// at the archive's edges and with streams shorter than a second. The clock of the cell
// and its threads is driven by the test.
#include "api/client.h"
#include "core/utils/manual_clock.h"
#include "db/server.h"
#include "db/servers.h"
#include "grid/VGridPlayer.h"
#include "grid/VVideoRenderer.h"
#include "grid/player_messages.h"
#include "player_settings.h"
#include "player/player_thread.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QUrlQuery>
#include <QtGui/QImage>
#include <QtTest/QtTest>
#include <QtWidgets/QLabel>

#include <memory>
#include <optional>

// Named, not anonymous: the test's lambdas capture these types.
namespace archive_edges {

// The archive moment the cells open at, in the main server's time.
const QDateTime opened_at(QDate(2024, 3, 5), QTime(10, 0), Qt::UTC);
// How far the test's clock moves per step, and how long a step waits at most for a
// picture before the clock moves on.
constexpr int clock_step_ms = 100;
constexpr int catch_up_ms = 30;
// What FFmpeg reads of an MPEG-TS stream's end as it opens it (its duration from the
// last time stamps), with room.
constexpr qint64 ffmpeg_end_read = 260000;
// The user's "stream_data_timeout".
constexpr int data_timeout_s = 10;

// The made archive's picture (tools/testserver/archive_clip.h): 4 rows of 32 blocks,
// the highest bit first; row 0 the moment's seconds, row 1 its milliseconds, row 2
// the picture's number in its stream, row 3 the pattern 1010...
struct moment {
    qint64 ms = 0;     // the moment, milliseconds as "TS" counts seconds
    quint32 number = 0;
};

std::optional<moment> read_picture(const QImage& image)
{
    if (image.width() < 64 || image.height() < 8)
        return std::nullopt;
    const auto row = [&](int r) {
        quint32 bits = 0;
        for (int c = 0; c < 32; ++c) {
            const int x = int((c + 0.5) * image.width() / 32);
            const int y = int((r + 0.5) * image.height() / 4);
            bits = (bits << 1) | (qGray(image.pixel(x, y)) > 128 ? 1U : 0U);
        }
        return bits;
    };
    if (row(3) != 0xAAAAAAAAU)
        return std::nullopt;
    const quint32 ms = row(1);
    if (ms > 999)
        return std::nullopt;
    return moment{qint64(row(0)) * 1000 + ms, row(2)};
}

// A cell on the test's clock; for each picture of the current thread, the moment it
// shows and the moment the cell says it shows, both as "TS" milliseconds.
struct edge_cell {
    utils::manual_clock clock;
    QWidget window;
    VGridPlayer* cell = nullptr;
    qint64 ts0 = 0; // "TS" of opened_at
    int threads = 0;
    QList<QList<double>> pts; // the frame times each thread reported, in ms
    struct seen {
        int thread = 0;
        moment shown;      // read from the picture
        qint64 said_ms = 0; // the cell's position
    };
    QList<seen> pictures;
    int unreadable = 0;
    QStringList errors;

    edge_cell(int kind, qint64 ts_of_opened)
        : ts0(ts_of_opened)
    {
        window.resize(400, 300);
        cell = new VGridPlayer(&window, &clock);
        cell->setGeometry(0, 0, 320, 180);
        cell->set_random_seconds([] { return 0; });
        cell->set_reconnect_interval_minutes(60);
        cell->set_thread_factory([this, kind](const VGridPlayer::player_data_struct& data, QLabel* renderer) {
            PlayerThread* thread = VGridPlayer::create_thread(kind, data, renderer);
            thread->setClock(&clock);
            const int index = threads++;
            pts.append(QList<double>());
            QObject::connect(thread, &PlayerThread::frame_pts_changed, cell,
                             [this, index](double ms) { pts[index].append(ms); });
            // Queued after the cell's own handling of the frame's time.
            QObject::connect(thread, &PlayerThread::onFrame, cell, [this, index, thread](uint, const QPixmap& picture) {
                if (cell->thread() != thread)
                    return;
                const std::optional<moment> m = read_picture(picture.toImage());
                if (!m) {
                    ++unreadable;
                    return;
                }
                pictures.append({index, *m, said_ms()});
            });
            QObject::connect(thread, &PlayerThread::onError, cell, [this](uint, const QString& e) { errors << e; });
            return thread;
        });
        window.show();
    }
    ~edge_cell()
    {
        QPointer<PlayerThread> held = cell->thread();
        cell->prepare_close();
        QTRY_VERIFY_WITH_TIMEOUT(held.isNull(), testsupport::event_deadline_ms);
    }

    qint64 said_ms() const { return ts0 * 1000 + opened_at.msecsTo(cell->current_translation_timestamp()); }

    bool open(uint camera, double speed, bool reverse)
    {
        auto data = std::make_shared<VGridPlayer::player_data_struct>();
        data->camera = common::camera::ident(QString(), camera);
        data->start_time = opened_at;
        data->live = false;
        data->speed = speed;
        data->reverse = reverse;
        return cell->open(storage::entry_key(QString(), storage::camera, camera), data);
    }

    // Moves the clock on step by step until `done` holds; false when it still does
    // not after `limit_ms` of the clock.
    template <typename F>
    bool run_until(F done, qint64 limit_ms, int step_ms = clock_step_ms)
    {
        for (qint64 ran = 0; ran <= limit_ms; ran += step_ms) {
            if (done())
                return true;
            const int before = pictures.size() + unreadable;
            clock.advance(step_ms);
            QElapsedTimer waited;
            waited.start();
            do
                QTest::qWait(1);
            while (pictures.size() + unreadable == before && waited.elapsed() < catch_up_ms);
        }
        return done();
    }
};

} // namespace archive_edges

using namespace archive_edges;

class grid_archive_edges_test : public QObject
{
    Q_OBJECT

    testsupport::test_server server;
    testsupport::temp_dir media;
    qint64 ts0 = 0;

    // Camera 1 plays an MPEG-TS archive ("player" 0), camera 4 an FLV one ("player" 1).
    static uint camera_of(int kind) { return kind == 0 ? 1 : 4; }
    static QString path_of(int kind) { return QStringLiteral("/media/%1/h264").arg(camera_of(kind)); }

    // The archive of the kind's camera: from ts0 + from_s to ts0 + to_s.
    bool set_archive(int kind, qint64 from_s, qint64 to_s, int fps)
    {
        QFile file(media.file(kind == 0 ? QStringLiteral("parking.archive") : QStringLiteral("parking_flv.archive")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        const QJsonObject o{{"start", double(ts0 + from_s)}, {"end", double(ts0 + to_s)}, {"fps", fps},
                            {"container", kind == 0 ? "mpegts" : "flv"}};
        return file.write(QJsonDocument(o).toJson()) > 0;
    }

    int stream_requests(uint camera)
    {
        int n = 0;
        for (const testsupport::logged_request& r : server.requests()) {
            if (r.path.compare(QStringLiteral("/api/getTranslationURL"), Qt::CaseInsensitive) == 0
                && r.value(QStringLiteral("CameraID")) == QString::number(camera))
                ++n;
        }
        return n;
    }

    // The byte at which the picture of the stream's second `second` begins, for the
    // kind's stream from ts0 at the speed and way (fetched once and probed).
    qint64 offset_at(int kind, double speed, bool reverse, double second, qint64 at_least = 0)
    {
        const QString query = QStringLiteral("?Speed=%1&TS=%2%3")
                                  .arg(QString::number(speed, 'g', 6))
                                  .arg(ts0)
                                  .arg(reverse ? QStringLiteral("&Reverse=1") : QString());
        const testsupport::http_result got = server.get(path_of(kind) + query);
        if (got.status != 200)
            return -1;
        const QString path = media.file(QStringLiteral("probe.bin"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(got.body) != got.body.size())
            return -1;
        file.close();
        QProcess probe;
        probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v", "-show_entries",
                                                "packet=pts_time,pos", "-of", "csv=p=0", path});
        if (!probe.waitForFinished(testsupport::process_deadline_ms) || probe.exitCode() != 0)
            return -1;
        double first = -1;
        for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> fields = line.trimmed().split(',');
            if (fields.size() < 2)
                continue;
            if (first < 0)
                first = fields[0].toDouble();
            if (fields[0].toDouble() - first >= second && fields[1].toLongLong() >= at_least)
                return fields[1].toLongLong();
        }
        return -1;
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QVERIFY(media.is_valid());
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        const QJsonObject clips{{"folder", media.path()},
                                {"cameras", QJsonObject{{"1", "parking.archive"}, {"4", "parking_flv.archive"}}}};
        QCOMPARE(server.post("/_control/media", QJsonDocument(clips).toJson(), "application/json").status, 200);
        QString failure;
        QVERIFY2(db::servers::instance()->add(QStringLiteral("main"), server.address(), QStringLiteral("op"),
                                              QStringLiteral("p&ss w+rd%"), failure, {}, {}, 5000),
                 qPrintable(failure));
        // The "TS" that the cell's opening moment goes out as.
        db::server* main = db::servers::instance()->find(common::camera::ident(QString(), 1));
        QVERIFY(main && main->api());
        QString error;
        const QString address = main->api()->getTranslationURL(1, opened_at, QStringLiteral("H264"), false, 1.0, error);
        ts0 = QUrlQuery(QUrl(address)).queryItemValue(QStringLiteral("TS")).toLongLong();
        QVERIFY2(ts0 > 0, qPrintable(address + error));
    }

    // No rule of a test before, and the cells' session signed in again.
    void init()
    {
        QVERIFY(server.reset());
        db::server* main = db::servers::instance()->find(common::camera::ident(QString(), 1));
        QString error;
        QVERIFY2(main && main->api()->login(QStringLiteral("op"), QStringLiteral("p&ss w+rd%"), error), qPrintable(error));
        QVERIFY(server.clear_requests());
    }

    // The server's archive itself: a stream starts at the asked second and runs at the
    // asked speed and way to the archive's edge; nothing lies past the edge.
    void the_archive_starts_where_it_is_asked()
    {
        QVERIFY(set_archive(0, -30, 30, 10));
        const QString ts = QString::number(ts0 + 10);
        const testsupport::http_result forward = server.get(path_of(0) + QStringLiteral("?Speed=4&TS=") + ts);
        QCOMPARE(forward.status, 200);
        const testsupport::http_result reverse = server.get(path_of(0) + QStringLiteral("?Speed=4&Reverse=1&TS=") + ts);
        QCOMPARE(reverse.status, 200);
        // 20 s forward at ×4 is 5 s of stream, 40 s back is 10 s of stream.
        QVERIFY2(reverse.body.size() > forward.body.size(), qPrintable(QString::number(forward.body.size())));
        const testsupport::http_result past
            = server.get(path_of(0) + QStringLiteral("?TS=") + QString::number(ts0 + 30));
        QCOMPARE(past.status, 404);
        QCOMPARE(server.get(path_of(0)).status, 404); // an archive plays from a moment
    }

    void a_reopen_after_a_stall_shows_the_shown_time_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("speed");
        QTest::addColumn<bool>("reverse");
        QTest::newRow("x1 forward") << 0 << 1.0 << false;
        QTest::newRow("x1 reverse") << 0 << 1.0 << true;
        QTest::newRow("x16 forward") << 0 << 16.0 << false;
        QTest::newRow("x16 reverse") << 0 << 16.0 << true;
        QTest::newRow("x16 forward, HTTP-FLV") << 1 << 16.0 << false;
        QTest::newRow("x16 reverse, HTTP-FLV") << 1 << 16.0 << true;
    }
    // The first stream holds still after 20 s of stream time or more: the reopen asks for the
    // shown time, and every picture of the new stream shows the moment that the cell
    // says it shows, within a quarter of a second of stream time.
    void a_reopen_after_a_stall_shows_the_shown_time()
    {
        QFETCH(int, kind);
        QFETCH(double, speed);
        QFETCH(bool, reverse);
        grid_test::player_settings user(kind, data_timeout_s);
        const qint64 span = qint64(90 * speed);
        QVERIFY(set_archive(kind, -span, span, 10));
        // FFmpeg's open reads the last ffmpeg_end_read bytes of an MPEG-TS stream for
        // its duration: the stall lies past them.
        const qint64 stall = offset_at(kind, speed, reverse, 20, kind == 0 ? ffmpeg_end_read : 0);
        QVERIFY(stall > 0);
        // Every answer of the first stream holds still that far from where it starts
        // (FFmpeg reads the end of a stream first, and takes a held answer up again
        // with a range request); the reopen asks for another moment.
        QVERIFY(server.add_rule(QJsonObject{{"path", path_of(kind)},
                                            {"form", QJsonObject{{"TS", QString::number(ts0)}}},
                                            {"stall_after", stall},
                                            {"count", 0}}));
        QVERIFY(server.clear_requests());
        edge_cell a(kind, ts0);
        QVERIFY(a.open(camera_of(kind), speed, reverse));
        QVERIFY(a.run_until([&] { return a.threads >= 2 && a.pictures.size() > 0 && a.pictures.last().thread == 1
                                          && a.pts.value(1).size() > 30; },
                            120000));
        double worst = 0;
        int checked = 0;
        std::optional<moment> last_before;
        std::optional<moment> first_after;
        for (const edge_cell::seen& s : a.pictures) {
            if (s.thread == 0)
                last_before = s.shown;
            if (s.thread != 1)
                continue;
            if (!first_after)
                first_after = s.shown;
            worst = std::max(worst, qAbs(double(s.shown.ms - s.said_ms)) / 1000.0 / speed);
            ++checked;
        }
        QVERIFY(last_before && first_after);
        // Forward the reopen goes back to the whole second asked for; backwards it
        // goes on from the next whole second.
        const double jump = double(first_after->ms - last_before->ms) / 1000.0 * (reverse ? -1 : 1);
        qInfo() << "first stream to" << (a.pts.value(0).isEmpty() ? 0.0 : (a.pts[0].last() - a.pts[0].first()) / 1000)
                << "s; after the reopen" << checked << "pictures, the picture and the shown time at most" << worst
                << "s of stream apart; the reopen moved the picture by" << jump << "s of archive; unreadable"
                << a.unreadable << "errors" << a.errors;
        QVERIFY(checked > 0);
        // Within a quarter of a second of stream time (two pictures and a half).
        QVERIFY2(worst <= 0.25, qPrintable(QString::number(worst)));
        QVERIFY2(jump >= -1.0 - speed * 0.25 && jump <= speed * 0.25 + 1.0, qPrintable(QString::number(jump)));
        QCOMPARE(a.unreadable, 0);
    }

    void reverse_play_stops_at_the_archive_start_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("speed");
        QTest::addColumn<int>("before_s");
        QTest::newRow("x16") << 0 << 16.0 << 120;
        QTest::newRow("x1") << 0 << 1.0 << 10;
        QTest::newRow("x16, HTTP-FLV") << 1 << 16.0 << 120;
    }
    // The archive begins before_s before the opened moment: the stream ends there,
    // and the cell stops, paused at the archive's first picture, says so, and asks
    // for nothing more.
    void reverse_play_stops_at_the_archive_start()
    {
        QFETCH(int, kind);
        QFETCH(double, speed);
        QFETCH(int, before_s);
        grid_test::player_settings user(kind, data_timeout_s);
        QVERIFY(set_archive(kind, -before_s, 60, 10));
        QVERIFY(server.clear_requests());
        edge_cell a(kind, ts0);
        QVERIFY(a.open(camera_of(kind), speed, true));
        const qint64 stream_ms = qint64(before_s * 1000 / speed);
        // The stream, then 30 s of the clock.
        QVERIFY(a.run_until([&] { return !a.errors.isEmpty(); }, stream_ms + 30000));
        a.run_until([] { return false; }, 30000, 500);
        const int requests = stream_requests(camera_of(kind));
        const QString text = a.cell->findChild<QLabel*>(QStringLiteral("no_signal"))->text();
        const moment last = a.pictures.isEmpty() ? moment{} : a.pictures.last().shown;
        const qint64 said = a.said_ms();
        qInfo() << "requests" << requests << "errors" << a.errors.size() << "attempts" << a.cell->reconnect_attempts()
                << "state" << int(a.cell->state()) << "text" << text << "last picture at"
                << (last.ms - (ts0 - before_s) * 1000) / 1000.0 << "s from the start, the cell at"
                << (said - (ts0 - before_s) * 1000) / 1000.0;
        QCOMPARE(requests, 1);
        QCOMPARE(a.cell->state(), VGridPlayer::play_state::paused);
        QCOMPARE(text, grid::archive_start_text());
        QVERIFY(!a.cell->renderer()->frame().isNull());
        QVERIFY(a.cell->pending_reconnect_ms() == 0);
        // The last picture is the archive's first, and the cell says so.
        QVERIFY2(qAbs(last.ms - (ts0 - before_s) * 1000) <= qint64(speed * 1000), qPrintable(QString::number(last.ms)));
        QVERIFY2(qAbs(said - last.ms) <= qint64(speed * 1000), qPrintable(QString::number(said - last.ms)));
    }

    // The archive ends 10 s after the opened moment, long before the live edge: the
    // cell does not loop on its last second.
    void forward_play_to_the_archive_end_does_not_loop()
    {
        grid_test::player_settings user(0, data_timeout_s);
        QVERIFY(set_archive(0, -60, 10, 10));
        QVERIFY(server.clear_requests());
        edge_cell a(0, ts0);
        QVERIFY(a.open(camera_of(0), 1.0, false));
        // The end, the one reopening at the last second shown, and then 60 s more.
        const bool stopped = a.run_until([&] { return a.cell->state() == VGridPlayer::play_state::paused; }, 60000);
        a.run_until([] { return false; }, 60000, 500);
        const int requests = stream_requests(camera_of(0));
        const QString text = a.cell->findChild<QLabel*>(QStringLiteral("no_signal"))->text();
        const qint64 said = a.said_ms();
        qInfo() << "requests in 60 s after the end" << requests << "errors" << a.errors << "state" << int(a.cell->state())
                << "text" << text << "the cell at" << (said - ts0 * 1000) / 1000.0 << "s";
        QVERIFY2(requests <= 2, qPrintable(QString::number(requests)));
        QVERIFY(stopped);
        QCOMPARE(a.cell->state(), VGridPlayer::play_state::paused);
        QCOMPARE(text, grid::archive_end_text());
        QVERIFY(a.cell->pending_reconnect_ms() == 0);
        QVERIFY2(qAbs(said - (ts0 + 10) * 1000) <= 1000, qPrintable(QString::number(said)));
    }

    void a_stream_under_a_second_moves_the_shown_time_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("MPEG-TS") << 0;
        QTest::newRow("HTTP-FLV") << 1;
    }
    // 15 s of archive at ×16 backwards is a stream of 0.94 s: the shown time moves by
    // about those 15 s.
    void a_stream_under_a_second_moves_the_shown_time()
    {
        QFETCH(int, kind);
        grid_test::player_settings user(kind, data_timeout_s);
        QVERIFY(set_archive(kind, -15, 60, 25));
        QVERIFY(server.clear_requests());
        edge_cell a(kind, ts0);
        QVERIFY(a.open(camera_of(kind), 16.0, true));
        QVERIFY(a.run_until([&] { return !a.errors.isEmpty(); }, 30000));
        const QList<double> times = a.pts.value(0);
        const double moved = times.isEmpty() ? 0 : 16.0 * (times.last() - times.first()) / 1000.0;
        const double said = double(a.said_ms() - ts0 * 1000) / 1000.0;
        qInfo() << "stream of" << (times.isEmpty() ? 0 : (times.last() - times.first()) / 1000.0) << "s in"
                << times.size() << "pictures; the frame times move the shown time by" << moved << "s, the cell at" << said
                << "s";
        QVERIFY2(moved >= 13.5 && moved <= 15.5, qPrintable(QString::number(moved)));
        QVERIFY2(said <= -13.5 && said >= -15.5, qPrintable(QString::number(said)));
    }

    // Every stream holds still after its first picture, the moment it was opened at
    // and the stream before showed already: no reopen brings a new picture, so the attempts rise along the
    // back-off and the cell stops trying after the last one.
    void reopens_without_a_new_picture_run_out()
    {
        // The HTTP-FLV player reads the stream straight through: each stream starts
        // and gives its first picture before it holds still.
        grid_test::player_settings user(1, data_timeout_s);
        QVERIFY(set_archive(1, -60, 600, 10));
        const qint64 stall = offset_at(1, 1.0, false, 0.1);
        QVERIFY(stall > 0);
        QVERIFY(server.add_rule(QJsonObject{{"path", path_of(1)}, {"stall_after", stall}, {"count", 0}}));
        QVERIFY(server.clear_requests());
        edge_cell a(1, ts0);
        QVERIFY(a.open(camera_of(1), 1.0, false));
        int highest = 0;
        // The back-off's delays and a data time-out per attempt, with room.
        const qint64 limit = 741000 + 22 * (data_timeout_s + 30) * 1000LL;
        a.run_until(
            [&] {
                highest = std::max(highest, a.cell->reconnect_attempts());
                return a.errors.size() > grid::max_reconnect_attempts;
            },
            limit, 500);
        // Nothing more once it has stopped.
        a.run_until([] { return false; }, 120000, 1000);
        const int requests = stream_requests(camera_of(1));
        qInfo() << "errors" << a.errors.size() << "highest attempt" << highest << "requests" << requests
                << "pending" << a.cell->pending_reconnect_ms() << "pictures" << a.pictures.size() << "clock"
                << a.clock.now();
        QCOMPARE(highest, grid::max_reconnect_attempts + 1);
        QCOMPARE(a.errors.size(), grid::max_reconnect_attempts + 1);
        QCOMPARE(requests, grid::max_reconnect_attempts + 1);
        QCOMPARE(a.cell->pending_reconnect_ms(), 0);
    }
};

VELUNAR_TEST(grid_archive_edges_test)
#include "test_grid_archive_edges.moc"
