// A test-server camera whose archive is made for each stream request: it starts at
// the asked moment, runs at the asked speed and way, ends at the archive's start or
// end, and each picture carries its moment in blocks that the test reads back. So
// what the cell shows is checked against the time it says it shows: after reopenings,
// at the archive's edges and with streams shorter than a second. The clock of the cell
// and its threads is driven by the test.
#include "archive_edge_cell.h"

#include "api/client.h"
#include "core/logs/log_routing.h"
#include "db/records.h"
#include "db/server.h"
#include "db/servers.h"
#include "grid/VGridPlayer.h"
#include "grid/VVideoRenderer.h"
#include "grid/player_messages.h"
#include "player_settings.h"
#include "player/player_thread.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QUrlQuery>
#include <QtGui/QImage>
#include <QtTest/QtTest>
#include <QtWidgets/QLabel>

#include <memory>
#include <optional>

extern "C" {
#include <libavutil/log.h>
}

using namespace archive_edges;

class grid_archive_edges_test : public QObject
{
    Q_OBJECT

    testsupport::test_server server;
    testsupport::temp_dir media;
    testsupport::temp_dir fixtures;
    qint64 ts0 = 0;

    // The kinds of archive stream and player:
    //   0: camera 1, MPEG-TS, "player" 0;
    //   1: camera 4 (a screen-record camera), FLV, "player" 1;
    //   2: camera 1, FLV with its parameter sets in band, "player" 1 (the default);
    //   3: camera 1, FLV, "player" 0.
    // Camera 2 holds the archive with gaps in its records.
    static uint camera_of(int kind) { return kind == 1 ? 4 : 1; }
    static int player_of(int kind) { return kind == 1 || kind == 2 ? 1 : 0; }
    static QString path_of(int kind) { return QStringLiteral("/media/%1/h264").arg(camera_of(kind)); }
    static QString description_of(uint camera)
    {
        return camera == 4 ? QStringLiteral("parking_flv.archive")
                           : camera == 2 ? QStringLiteral("gaps.archive") : QStringLiteral("parking.archive");
    }

    // The archive of the kind's camera (or of `camera`): from ts0 + from_s to ts0 +
    // to_s, with the description's other keys from `more`.
    bool set_archive(int kind, qint64 from_s, qint64 to_s, int fps, const QJsonObject& more = {}, uint camera = 0)
    {
        QFile file(media.file(description_of(camera ? camera : camera_of(kind))));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        QJsonObject o{{"start", double(ts0 + from_s)}, {"end", double(ts0 + to_s)}, {"fps", fps},
                      {"container", kind == 0 ? "mpegts" : "flv"}};
        for (auto it = more.begin(); it != more.end(); ++it)
            o.insert(it.key(), it.value());
        return file.write(QJsonDocument(o).toJson()) > 0;
    }

