// Live latency: a live encode with the wall clock burnt into every picture, relayed
// live by the test server, played by the real pipeline in a one-cell view and by
// ffplay without buffering side by side on a virtual display of their own; both
// grabbed from the screen, and the delay of every picture read back from the grab.
//
// The encode (ffmpeg, 320 × 180, 25 fps, H.264 with the parameter sets in band, GOP
// 2 s, into a growing FLV file that the server relays from its latest key frame on,
// as a live server does) sets each picture's time stamp to the wall clock at filter
// time and draws its milliseconds (modulo 65536) as 16 bars, the lowest bit on the
// left, over the top half, and their complement over the bottom half. The grab
// (ffmpeg x11grab, 100 a second, time-stamped with the wall clock) keeps one row
// from each half of both pictures; a picture counts once, at the first grab that
// shows it whole (both halves agree), and its delay is that grab's time less the
// time it carries.
//
// build/bench/velunar_bench_latency [SECONDS]   (30 by default; needs Xvfb, ffmpeg, ffplay)
// It prints the median and the 95th percentile delay of each player and the ratio of
// the medians, client ÷ ffplay (`median_ratio R`, the last line).
#include "core/logs/journal.h"
#include "db/servers.h"
#include "grid/VGridPlayer.h"
#include "grid/VGridView.h"
#include "grid/VVideoRenderer.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "support/test_server.h"
#include "support/test_support.h"
#include "virtual_display.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

pid_t display_pid = -1;

[[noreturn]] void fail(const char* message)
{
    std::fprintf(stderr, "velunar_bench_latency: %s\n", message);
    if (display_pid > 0) {
        kill(display_pid, SIGTERM);
        waitpid(display_pid, nullptr, 0);
    }
    std::exit(2);
}

constexpr int bits = 16;
constexpr int code_modulo = 1 << bits;
// The cell's picture area on screen (the one-cell view's window), and the grab's rate.
const QSize view_size(660, 460);
constexpr int grab_rate = 100;

// The encode: the wall clock at filter time as the pictures' time stamps, drawn as bars.
QStringList encode_arguments(const QString& file, int seconds)
{
    const QString bit = QStringLiteral("mod(floor(mod(floor(T*1000)\\,%1)/pow(2\\,floor(X*%2/W)))\\,2)")
                            .arg(code_modulo)
                            .arg(bits);
    const QString filter = QStringLiteral("settb=1/1000000,setpts=RTCTIME,"
                                          "geq=lum='if(lt(Y\\,H/2)\\,16+219*%1\\,235-219*%1)':cb=128:cr=128,"
                                          "settb=1/25,setpts=N")
                               .arg(bit);
    return {"-hide_banner", "-nostdin", "-v", "error", "-y", "-re", "-f", "lavfi", "-i",
            QStringLiteral("nullsrc=size=320x180:rate=25:duration=%1").arg(seconds), "-vf", filter, "-c:v", "libx264",
            "-preset", "ultrafast", "-tune", "zerolatency", "-g", "50", "-bf", "0", "-x264-params", "repeat-headers=1",
            "-pix_fmt", "yuv420p", "-flush_packets", "1", "-f", "flv", file};
}

// The code a grabbed row shows over [left, left + width): the bits read at the bars'
// centres, or -1 when the two halves disagree (a picture half drawn, or none).
int read_code(const uchar* top, const uchar* bottom, int left, int width)
{
    int value = 0;
    for (int b = 0; b < bits; ++b) {
        const int x = left + (2 * b + 1) * width / (2 * bits);
        const bool one = top[x] > 128;
        if ((bottom[x] > 128) == one)
            return -1;
        if (one)
            value |= 1 << b;
    }
    return value;
}

struct series {
    const char* name = "";
    int left = 0;
    int width = 0;
    int last = -1;
    std::vector<double> delays;
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.at(std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5)));
}

// A failure after the start: main's objects (the server, the processes, the display)
// end on the way out.
int give_up(const char* message)
{
    std::fprintf(stderr, "velunar_bench_latency: %s\n", message);
    return 2;
}

