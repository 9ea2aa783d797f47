// Growth benchmark: how the cost of handling a list grows with its length. Each case
// runs at n and at 10 × n entries and prints both times and their ratio: about 10
// for work linear in the entries (the smaller run is the reference), about 100 for
// quadratic work. Cases: the difference of two camera lists (30 000 cameras against
// the same in reverse order), one analytics event of n face entries or plate
// numbers handed to its module, drawn and listed in its side panel, and the main
// window built and shown, signed in to a test server of 2 000 and 20 000 cameras.
// Then the sign-in through the login window to a server of 20 000 cameras, up to the
// main window shown and settled: the time, the GUI thread's CPU time and its longest
// stretch between two 10 ms ticks, then every stretch over 100 ms with its times on
// the CLOCK_MONOTONIC line (to cut a `perf record -k CLOCK_MONOTONIC` profile).
//
// build/bench/velunar_bench_growth [lists | window | signin [CAMERAS...]]
#include "mainwindow_fixture.h"
#include "tick_watch.h"

#include "common/camera/ident.h"
#include "db/server.h"
#include "db/servers.h"
#include "displays/manager.h"
#include "mainwindow/MainWindow.h"
#include "player/face_recognizer.h"
#include "player/plate_recognizer.h"
#include "settings/manager.h"
#include "settings_ui/LoginDialog.h"
#include "support/large_account.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <time.h>

namespace {

using mainwindowtest::clear_registry;

// The least time of three runs, in milliseconds.
double best_of_three(const std::function<void()>& run)
{
    double best = 1e300;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

void report(const char* name, int n, const std::function<void(int)>& run)
{
    const double small = best_of_three([&] { run(n); });
    const double large = best_of_three([&] { run(10 * n); });
    std::printf("%-16s n=%-6d %9.2f ms   n=%-6d %9.2f ms   growth %.1f\n", name, n, small, 10 * n, large,
                small > 0 ? large / small : 0.0);
}

void camera_difference(int n)
{
    common::camera::ident_list a;
    common::camera::ident_list b;
    for (int i = 0; i < n; ++i) {
        a << common::camera::ident(QStringLiteral("server"), uint(i));
        b.prepend(common::camera::ident(QStringLiteral("server"), uint(i)));
    }
    if (!common::camera::difference(a, b).isEmpty())
        std::printf("unexpected difference\n");
}

// One event of n entries through a module with a side panel, as a live cell does:
// queued, taken by a frame, listed by the refresh.
template <typename Module>
void module_event(int n, const QString& key, const std::function<QJsonObject(int)>& entry)
{
    QWidget parent;
    parent.resize(600, 400);
    Module module;
    module.createWidget(&parent);
    QJsonArray entries;
    for (int i = 0; i < n; ++i)
        entries.append(entry(i));
    module.addEvent(QJsonObject{{"PTS", 0}, {key, entries}});
    cv::Mat frame(360, 640, CV_8UC3, cv::Scalar(0, 0, 0));
    VideoAnalyticsDetector::FrameInfo info;
    info.pts = 1;
    module.processFrame(frame, info);
    module.updateFrame();
}

// A test server over an account of this many cameras.
struct large_server {
    testsupport::temp_dir dir;
    testsupport::test_server server;

    bool start(int cameras)
    {
        QString error;
        if (!testsupport::write_large_account(dir, cameras, 60, &error) || !server.start(dir.path())) {
            std::printf("server of %d cameras not started: %s\n", cameras,
                        qPrintable(error.isEmpty() ? server.error_text() : error));
            return false;
        }
        return true;
    }
};

double thread_cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Runs the event loop for ms milliseconds.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The main window built with its pages and shown, then closed, signed in to a server
// of n cameras (the sign-in is not timed).
void main_window_growth(int n)
{
    large_server small;
    large_server large;
    if (!small.start(n) || !large.start(10 * n))
        return;
    double times[2] = {0, 0};
    large_server* servers[2] = {&small, &large};
    for (int i = 0; i < 2; ++i) {
        QString error;
        if (!db::servers::instance()->add(QString(), servers[i]->server.address(), QStringLiteral("op"),
                                          QStringLiteral("p&ss w+rd%"), error, {}, {}, 60000)) {
            std::printf("sign-in failed: %s\n", qPrintable(error));
            return;
        }
        times[i] = best_of_three([] {
            MainWindow window;
            window.show();
            QCoreApplication::processEvents();
        });
        settle(100);
        clear_registry();
    }
    std::printf("%-16s n=%-6d %9.2f ms   n=%-6d %9.2f ms   growth %.1f\n", "main window", n, times[0], 10 * n,
                times[1], times[0] > 0 ? times[1] / times[0] : 0.0);
}

// Points the update check at the server (the login window's first show checks at
// once): the application file beside the executable, removed again at the end.
struct app_file {
    QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("velunar.app.json"));
    explicit app_file(const testsupport::test_server& server)
    {
        const QJsonObject updates{{QStringLiteral("url"), QString(server.base_url().toString() + QStringLiteral("/update"))}};
        QFile file(path);
        QJsonObject settings;
        settings.insert(QStringLiteral("version"), 3);
        settings.insert(QStringLiteral("updates"), updates);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QJsonDocument(settings).toJson());
    }
    ~app_file() { QFile::remove(path); }
};

