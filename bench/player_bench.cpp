// Player benchmark: the real pipeline without a window against ffmpeg on the same
// stream addresses. Run through bench/player.sh; prints one row per path and, last,
// "cpu_per_frame_ratio R": the client's CPU per frame ÷ ffmpeg's, like for like, on
// the default path (HTTP-FLV, "player" 1).
#include "player/flv_reader.h"
#include "player/player_h265_thread.h"
#include "player/player_thread.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtWidgets/QApplication>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct measure {
    double fps = 0;
    double cpu_ms_per_frame = 0;
    double cores = 0; // CPU time ÷ wall time
    int frames = 0;
    int late = 0; // pictures that came more than late_gap_ms after the one before
};

double cpu_ms()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values.at(values.size() / 2);
}

// A picture is late when it comes this long after the one before (two frame times at 25 fps).
constexpr qint64 late_gap_ms = 80;

// The player kinds measured: the FFmpeg player thread ("player" 0) and the HTTP-FLV
// player on Qt's network access ("player" 1, the default).
enum class kind { ffmpeg_player, flv_player };

PlayerThread* make_player(kind k, const QString& address)
{
    const common::camera::ident camera(QString(), 1);
    PlayerThread* player = k == kind::flv_player
                               ? new PlayerH265Thread(camera, QDateTime(), false, nullptr, false, QJsonObject(), 1.0,
                                                      false, false)
                               : new PlayerThread(camera, QDateTime(), false, nullptr, false, QJsonObject(), 1.0, false,
                                                  false);
    player->setAddressSource([address](const PlayerThread::stream_request&, QString*) { return address; });
    player->resize(640, 360, true, common::camera::angle::none);
    return player;
}

// `count` players of the kind at once on the address, each picture acknowledged as a
// cell does, paced by the system clock; each plays until its stream has ended and
// its queue has played out.
measure run_clients(kind k, const QString& address, int count)
{
    std::vector<std::unique_ptr<PlayerThread>> players;
    std::vector<qint64> last_ns(size_t(count), -1);
    int frames = 0;
    int late = 0;
    std::vector<qint64> late_at;  // when each late picture came, ms from the start
    int running = count;
    QEventLoop loop;
    QElapsedTimer wall;
    qint64 last_frame_ns = 0;
    double cpu_at_last_frame = 0;
    for (int i = 0; i < count; ++i) {
        PlayerThread* player = make_player(k, address);
        players.emplace_back(player);
        QObject::connect(player, &PlayerThread::onFrame, player, [&, i, player](uint, const QPixmap&) {
            ++frames;
            player->decrementOnFrameEmittedSignalsCount();
            const qint64 now = wall.nsecsElapsed();
            if (last_ns[size_t(i)] >= 0 && now - last_ns[size_t(i)] > late_gap_ms * 1000000) {
                ++late;
                late_at.push_back(now / 1000000);
            }
            last_ns[size_t(i)] = now;
            last_frame_ns = now;
            cpu_at_last_frame = cpu_ms();
        });
        QObject::connect(player, &QThread::finished, &loop, [&] {
            if (--running == 0)
                loop.quit();
        });
    }
    const double cpu_before = cpu_ms();
    wall.start();
    for (auto& player : players)
        player->start();
    loop.exec();
    for (auto& player : players) {
        player->stop();
        player->wait();
    }
    if (qEnvironmentVariableIsSet("BENCH_LATE_TRACE") && !late_at.empty()) {
        // Late pictures by the half second in which they came.
        std::map<qint64, int> bins;
        for (const qint64 ms : late_at)
            ++bins[ms / 500];
        std::string line;
        for (const auto& [bin, n] : bins)
            line += " " + std::to_string(bin * 500) + "ms:" + std::to_string(n);
        std::fprintf(stderr, "late pictures by time:%s\n", line.c_str());
    }
    measure m;
    const double seconds = double(last_frame_ns) / 1e9;
    const double cpu = cpu_at_last_frame - cpu_before;
    m.frames = frames;
    m.late = late;
    m.fps = seconds > 0 ? frames / seconds : 0;
    m.cpu_ms_per_frame = frames > 0 ? cpu / frames : 0;
    m.cores = seconds > 0 ? cpu / 1000.0 / seconds : 0;
    return m;
}

