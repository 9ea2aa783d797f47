// The first opening of a web page in a session: the demo account's plan "Первый
// этаж" clicked in the tree of the main window, on a virtual display of the bench's
// own, with the demo's four cameras playing. The web engine starts once a process,
// so each opening runs in a fresh process of this bench (fresh XDG folders, as at a
// first start), in two kinds that take turns in every round:
//   cold: the engine starts with the first web view, at the click (the window's
//         start of the engine ahead of it turned off);
//   warm: the window starts the engine ahead of the first page, as it does for an
//         account with web pages, and the click comes after that start.
// For each opening it prints the longest gap between two 10 ms ticks of the GUI
// thread from the click until the page has loaded and 2 s more, with the most CPU
// time between two ticks, the time to the loaded page; and the same two figures of the
// 6 s between the window's first show and the click (for warm, the engine's start
// ahead of time falls there). Then each kind's medians, and last
// `first_open_gap_ratio R`, warm ÷ cold.
//
// velunar_bench_web_first [ROUNDS]   (5 by default)

#include "tick_watch.h"
#include "virtual_display.h"

#include "db/servers.h"
#include "grid/VGrid.h"
#include "grid/VGridView.h"
#include "grid/VGridWebPage.h"
#include "mainwindow/MainWindow.h"
#include "settings/load_callbacks.h"
#include "settings/manager.h"
#include "sidenav/VSideNav.h"
#include "sidenav/sidenav_proxy.h"
#include "support/demo_clip.h"
#include "support/test_server.h"
#include "support/test_support.h"
#include "support/tree_row.h"
#include "widgets/web_engine.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QApplication>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

using node_tag = sidenav_model::node_tag;

constexpr int settle_ms = 6000;
constexpr int after_load_ms = 2000;
constexpr int load_deadline_ms = 60000;

// Runs the program to its end; what it wrote goes to stderr when it fails.
bool run(const QString& program, const QStringList& arguments)
{
    QString output;
    if (testsupport::run_program(program, arguments, &output))
        return true;
    std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), qPrintable(output));
    return false;
}

void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

VGridWebPage* web_cell(VGrid* grid)
{
    VGridWebPage* found = nullptr;
    grid->grid()->for_each_cell(false, [&found](VGridWidget* cell) {
        if (auto* page = qobject_cast<VGridWebPage*>(cell))
            found = page;
    });
    return found;
}

// One opening in this process: the main window signed in to the demo server, the
// plan clicked after the settling time.
int open_once(bool warm, const QString& media)
{
    testsupport::test_server server;
    if (!server.start(QStringLiteral(VELUNAR_DEMO_DATA_DIR))) {
        std::fprintf(stderr, "the test server did not start: %s\n", qPrintable(server.error_text()));
        return 1;
    }
    QJsonObject cameras;
    for (int i = 1; i <= 4; ++i)
        cameras.insert(QString::number(i), QStringLiteral("camera.flv"));
    server.post("/_control/media", QJsonDocument(QJsonObject{{"folder", media}, {"cameras", cameras}}).toJson(),
                "application/json");

    testsupport::temp_dir config;
    settings::manager::locations where;
    where.app_dir = config.file(QStringLiteral("app"));
    where.config_dir = config.file(QStringLiteral("config"));
    where.config_dirs = QStringList{where.config_dir};
    QDir().mkpath(where.app_dir);
    if (!run(QStringLiteral("python3"), {QStringLiteral(VELUNAR_DEMO_DATA_DIR "/../../demo_user.py"), "--server",
                                         server.address(), "--file",
                                         QDir(where.config_dir).filePath(QStringLiteral("velunar.user.json"))}))
        return 1;
    settings::manager manager(where);
    if (!manager.load(settings::load_callbacks()))
        return 1;
    QString error;
    if (!db::servers::instance()->add(QString(), server.address(), QStringLiteral("demo"), QStringLiteral("demo"),
                                      error, {}, {}, 5000)) {
        std::fprintf(stderr, "sign-in failed: %s\n", qPrintable(error));
        return 1;
    }
    manager.set_current_account(settings::account(server.address(), QStringLiteral("demo"), QString()));

    MainWindow::environment env;
    env.settings = &manager;
    if (!warm)
        env.web_engine_start_delay_ms = -1;
    MainWindow window(env);
    tick_watch settling;
    settling.start();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    settle(settle_ms);
    settling.stop();
    if (warm != widgets::web::engine_started()) {
        std::fprintf(stderr, "the engine %s started before the click\n", warm ? "had not" : "had");
        return 1;
    }

    window.tree()->expandAll();
    const QModelIndex plan = testsupport::tree_row(*window.proxy(), QStringLiteral("Первый этаж"),
                                                   node_tag::maps_and_plans_plan);
    if (!plan.isValid())
        return 1;
    window.tree()->scrollTo(plan);
    QCoreApplication::processEvents();
    const QPoint at = window.tree()->viewport()->mapTo(&window, window.tree()->visualRect(plan).center());

    tick_watch opening;
    QElapsedTimer clock;
    bool loaded = false;
    qint64 loaded_ms = -1;
    QMetaObject::Connection watch_load;
    opening.start();
    clock.start();
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    while (clock.elapsed() < load_deadline_ms && (!loaded || clock.elapsed() < loaded_ms + after_load_ms)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!watch_load) {
            if (VGridWebPage* cell = web_cell(window.mainGrid()); cell && cell->view())
                watch_load = QObject::connect(cell->view(), &QWebEngineView::loadFinished, [&](bool) {
                    if (!loaded) {
                        loaded = true;
                        loaded_ms = clock.elapsed();
                    }
                });
        }
    }
    opening.stop();
    if (!loaded) {
        std::fprintf(stderr, "the plan did not load\n");
        return 1;
    }
    // Last, when the longest CPU stretches ended (CLOCK_MONOTONIC, for
    // `perf record -k CLOCK_MONOTONIC` of a child run alone).
    std::printf("%s settle_gap %.0f settle_cpu %.0f open_gap %.0f open_cpu %.0f loaded %lld ends %.3f %.3f\n",
                warm ? "warm" : "cold", settling.longest_ms(), settling.longest_cpu_ms(), opening.longest_ms(),
                opening.longest_cpu_ms(), loaded_ms, settling.longest_cpu_end_s(), opening.longest_cpu_end_s());
    std::fflush(stdout);
    QObject::disconnect(watch_load);
    window.mainGrid()->grid()->close_view();
    settle(200);
    return 0;
}