bool wait_for(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void pause_ms(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(5, atoi(argv[1])) : 30;
    virtual_display display;
    if (display.name.empty())
        fail("Xvfb did not start");
    display_pid = display.pid;
    qputenv("DISPLAY", display.name.c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    testsupport::isolate_user_folders();
    logs::journal::instance()->set_stdout_enabled(qEnvironmentVariableIsSet("BENCH_JOURNAL"));

    QTemporaryDir media;
    const QString clip = media.filePath(QStringLiteral("live.flv"));
    QProcess encoder;
    encoder.start(QStringLiteral("ffmpeg"), encode_arguments(clip, seconds + 60));
    if (!encoder.waitForStarted(10000))
        fail("ffmpeg did not start");

    testsupport::test_server server;
    if (!server.start()) {
        std::fprintf(stderr, "test server: %s\n", qPrintable(server.error_text()));
        return 1;
    }
    const QJsonObject control{{"folder", media.path()},
                              {"cameras", QJsonObject{{"1", "live.flv"}}},
                              {"followed", QJsonArray{"live.flv"}}};
    server.post(QStringLiteral("/_control/media"), QJsonDocument(control).toJson(), "application/json");
    QString failure;
    if (!db::servers::instance()->add(QStringLiteral("main"), server.address(), QStringLiteral("op"),
                                      QStringLiteral("p&ss w+rd%"), failure, {}, {}, 5000)) {
        std::fprintf(stderr, "sign-in: %s\n", qPrintable(failure));
        return 1;
    }
    // Both players join the encode in the middle of a group of pictures, as a viewer does.
    pause_ms(3000);

    VGridView grid;
    grid.setWindowFlag(Qt::FramelessWindowHint);
    grid.resize(view_size);
    grid.move(0, 0);
    grid.show();
    common::view one;
    one.view_type = 1;
    one.grid = common::view::grid_config(1, 1);
    one.cells.append(common::view::cell(common::camera::ident(QString(), 1)));
    one.count = 1;
    const sidenav_tags::tag_compound private_view(sidenav_tags::node_tag::private_views_element, 1);
    grid.open_view(private_view, one, QDateTime());

    const QString address = server.base_url().toString() + QStringLiteral("/media/live/live.flv");
    QProcess ffplay;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    ffplay.setProcessEnvironment(environment);

    // The cell's picture, once it shows one; ffplay's window beside it, as high and
    // as wide as the stream's shape makes it (ffplay keeps the shape).
    VGridPlayer* cell = nullptr;
    QRect picture;
    if (!wait_for(
            [&] {
                cell = qobject_cast<VGridPlayer*>(grid.widget_at_slot(0));
                if (!cell || !cell->renderer()->is_loaded() || cell->renderer()->frame().isNull())
                    return false;
                // A picture, not an icon.
                const QSize shown = cell->renderer()->frame().size();
                if (shown.width() < 160 || shown.height() < 90)
                    return false;
                const QPoint centre = cell->renderer()->mapToGlobal(cell->renderer()->rect().center());
                picture = QRect(centre - QPoint(shown.width() / 2, shown.height() / 2), shown);
                return true;
            },
            30000)) {
        if (cell)
            std::fprintf(stderr, "cell state %d, picture %dx%d\n", int(cell->renderer()->current_state()),
                         cell->renderer()->frame().width(), cell->renderer()->frame().height());
        return give_up("the cell shows no picture");
    }
    const int reference_width = picture.height() * 16 / 9;
    ffplay.start(QStringLiteral("ffplay"),
                 {"-hide_banner", "-v", "error", "-fflags", "nobuffer", "-flags", "low_delay", "-an", "-noborder",
                  "-left", QString::number(picture.right() + 20), "-top", QString::number(picture.top()), "-x",
                  QString::number(reference_width), "-y", QString::number(picture.height()), address});
    if (!ffplay.waitForStarted(10000))
        return give_up("ffplay did not start");
    pause_ms(3000);

    // One row from each half of both pictures, 100 times a second.
    const int grab_left = picture.left();
    const int grab_width = picture.width() + 20 + reference_width;
    const int grab_width_even = grab_width + grab_width % 2;
    QProcess grab;
    grab.start(QStringLiteral("ffmpeg"),
               {"-hide_banner", "-nostdin", "-v", "info", "-f", "x11grab", "-framerate", QString::number(grab_rate),
                "-video_size", QStringLiteral("%1x%2").arg(grab_width_even).arg(picture.height() - picture.height() % 2),
                "-i", QStringLiteral("%1+%2,%3").arg(QString::fromStdString(display.name)).arg(grab_left).arg(picture.top()),
                "-copyts", "-frames:v", QString::number(seconds * grab_rate), "-vf",
                QStringLiteral("scale=%1:2:flags=neighbor,format=gray,showinfo").arg(grab_width_even), "-fps_mode",
                "passthrough", "-f", "rawvideo", "pipe:1"});
    if (!grab.waitForStarted(10000))
        return give_up("the grab did not start");

    series client;
    client.name = "client";
    client.left = 0;
    client.width = picture.width();
    series reference;
    reference.name = "ffplay";
    reference.left = picture.width() + 20;
    reference.width = reference_width;
    QByteArray pixels;
    QByteArray log;
    std::vector<double> times;
    const int frame_bytes = grab_width_even * 2;
    int frames = 0;
    // x11grab stamps each grab with the wall clock in microseconds.
    const QRegularExpression pts_us(QStringLiteral(" pts: *([0-9]+) "));
    const auto take = [&] {
        pixels += grab.readAllStandardOutput();
        log += grab.readAllStandardError();
        int line_end;
        while ((line_end = log.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(log.left(line_end));
            log.remove(0, line_end + 1);
            if (!line.contains(QLatin1String("Parsed_showinfo")))
                continue;
            const auto m = pts_us.match(line);
            if (m.hasMatch())
                times.push_back(m.captured(1).toDouble() / 1e6);
        }
        while (pixels.size() >= frame_bytes && size_t(frames) < times.size()) {
            const auto* top = reinterpret_cast<const uchar*>(pixels.constData());
            const qint64 grabbed_ms = qint64(times.at(size_t(frames)) * 1000.0);
            for (series* s : {&client, &reference}) {
                const int code = read_code(top, top + grab_width_even, s->left, s->width);
                if (code < 0 || code == s->last)
                    continue;
                s->last = code;
                const int delay = int(((grabbed_ms % code_modulo) - code + code_modulo) % code_modulo);
                if (delay < 30000)
                    s->delays.push_back(delay);
            }
            pixels.remove(0, frame_bytes);
            ++frames;
        }
    };
    QObject::connect(&grab, &QProcess::readyReadStandardOutput, take);
    QObject::connect(&grab, &QProcess::readyReadStandardError, take);
    wait_for([&] { return grab.state() == QProcess::NotRunning; }, (seconds + 30) * 1000);
    take();
    if (frames == 0)
        std::fprintf(stderr, "the grab failed: %s\n", log.right(2000).constData());

    std::printf("grabbed %d frames of %d×%d (client) and %d×%d (ffplay) pictures in %d s\n", frames,
                picture.width(), picture.height(), reference_width, picture.height(), seconds);
    for (const series* s : {&client, &reference})
        std::printf("%-6s pictures %zu, delay median %.0f ms, p95 %.0f ms, min %.0f ms, max %.0f ms\n", s->name,
                    s->delays.size(), percentile(s->delays, 0.5), percentile(s->delays, 0.95),
                    percentile(s->delays, 0), percentile(s->delays, 1));
    const double ours = percentile(client.delays, 0.5);
    const double theirs = percentile(reference.delays, 0.5);
    std::printf("median_ratio %.2f\n", theirs > 0 ? ours / theirs : 0.0);
    std::fflush(stdout);

    ffplay.terminate();
    ffplay.waitForFinished(5000);
    if (ffplay.state() != QProcess::NotRunning)
        ffplay.kill();
    grid.close_view();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    encoder.terminate();
    encoder.waitForFinished(5000);
    if (encoder.state() != QProcess::NotRunning)
        encoder.kill();
    server.stop();
    return client.delays.empty() || reference.delays.empty() ? 1 : 0;
}