// The pictures one ffmpeg process timed: each picture's wall-clock time in
// microseconds, stamped by the filter chain after the scaler (setpts=RTCTIME),
// read from showinfo's lines; pictures that came more than late_gap_ms after the
// one before.
int timed_late(const QString& text, int* pictures)
{
    static const QRegularExpression shown(QStringLiteral("Parsed_showinfo.*\\bn:\\s*(\\d+)\\s+pts:\\s*(-?\\d+)"));
    qint64 last_us = -1;
    int late = 0;
    *pictures = 0;
    for (auto it = shown.globalMatch(text); it.hasNext();) {
        const qint64 us = it.next().captured(2).toLongLong();
        ++*pictures;
        if (last_us >= 0 && us - last_us > late_gap_ms * 1000)
            ++late;
        last_us = us;
    }
    return late;
}

// The reference: `count` ffmpeg processes at once, one decoding thread each, scaled
// to 640×360 RGB. Like for like (`paced`): read at the stream's own rate (-re) on
// one filter thread, as the client plays; otherwise as fast as it can on automatic
// filter threads (the old reference, kept for comparison). `timed`: each picture's
// arrival after the scaler is stamped with the wall clock, and late pictures are
// counted as the client's are.
measure run_ffmpeg(const QString& address, bool paced, int count = 1, bool timed = false)
{
    QStringList arguments{"-hide_banner", "-nostdin", "-benchmark"};
    if (paced)
        arguments << "-re" << "-filter_threads" << "1";
    const QString filters = timed ? QStringLiteral("scale=640:360:flags=bilinear,format=rgb24,settb=AVTB,"
                                                   "setpts=RTCTIME-RTCSTART,showinfo=checksum=0")
                                  : QStringLiteral("scale=640:360:flags=bilinear");
    arguments << "-threads" << "1" << "-i" << address << "-an" << "-vf" << filters << "-pix_fmt" << "rgb24" << "-f"
              << "null" << "-";
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < count; ++i) {
        processes.emplace_back(new QProcess);
        processes.back()->start(QStringLiteral("ffmpeg"), arguments);
    }
    const QRegularExpression bench(QStringLiteral("bench: utime=([0-9.]+)s stime=([0-9.]+)s rtime=([0-9.]+)s"));
    const QRegularExpression frame(QStringLiteral("frame=\\s*(\\d+)"));
    double cpu_s = 0;
    double wall_s = 0;
    measure m;
    for (auto& ffmpeg : processes) {
        ffmpeg->waitForFinished(600000);
        const QString text = QString::fromUtf8(ffmpeg->readAllStandardError());
        const QRegularExpressionMatch b = bench.match(text);
        int frames = 0;
        for (auto it = frame.globalMatch(text); it.hasNext();)
            frames = it.next().captured(1).toInt();
        if (!b.hasMatch() || frames == 0) {
            std::fprintf(stderr, "ffmpeg gave no benchmark:\n%s\n", qPrintable(text.right(2000)));
            return measure();
        }
        if (timed) {
            int pictures = 0;
            m.late += timed_late(text, &pictures);
            frames = pictures;
        }
        m.frames += frames;
        cpu_s += b.captured(1).toDouble() + b.captured(2).toDouble();
        wall_s = std::max(wall_s, b.captured(3).toDouble());
    }
    m.fps = wall_s > 0 ? m.frames / wall_s : 0;
    m.cpu_ms_per_frame = cpu_s * 1000.0 / m.frames;
    m.cores = wall_s > 0 ? cpu_s / wall_s : 0;
    return m;
}

struct row_result {
    double client_cpu = 0;
    double old_ratio = 0;
    double ratio = 0;
};

// One path, `runs` times interleaved: the client, ffmpeg as before, ffmpeg like for like.
row_result run_row(const char* name, kind k, const QString& address, int runs)
{
    std::vector<double> client_fps, client_cpu, old_cpu, new_cpu;
    for (int i = 0; i < runs; ++i) {
        const measure c = run_clients(k, address, 1);
        const measure o = run_ffmpeg(address, false);
        const measure n = run_ffmpeg(address, true);
        std::printf("%s run %d: client %d frames %.2f fps %.3f ms/frame; ffmpeg %.3f ms/frame (as fast as it can), "
                    "%.3f ms/frame (-re, one filter thread)\n",
                    name, i + 1, c.frames, c.fps, c.cpu_ms_per_frame, o.cpu_ms_per_frame, n.cpu_ms_per_frame);
        std::fflush(stdout);
        client_fps.push_back(c.fps);
        client_cpu.push_back(c.cpu_ms_per_frame);
        old_cpu.push_back(o.cpu_ms_per_frame);
        new_cpu.push_back(n.cpu_ms_per_frame);
    }
    row_result r;
    r.client_cpu = median(client_cpu);
    r.old_ratio = median(old_cpu) > 0 ? r.client_cpu / median(old_cpu) : 0;
    r.ratio = median(new_cpu) > 0 ? r.client_cpu / median(new_cpu) : 0;
    std::printf("%s: client %.2f fps %.3f ms/frame; ratio %.3f as before, %.3f like for like\n", name,
                median(client_fps), r.client_cpu, r.old_ratio, r.ratio);
    std::fflush(stdout);
    return r;
}

