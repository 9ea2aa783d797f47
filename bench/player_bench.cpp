// Player benchmark: the real pipeline without a window against ffmpeg on the same
// stream address. Run through bench/player.sh; prints medians and, last,
// "cpu_per_frame_ratio R" (client CPU per frame ÷ ffmpeg's).
#include "api/client.h"
#include "db/server.h"
#include "db/servers.h"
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
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct measure {
    double fps = 0;
    double cpu_ms_per_frame = 0;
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

// A play ends when no picture came for this long after the first.
constexpr int idle_end_ms = 1500;

// The client: a player thread of camera 1 in a 640×360 tile, each picture
// acknowledged as a cell does, paced by the system clock. The server holds the
// stream open after its last byte, so the play ends when the pictures stop.
measure run_client(db::servers& registry, const QDateTime& start)
{
    PlayerThread player(common::camera::ident(QString(), 1), start, false, nullptr, false, QJsonObject(), 1.0, false,
                        false);
    player.setServers(&registry);
    player.resize(640, 360, true, common::camera::angle::none);
    int frames = 0;
    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    QElapsedTimer wall;
    qint64 last_frame_ns = 0;
    double cpu_at_last_frame = 0;
    QObject::connect(&idle, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&player, &PlayerThread::onFrame, &player, [&](uint, const QPixmap&) {
        ++frames;
        player.decrementOnFrameEmittedSignalsCount();
        last_frame_ns = wall.nsecsElapsed();
        cpu_at_last_frame = cpu_ms();
        idle.start(idle_end_ms);
    });
    QObject::connect(&player, &QThread::finished, &loop, &QEventLoop::quit);
    const double cpu_before = cpu_ms();
    wall.start();
    player.start();
    loop.exec();
    player.stop();
    player.wait();
    const double seconds = double(last_frame_ns) / 1e9;
    const double cpu = cpu_at_last_frame - cpu_before;
    measure m;
    m.fps = frames / seconds;
    m.cpu_ms_per_frame = frames > 0 ? cpu / frames : 0;
    return m;
}

// The reference: ffmpeg with one decoding thread, scaled to 640×360 RGB.
measure run_ffmpeg(const QString& address)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-hide_banner", "-nostdin", "-benchmark", "-threads", "1", "-i", address, "-an", "-vf",
                  "scale=640:360:flags=bilinear", "-pix_fmt", "rgb24", "-f", "null", "-"});
    ffmpeg.waitForFinished(600000);
    const QString text = QString::fromUtf8(ffmpeg.readAllStandardError());
    const QRegularExpression bench(QStringLiteral("bench: utime=([0-9.]+)s stime=([0-9.]+)s rtime=([0-9.]+)s"));
    const QRegularExpression frame(QStringLiteral("frame=\\s*(\\d+)"));
    const QRegularExpressionMatch b = bench.match(text);
    int frames = 0;
    for (auto it = frame.globalMatch(text); it.hasNext();)
        frames = it.next().captured(1).toInt();
    measure m;
    if (!b.hasMatch() || frames == 0) {
        std::fprintf(stderr, "ffmpeg gave no benchmark:\n%s\n", qPrintable(text.right(2000)));
        return m;
    }
    m.fps = frames / b.captured(3).toDouble();
    m.cpu_ms_per_frame = (b.captured(1).toDouble() + b.captured(2).toDouble()) * 1000.0 / frames;
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: velunar_bench_player CLIP [RUNS]\n");
        return 2;
    }
    const QFileInfo clip(QString::fromLocal8Bit(argv[1]));
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    testsupport::isolate_user_folders();

    testsupport::test_server server;
    if (!server.start()) {
        std::fprintf(stderr, "test server: %s\n", qPrintable(server.error_text()));
        return 1;
    }
    const QJsonObject media{{"folder", clip.absolutePath()}, {"cameras", QJsonObject{{"1", clip.fileName()}}}};
    if (server.post("/_control/media", QJsonDocument(media).toJson(), "application/json").status != 200)
        return 1;
    // For the client the stream comes as fast as read and is then held open before
    // its last transport packet: the whole clip is queued (the overhead is the data
    // time-out) and played out at its pace. The rule matches the client's address
    // ("Speed=1"); ffmpeg's ("Speed=1.0") is the same stream, ending normally.
    const QJsonObject hold{{"path", "/media/1/h264"},
                           {"stall_after", double(clip.size() - 188)},
                           {"form", QJsonObject{{"Speed", "1"}}},
                           {"count", 0}};
    if (!server.add_rule(hold))
        return 1;
    settings::manager* settings = settings::manager::instance();
    settings->set_current_account(settings::account(server.address(), QStringLiteral("op"), QString()));
    settings->add_account(settings->current_account());
    settings::user_settings user = settings->user_settings();
    user.common.stream_data_timeout = 60;
    settings->set_user_settings(settings->current_account(), user);
    db::servers registry;
    QString error;
    if (!registry.add(QStringLiteral("main"), server.address(), QStringLiteral("op"), QStringLiteral("p&ss w+rd%"),
                      error, {}, {}, 5000)) {
        std::fprintf(stderr, "sign-in: %s\n", qPrintable(error));
        return 1;
    }
    // An archive moment: the clip is streamed as fast as it is read.
    const QDateTime start(QDate(2024, 1, 1), QTime(10, 0));
    const QString address =
        registry.find(QString())->api()->getTranslationURL(1, start, QStringLiteral("H264"), false, 1.0, error);
    if (address.isEmpty()) {
        std::fprintf(stderr, "address: %s\n", qPrintable(error));
        return 1;
    }

    std::vector<double> client_fps, client_cpu, ffmpeg_fps, ffmpeg_cpu;
    for (int i = 0; i < runs; ++i) {
        const measure c = run_client(registry, start);
        const measure f = run_ffmpeg(QString(address).replace(QStringLiteral("Speed=1&"), QStringLiteral("Speed=1.0&")));
        std::printf("run %d: client %.2f fps %.3f ms/frame, ffmpeg %.2f fps %.3f ms/frame\n", i + 1, c.fps,
                    c.cpu_ms_per_frame, f.fps, f.cpu_ms_per_frame);
        std::fflush(stdout);
        client_fps.push_back(c.fps);
        client_cpu.push_back(c.cpu_ms_per_frame);
        ffmpeg_fps.push_back(f.fps);
        ffmpeg_cpu.push_back(f.cpu_ms_per_frame);
    }
    const double ratio = median(ffmpeg_cpu) > 0 ? median(client_cpu) / median(ffmpeg_cpu) : 0;
    std::printf("client_fps_median %.2f\n", median(client_fps));
    std::printf("client_cpu_ms_per_frame_median %.3f\n", median(client_cpu));
    std::printf("ffmpeg_fps_median %.2f\n", median(ffmpeg_fps));
    std::printf("ffmpeg_cpu_ms_per_frame_median %.3f\n", median(ffmpeg_cpu));
    std::printf("cpu_per_frame_ratio %.3f\n", ratio);
    server.stop();
    return 0;
}