// Signs in through the login window ("Войти" clicked) as start-up does, then builds and
// shows the main window and lets it settle for 3 s.
void sign_in(int cameras)
{
    large_server fixture;
    if (!fixture.start(cameras))
        return;
    const app_file file(fixture.server);
    settings::manager::instance()->load({});
    displays::manager::instance();

    tick_watch watch;
    QElapsedTimer clock;
    double cpu_start = 0;
    auto login = std::make_unique<LoginDialog>(nullptr);
    QTimer::singleShot(0, login.get(), [&] {
        watch.start();
        clock.start();
        cpu_start = thread_cpu_ms();
        login->findChild<QPushButton*>(QStringLiteral("login_btn"))->click();
    });
    const QString connection = QStringLiteral("op:p&ss w+rd%@") + fixture.server.address();
    if (!login->exec_login(false, connection)) {
        std::printf("sign-in to %d cameras failed\n", cameras);
        return;
    }
    const double signed_in_ms = clock.nsecsElapsed() / 1e6;
    login.reset();
    auto window = std::make_unique<MainWindow>();
    window->show();
    QCoreApplication::processEvents();
    const double shown_ms = clock.nsecsElapsed() / 1e6;
    const double shown_cpu = thread_cpu_ms() - cpu_start;
    settle(3000);
    watch.stop();
    std::printf("sign-in          cameras=%-6d signed in %8.0f ms   window shown %8.0f ms   GUI CPU %8.0f ms   "
                "longest gap %6.0f ms   longest CPU stretch %6.0f ms (ended at %.3f s)\n",
                cameras, signed_in_ms, shown_ms, shown_cpu, watch.longest_ms(), watch.longest_cpu_ms(),
                watch.longest_cpu_end_s());
    for (const tick_watch::stretch& s : watch.long_stretches())
        std::printf("  stretch %.3f–%.3f s: %4.0f ms, GUI CPU %4.0f ms\n", s.start_s, s.end_s,
                    (s.end_s - s.start_s) * 1e3, s.cpu_ms);
    window.reset();
    clear_registry();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    testsupport::isolate_user_folders();
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (only.isEmpty() || only == QLatin1String("lists")) {
        report("camera lists", 3000, camera_difference);
        report("face entries", 2000, [](int n) {
            module_event<FaceRecognizer>(n, QStringLiteral("FaceRecognitionEvents"), [](int i) {
                return QJsonObject{{"TrackOnly", 0}, {"Age", i}, {"Face", QJsonArray{1, 1, 5, 5}}};
            });
        });
        report("plate numbers", 2000, [](int n) {
            module_event<PlateRecognizer>(n, QStringLiteral("PlateDetectionEvents"), [](int i) {
                return QJsonObject{{"Number", QStringLiteral("N%1").arg(i)}, {"Plate", QJsonArray{1, 1, 5, 5}}};
            });
        });
    }
    if (only.isEmpty() || only == QLatin1String("window"))
        main_window_growth(2000);
    if (only.isEmpty() || only == QLatin1String("signin")) {
        QList<int> sizes;
        for (int i = 2; i < argc; ++i)
            sizes << QString::fromLocal8Bit(argv[i]).toInt();
        if (sizes.isEmpty())
            sizes << 20000;
        for (int cameras : qAsConst(sizes))
            sign_in(cameras);
    }
    return 0;
}