// Many live streams at once, paced by the server, `runs` times interleaved: the
// client's cores and late pictures beside `streams` paced ffmpeg processes whose
// pictures are timed alike. The last line is "late_ratio R", client ÷ reference
// over all runs.
void live_rows(const QString& live, int streams, int runs)
{
    int client_frames = 0;
    int client_late = 0;
    int reference_frames = 0;
    int reference_late = 0;
    for (int i = 0; i < runs; ++i) {
        const measure c = run_clients(kind::flv_player, live, streams);
        const measure r = run_ffmpeg(live, true, streams, true);
        std::printf("%d x live P1 HTTP-FLV run %d: client %.2f cores, %d frames, %d late; %d ffmpeg processes %.2f "
                    "cores, %d frames, %d late\n",
                    streams, i + 1, c.cores, c.frames, c.late, streams, r.cores, r.frames, r.late);
        std::fflush(stdout);
        client_frames += c.frames;
        client_late += c.late;
        reference_frames += r.frames;
        reference_late += r.late;
    }
    // The client's late pictures past the reference's, in per cent of its pictures.
    const double excess = client_frames > 0 ? 100.0 * (client_late - reference_late) / client_frames : 0;
    std::printf("%d x live P1 HTTP-FLV, %d runs: client %d late of %d frames, ffmpeg %d late of %d frames; "
                "client's excess %.2f %% of its frames\n",
                streams, runs, client_late, client_frames, reference_late, reference_frames, excess);
    if (reference_late > 0)
        std::printf("late_ratio %.3f\n", double(client_late) / reference_late);
    else
        std::printf("late_ratio %s\n", client_late > 0 ? "inf" : "1.000");
    std::fflush(stdout);
}

// Milliseconds from the start of a player of the kind (with "player" set to
// `transport`) to its first picture.
double first_picture_ms(kind k, int transport, const QString& address)
{
    settings::manager* settings = settings::manager::instance();
    settings::user_settings user = settings->user_settings();
    user.common.player = transport;
    settings->set_user_settings(settings->current_account(), user);
    std::unique_ptr<PlayerThread> player(make_player(k, address));
    QEventLoop loop;
    QElapsedTimer wall;
    double ms = -1;
    QObject::connect(player.get(), &PlayerThread::onFrame, &loop, [&] {
        if (ms < 0)
            ms = double(wall.nsecsElapsed()) / 1e6;
        loop.quit();
    });
    QObject::connect(player.get(), &QThread::finished, &loop, &QEventLoop::quit);
    wall.start();
    player->start();
    loop.exec();
    player->stop();
    player->wait();
    return ms;
}

// ffmpeg's time to its first decoded picture, without buffering, on the address.
double ffmpeg_first_picture_ms(const QString& address)
{
    QProcess ffmpeg;
    QElapsedTimer wall;
    wall.start();
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-hide_banner", "-nostdin", "-v", "error", "-fflags", "nobuffer", "-i",
                                            address, "-an", "-frames:v", "1", "-f", "null", "-"});
    ffmpeg.waitForFinished(60000);
    return ffmpeg.exitCode() == 0 ? double(wall.nsecsElapsed()) / 1e6 : -1;
}

// A reader's sink that only counts.
class counting_sink : public player::flv_reader::sink
{
public:
    void log(logs::message_level, bool, const QString&, const QString&) override {}
    void metadata(const player::flv_reader::metadata&) override {}
    void video_unit(const QByteArray&, quint32, bool) override {}
    player::flv_reader::audio_codec audio_kind() const override { return player::flv_reader::audio_codec::none; }
    void audio_data(const QByteArray&, quint32) override {}
    void data_fault() override { ++faults; }
    int faults = 0;
};