struct figures {
    std::vector<double> settle_gap, settle_cpu, open_gap, open_cpu, loaded;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One child: this bench in a fresh process and fresh folders on the display.
bool run_child(const QString& self, bool warm, const QString& media, const std::string& display, figures& into)
{
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    // Chromium's sandbox refuses to run as root.
    if (geteuid() == 0)
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(self, {QStringLiteral("--open"), warm ? QStringLiteral("warm") : QStringLiteral("cold"), media});
    if (!child.waitForFinished(180000)) {
        child.kill();
        child.waitForFinished(5000);
    }
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char(' '));
        if (f.size() != 14 || (f[0] != QLatin1String("warm") && f[0] != QLatin1String("cold")))
            continue;
        std::printf("  %s\n", qPrintable(line));
        into.settle_gap.push_back(f[2].toDouble());
        into.settle_cpu.push_back(f[4].toDouble());
        into.open_gap.push_back(f[6].toDouble());
        into.open_cpu.push_back(f[8].toDouble());
        into.loaded.push_back(f[10].toDouble());
        return true;
    }
    std::printf("  %s run failed: %s\n", warm ? "warm" : "cold",
                qPrintable(QString::fromLocal8Bit(child.readAllStandardError()).right(2000)));
    return false;
}

void print(const char* name, const figures& f)
{
    std::printf("%s (%zu runs, medians): first opening: longest gap %.0f ms, longest CPU stretch %.0f ms, loaded in "
                "%.0f ms; before it: longest gap %.0f ms, longest CPU stretch %.0f ms\n",
                name, f.open_gap.size(), median(f.open_gap), median(f.open_cpu), median(f.loaded),
                median(f.settle_gap), median(f.settle_cpu));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && QByteArray(argv[1]) == "--open") {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        QApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        testsupport::isolate_user_folders();
        return open_once(QByteArray(argv[2]) == "warm", QString::fromLocal8Bit(argv[3]));
    }

    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    virtual_display display;
    if (display.name.empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 2;
    }
    // The demo cameras' picture: one moving clip for the four of them.
    QTemporaryDir media;
    if (!run(QStringLiteral("ffmpeg"),
             {"-hide_banner", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=640x360:r=25:d=60", "-c:v",
              "libx264", "-preset", "ultrafast", "-g", "25", "-bf", "0", "-pix_fmt", "yuv420p", "-bsf:v",
              "dump_extra=freq=keyframe", "-f", "flv", media.filePath(QStringLiteral("camera.flv"))}))
        return 2;
    figures cold, warm;
    for (int round = 0; round < rounds; ++round) {
        std::printf("round %d\n", round + 1);
        std::fflush(stdout);
        // Every other round the other kind goes first.
        const bool warm_first = round % 2 == 1;
        for (const bool kind : {warm_first, !warm_first})
            run_child(QCoreApplication::applicationFilePath(), kind, media.path(), display.name, kind ? warm : cold);
        std::fflush(stdout);
    }
    print("cold", cold);
    print("warm", warm);
    const double reference = median(cold.open_gap);
    std::printf("first_open_gap_ratio %.2f\n", reference > 0 ? median(warm.open_gap) / reference : 0.0);
    return 0;
}