    // The texts the cell shows at once: its own label's, the spinner's caption and
    // the edge label's.
    static QStringList shown_texts(VGridPlayer* cell)
    {
        QStringList texts;
        const VVideoRenderer* renderer = cell->renderer();
        if (!renderer->text().isEmpty())
            texts << renderer->text();
        if (renderer->current_state() == VVideoRenderer::state::loading && !renderer->caption().isEmpty())
            texts << renderer->caption();
        const QLabel* edge = cell->findChild<QLabel*>(QStringLiteral("no_signal"));
        if (edge && edge->isVisible() && !edge->text().isEmpty())
            texts << edge->text();
        return texts;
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
        // FFmpeg's records in the journal, as the program has them: a failed decode
        // is told with the decoder's words. Qt's messages stay with the test library.
        av_log_set_callback(logs::ffmpeg_log_callback);
        QVERIFY(media.is_valid());
        QVERIFY(fixtures.is_valid());
        const QDir shared(QStringLiteral(VELUNAR_TEST_DATA_DIR));
        for (const QString& name : shared.entryList(QDir::Files)) {
            QFile file(shared.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly) && fixtures.write(name, file.readAll()));
        }
        QVERIFY2(server.start(fixtures.path()), qPrintable(server.error_text()));
        const QJsonObject clips{
            {"folder", media.path()},
            {"cameras", QJsonObject{{"1", description_of(1)}, {"2", description_of(2)}, {"4", description_of(4)}}}};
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
        grid_test::player_settings user(player_of(kind), data_timeout_s);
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
        edge_cell a(player_of(kind), ts0);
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
        QTest::addColumn<bool>("on_the_fly");
        QTest::newRow("x16") << 0 << 16.0 << 120 << false;
        QTest::newRow("x1") << 0 << 1.0 << 10 << false;
        QTest::newRow("x16, HTTP-FLV") << 1 << 16.0 << 120 << false;
        QTest::newRow("x16, FLV, player 1") << 2 << 16.0 << 120 << false;
        QTest::newRow("x16, FLV, player 0") << 3 << 16.0 << 120 << false;
        // A stream made while it is sent: no length, closed at the archive's start.
        QTest::newRow("x16, FLV on the fly, player 0") << 3 << 16.0 << 120 << true;
        QTest::newRow("x16, FLV on the fly, player 1") << 2 << 16.0 << 120 << true;
        QTest::newRow("x16, FLV on the fly from 2 s above, player 0") << 3 << 16.0 << 2 << true;
        QTest::newRow("x16, FLV on the fly from 2 s above, player 1") << 2 << 16.0 << 2 << true;
    }
    // The archive begins before_s before the opened moment: the stream ends there,
    // and the cell stops, paused at the archive's first picture, says so, and asks
    // for nothing more. A stream of no known length may have been cut, so the cell
    // may ask once more before it knows.
    void reverse_play_stops_at_the_archive_start()
    {
        QFETCH(int, kind);
        QFETCH(double, speed);
        QFETCH(int, before_s);
        QFETCH(bool, on_the_fly);
        grid_test::player_settings user(player_of(kind), data_timeout_s);
        QVERIFY(set_archive(kind, -before_s, 60, 10, QJsonObject{{"on_the_fly", on_the_fly}}));
        QVERIFY(server.clear_requests());
        edge_cell a(player_of(kind), ts0);
        QVERIFY(a.open(camera_of(kind), speed, true));
        const qint64 stream_ms = qint64(before_s * 1000 / speed);
        // The stream, then 40 s of the clock.
        QVERIFY(a.run_until([&] { return !a.errors.isEmpty(); }, stream_ms + 30000));
        a.run_until([&] { return a.cell->state() == VGridPlayer::play_state::paused; }, 30000);
        const int requests_at_edge = stream_requests(camera_of(kind));
        a.run_until([] { return false; }, 40000, 500);
        const int requests = stream_requests(camera_of(kind));
        const QString text = a.cell->findChild<QLabel*>(QStringLiteral("no_signal"))->text();
        const moment last = a.pictures.isEmpty() ? moment{} : a.pictures.last().shown;
        const qint64 said = a.said_ms();
        qInfo() << "requests" << requests << "errors" << a.errors << "attempts" << a.cell->reconnect_attempts()
                << "state" << int(a.cell->state()) << "text" << text << "pictures" << a.pictures.size()
                << "last picture at" << (last.ms - (ts0 - before_s) * 1000) / 1000.0 << "s from the start, the cell at"
                << (said - (ts0 - before_s) * 1000) / 1000.0 << "texts" << shown_texts(a.cell);
        QVERIFY2(requests <= (on_the_fly ? 2 : 1), qPrintable(QString::number(requests)));
        QCOMPARE(requests, requests_at_edge);
        QCOMPARE(a.cell->state(), VGridPlayer::play_state::paused);
        QCOMPARE(text, grid::archive_start_text());
        QCOMPARE(shown_texts(a.cell), QStringList{grid::archive_start_text()});
        QVERIFY(!a.cell->renderer()->frame().isNull());
        QVERIFY(a.cell->pending_reconnect_ms() == 0);
        QVERIFY(!a.pictures.isEmpty());
        // The last picture is the archive's first, and the cell says so.
        QVERIFY2(qAbs(last.ms - (ts0 - before_s) * 1000) <= qint64(speed * 1000), qPrintable(QString::number(last.ms)));
        QVERIFY2(qAbs(said - last.ms) <= qint64(speed * 1000), qPrintable(QString::number(said - last.ms)));
    }

    void forward_play_to_the_archive_end_does_not_loop_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("on_the_fly");
        QTest::newRow("MPEG-TS, player 0") << 0 << false;
        QTest::newRow("FLV, player 1") << 2 << false;
        QTest::newRow("FLV, player 0") << 3 << false;
        QTest::newRow("FLV on the fly, player 1") << 2 << true;
        QTest::newRow("FLV on the fly, player 0") << 3 << true;
        QTest::newRow("MPEG-TS on the fly, player 0") << 0 << true;
    }
    // The archive ends 10 s after the opened moment, long before the live edge: the
    // cell does not loop on its last second.
    void forward_play_to_the_archive_end_does_not_loop()
    {
        QFETCH(int, kind);
        QFETCH(bool, on_the_fly);
        grid_test::player_settings user(player_of(kind), data_timeout_s);
        QVERIFY(set_archive(kind, -60, 10, 10, QJsonObject{{"on_the_fly", on_the_fly}}));
        QVERIFY(server.clear_requests());
        edge_cell a(player_of(kind), ts0);
        QVERIFY(a.open(camera_of(kind), 1.0, false));
        // The end, the one reopening at the last second shown, and then 60 s more.
        const bool stopped = a.run_until([&] { return a.cell->state() == VGridPlayer::play_state::paused; }, 60000);
        a.run_until([] { return false; }, 60000, 500);
        const int requests = stream_requests(camera_of(kind));
        const QString text = a.cell->findChild<QLabel*>(QStringLiteral("no_signal"))->text();
        const qint64 said = a.said_ms();
        qInfo() << "requests in 60 s after the end" << requests << "errors" << a.errors << "state" << int(a.cell->state())
                << "text" << text << "the cell at" << (said - ts0 * 1000) / 1000.0 << "s, pictures" << a.pictures.size();
        QVERIFY2(requests <= 2, qPrintable(QString::number(requests)));
        QVERIFY(stopped);
        QCOMPARE(a.cell->state(), VGridPlayer::play_state::paused);
        QCOMPARE(text, grid::archive_end_text());
        QCOMPARE(shown_texts(a.cell), QStringList{grid::archive_end_text()});
        QVERIFY(a.cell->pending_reconnect_ms() == 0);
        QVERIFY(!a.pictures.isEmpty());
        QVERIFY2(qAbs(said - (ts0 + 10) * 1000) <= 1000, qPrintable(QString::number(said)));
    }

    // The FLV archive with its parameter sets only in the sequence header, on a
    // camera that is no screen recorder: the default player decodes no picture.
    // That is a failure of the stream, told with the decoder's words, never the
    // archive's end; the cell shows one text at a time while it tries again.
    void a_stream_without_pictures_is_no_archive_end()
    {
        grid_test::player_settings user(player_of(2), data_timeout_s);
        QVERIFY(set_archive(2, -60, 30, 10, QJsonObject{{"in_band", false}}));
        QVERIFY(server.clear_requests());
        edge_cell a(player_of(2), ts0);
        QVERIFY(a.open(camera_of(2), 1.0, false));
        QStringList worst;
        QStringList edge_texts;
        const auto look = [&] {
            const QStringList texts = shown_texts(a.cell);
            if (texts.size() > worst.size())
                worst = texts;
            for (const QString& t : texts) {
                if (t == grid::archive_end_text() || t == grid::archive_start_text())
                    edge_texts << t;
            }
        };
        // Past the eleventh failure, when the retry text shows.
        a.run_until([&] { look(); return a.errors.size() >= 12; }, 400000, 500);
        look();
        const QString journal_words = a.errors.isEmpty() ? QString() : a.errors.last();
        qInfo() << "errors" << a.errors.size() << a.errors.mid(0, 2) << "state" << int(a.cell->state())
                << "pictures" << a.pictures.size() << "most texts at once" << worst << "edge texts" << edge_texts.size()
                << "now" << shown_texts(a.cell);
        QVERIFY(a.pictures.isEmpty());
        QVERIFY2(a.errors.size() >= 12, qPrintable(QString::number(a.errors.size())));
        QVERIFY2(edge_texts.isEmpty(), qPrintable(edge_texts.join(", ")));
        QVERIFY2(worst.size() <= 1, qPrintable(worst.join(" | ")));
        QVERIFY(a.cell->state() != VGridPlayer::play_state::paused);
        // The decoder's words follow: the picture parameter set it never got.
        QVERIFY2(journal_words.startsWith(PlayerThread::no_picture_error + QStringLiteral(": "))
                     && journal_words.contains(QStringLiteral("PPS")),
                 qPrintable(journal_words));
        QVERIFY2(shown_texts(a.cell).value(0).contains(PlayerThread::no_picture_error),
                 qPrintable(shown_texts(a.cell).join(" | ")));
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
        grid_test::player_settings user(player_of(kind), data_timeout_s);
        QVERIFY(set_archive(kind, -15, 60, 25));
        QVERIFY(server.clear_requests());
        edge_cell a(player_of(kind), ts0);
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

    void the_shown_time_follows_the_records_over_gaps_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("reverse");
        QTest::newRow("reverse, MPEG-TS, player 0") << 0 << true;
        QTest::newRow("reverse, FLV, player 1") << 2 << true;
        QTest::newRow("forward, MPEG-TS, player 0") << 0 << false;
        QTest::newRow("forward, FLV, player 1") << 2 << false;
    }
    // Camera 2's archive has two gaps on either side of the opened moment that its
    // records show; at ×16 the server steps over each to the record beyond it while
    // the stream's own time runs on. After each gap the cell says it shows the moment
    // that its picture shows.
    void the_shown_time_follows_the_records_over_gaps()
    {
        QFETCH(int, kind);
        QFETCH(bool, reverse);
        const uint camera = 2;
        // From the opened moment: the gaps' near and far sides, either way.
        const qint64 near_gap[2] = {100, 200};
        const qint64 far_gap[2] = {250, 400};
        const qint64 reach = 600;
        grid_test::player_settings user(player_of(kind), data_timeout_s);
        const auto seconds = [&](qint64 s) { return double(ts0 + s); };
        const QJsonArray gaps{QJsonArray{seconds(-far_gap[1]), seconds(-far_gap[0])},
                              QJsonArray{seconds(-near_gap[1]), seconds(-near_gap[0])},
                              QJsonArray{seconds(near_gap[0]), seconds(near_gap[1])},
                              QJsonArray{seconds(far_gap[0]), seconds(far_gap[1])}};
        QVERIFY(set_archive(kind, -reach, reach, 10, QJsonObject{{"gaps", gaps}}, camera));
        // The records as the server keeps them, and as the timelines ask for them
        // (once for the process: the same for every row).
        const auto record = [&](qint64 from, qint64 to) {
            return QJsonObject{{"CameraID", int(camera)}, {"TS", seconds(from)}, {"Duration", double(to - from)}};
        };
        // Two short records lie inside the one around the opened moment, as a server
        // may keep a clip of an event beside the continuous recording: no gap there.
        const QJsonArray records{record(-reach, -far_gap[1]), record(-far_gap[0], -near_gap[1]),
                                 record(-near_gap[0], near_gap[0]), record(-near_gap[0] + 10, -near_gap[0] + 20),
                                 record(near_gap[0] - 70, near_gap[0] - 60), record(near_gap[1], far_gap[0]),
                                 record(far_gap[1], reach)};
        QVERIFY(fixtures.write(QStringLiteral("records.json"), QJsonDocument(records).toJson()));
        init();
        const common::camera::ident ident(QString(), camera);
        db::records::instance()->getRecords(ident, opened_at.addSecs(-reach - 100), opened_at.addSecs(reach + 100));
        QTRY_VERIFY_WITH_TIMEOUT(db::records::instance()->entry_of(ident)
                                     && db::records::instance()->entry_of(ident)->records->size() == records.size(),
                                 testsupport::event_deadline_ms);
        QVERIFY(server.clear_requests());

        edge_cell a(player_of(kind), ts0);
        QVERIFY(a.open(camera, 16.0, reverse));
        const qint64 stream_ms = (reach - (far_gap[1] - far_gap[0]) - (near_gap[1] - near_gap[0])) * 1000 / 16;
        QVERIFY(a.run_until([&] { return !a.errors.isEmpty(); }, stream_ms + 30000));
        // The pictures past each gap, and how far the cell's time lies from theirs.
        double worst[3] = {0, 0, 0};
        int counted[3] = {0, 0, 0};
        for (const edge_cell::seen& p : a.pictures) {
            const qint64 along = (p.shown.ms - ts0 * 1000) * (reverse ? -1 : 1);
            const int stretch = along >= far_gap[1] * 1000 ? 2 : along >= near_gap[1] * 1000 ? 1 : 0;
            worst[stretch] = std::max(worst[stretch], qAbs(double(p.said_ms - p.shown.ms)) / 1000.0);
            ++counted[stretch];
        }
        qInfo() << "pictures before, between and past the gaps" << counted[0] << counted[1] << counted[2]
                << "the cell's time and the picture's at most" << worst[0] << worst[1] << worst[2]
                << "s apart; requests" << stream_requests(camera) << "errors" << a.errors << "unreadable" << a.unreadable;
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(counted[i] >= 5, qPrintable(QString::number(counted[i])));
            QVERIFY2(worst[i] <= 2.0, qPrintable(QStringLiteral("%1: %2 s").arg(i).arg(worst[i])));
        }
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
        edge_cell a(player_of(1), ts0);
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