// The FLV parse of the default player runs on the GUI thread: the longest parse of
// one read of `read_size` bytes over `total` bytes of empty tags.
void flv_parse_row(int total, int read_size)
{
    QByteArray stream("FLV\x01\x05\x00\x00\x00\x09", 9);
    const QByteArray empty_tag(15, '\0');
    QByteArray tag = empty_tag;
    tag[4] = 9;
    while (stream.size() < total)
        stream += tag;
    counting_sink sink;
    player::flv_reader reader(sink);
    QElapsedTimer timer;
    qint64 longest_ns = 0;
    timer.start();
    for (int at = 0; at < stream.size(); at += read_size) {
        QElapsedTimer one;
        one.start();
        reader.feed(stream.mid(at, read_size));
        longest_ns = std::max(longest_ns, one.nsecsElapsed());
    }
    std::printf("FLV parse of %d MiB of empty tags in reads of %d KiB: %.1f ms in all, longest read %.3f ms\n",
                total >> 20, read_size >> 10, double(timer.nsecsElapsed()) / 1e6, double(longest_ns) / 1e6);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: velunar_bench_player CLIP.ts CLIP.flv LIVE.ts LIVE.flv [RUNS [STREAMS]]\n"
                             "  the four files in one folder: the clip and its FLV remux; a live clip with\n"
                             "  sound and its FLV remux (first pictures, simultaneous streams)\n");
        return 2;
    }
    const QFileInfo ts(QString::fromLocal8Bit(argv[1]));
    const QFileInfo flv(QString::fromLocal8Bit(argv[2]));
    const QFileInfo live_ts(QString::fromLocal8Bit(argv[3]));
    const QFileInfo live_flv(QString::fromLocal8Bit(argv[4]));
    const int runs = argc > 5 ? std::max(1, atoi(argv[5])) : 3;
    const int streams = argc > 6 ? std::max(1, atoi(argv[6])) : 16;
    testsupport::isolate_user_folders();

    testsupport::test_server server;
    if (!server.start()) {
        std::fprintf(stderr, "test server: %s\n", qPrintable(server.error_text()));
        return 1;
    }
    const QJsonObject media{{"folder", ts.absolutePath()}};
    if (server.post("/_control/media", QJsonDocument(media).toJson(), "application/json").status != 200)
        return 1;
    // The default path, with a data time-out long enough for a whole clip queued
    // (it is the queue's overhead); each clip is sent as fast as it is read and
    // ends, so its queue plays out at its pace to the last picture.
    settings::manager* settings = settings::manager::instance();
    settings->set_current_account(settings::account(server.address(), QStringLiteral("op"), QString()));
    settings->add_account(settings->current_account());
    settings::user_settings user = settings->user_settings();
    user.common.player = 1;
    user.common.stream_data_timeout = 60;
    settings->set_user_settings(settings->current_account(), user);

    const QString base = server.base_url().toString();
    const QString live_ts_address = base + QStringLiteral("/media/live/") + live_ts.fileName();
    const QString live = base + QStringLiteral("/media/live/") + live_flv.fileName();
    // BENCH_LIVE_ONLY=1: the live streams' rows alone.
    if (qEnvironmentVariableIntValue("BENCH_LIVE_ONLY") == 1) {
        live_rows(live, streams, runs);
        server.stop();
        return 0;
    }

    flv_parse_row(16 << 20, 64 << 10);
    flv_parse_row(16 << 20, 16 << 20);

    // Time to the first picture of a live camera with sound, per player kind, beside
    // ffmpeg's first decoded picture on the same address.
    for (int i = 0; i < runs; ++i) {
        const double p0 = first_picture_ms(kind::ffmpeg_player, 0, live_ts_address);
        const double ffmpeg_ts = ffmpeg_first_picture_ms(live_ts_address);
        const double p1 = first_picture_ms(kind::flv_player, 1, live);
        const double p2 = first_picture_ms(kind::flv_player, 2, live);
        const double ffmpeg_flv = ffmpeg_first_picture_ms(live);
        std::printf("first picture run %d: P0 MPEG-TS %.0f ms (ffmpeg %.0f ms), P1 HTTP-FLV %.0f ms, "
                    "P2 HTTP-FLV %.0f ms (ffmpeg %.0f ms)\n",
                    i + 1, p0, ffmpeg_ts, p1, p2, ffmpeg_flv);
        std::fflush(stdout);
    }
    user.common.player = 1;
    settings->set_user_settings(settings->current_account(), user);

    const row_result ffmpeg_row =
        run_row("P0 MPEG-TS", kind::ffmpeg_player, base + QStringLiteral("/media/archive/") + ts.fileName(), runs);
    const row_result flv_row =
        run_row("P1 HTTP-FLV", kind::flv_player, base + QStringLiteral("/media/archive/") + flv.fileName(), runs);

    live_rows(live, streams, runs);

    std::printf("cpu_per_frame_ratio_p0 %.3f (as before %.3f)\n", ffmpeg_row.ratio, ffmpeg_row.old_ratio);
    std::printf("cpu_per_frame_ratio_p1 %.3f (as before %.3f)\n", flv_row.ratio, flv_row.old_ratio);
    std::printf("cpu_per_frame_ratio %.3f\n", flv_row.ratio);
    server.stop();
    return 0;
}
