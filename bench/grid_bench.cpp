// The grid's layout changes at 10 × 10 (100 empty camera cells, shown at
// 1600 × 900, offscreen): opening a view whose grid differs from the shown one,
// merging four cells and splitting them again. Each case beside its reference, a
// full rebuild: the same change from a shown grid whose cells all hold other
// cameras (of no known server, so none plays), so that no cell stays, every old
// one is deleted and every new one made. It prints the median of five runs of
// each and the ratio, change ÷ rebuild.
//
// Then the GUI thread while a 10 × 10 view of cameras opens over a one-cell view:
// its CPU time until every cell is shown, and the longest CPU stretch between two
// 10 ms ticks during that time and in the 3 s after; and the resident memory after
// the first open and after 5 rebuilds (two views of different cameras in turn, so
// that every cell is made anew each time).
//
// With "play [SECONDS]" (60 by default) it plays instead: a 10 × 10 view of test
// server cameras, each a live 320 × 180 15 fps H.264 FLV clip on "player" 1, and
// prints the GUI thread's figures during the open and while the cells play, the
// cells playing and the resident memory after SECONDS, then after 5 rebuilds
// (views of other cameras in turn, every cell made and started anew).
//
// build/bench/velunar_bench_grid [open | play [SECONDS]]   ("open": the open and the rebuilds only)
#include "core/logs/journal.h"
#include "grid/VGridView.h"
#include "grid/VGridPlayer.h"
#include "grid/VGridWidget.h"
#include "grid/VVideoRenderer.h"
#include "db/preview_cache.h"
#include "db/servers.h"
#include "support/test_server.h"
#include "grid/menu_item.h"
#include "process_memory.h"
#include "support/test_support.h"
#include "tick_watch.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QAction>
#include <QtWidgets/QApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int side = 10;
constexpr int runs = 5;
const QSize screen(1600, 900);
const sidenav_tags::tag_compound private_view(sidenav_tags::node_tag::private_views_element, 1);

// Empty camera cells, or cameras 1 to 100 of an unknown server.
common::view camera_view(const QList<common::view::grid_config::span>& spans, bool other_cameras = false,
                         uint first_camera = 1)
{
    common::view v;
    v.view_type = 1;
    v.grid = common::view::grid_config(side, side);
    v.grid.spans = spans;
    for (int i = 0; i < side * side; ++i)
        v.cells.append(common::view::cell(common::camera::ident(other_cameras ? QStringLiteral("{bench}") : QString(),
                                                                 other_cameras ? first_camera + uint(i) : 0u,
                                                                 common::camera::data(true))));
    v.count = static_cast<quint64>(v.cells.size());
    return v;
}

std::unique_ptr<VGridView> shown_grid(const common::view& view)
{
    auto grid = std::make_unique<VGridView>();
    grid->set_server_lookup([](const common::camera::ident&) { return nullptr; });
    grid->resize(screen);
    grid->show();
    grid->open_view(private_view, view, QDateTime());
    QApplication::processEvents();
    return grid;
}

// The time of one change made on a prepared grid, until its events are handled,
// in milliseconds; the grid is destroyed outside the measure.
double time_of(const std::function<std::unique_ptr<VGridView>()>& prepare,
               const std::function<void(VGridView&)>& change)
{
    std::unique_ptr<VGridView> grid = prepare();
    QElapsedTimer timer;
    timer.start();
    change(*grid);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const double ms = timer.nsecsElapsed() / 1e6;
    grid.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ms;
}

double median(const std::function<double()>& run)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(run());
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The change from a grid whose cells hold other cameras: every cell made anew.
double rebuild(const common::view& from, const common::view& to)
{
    return median([&] {
        return time_of([&] { return shown_grid(from); },
                       [&](VGridView& grid) { grid.open_view(private_view, to, QDateTime()); });
    });
}

void menu_command(VGridView& grid, const common::menu_item& item)
{
    QAction action;
    action.setData(QVariant::fromValue(item));
    grid.on_cell_menu_action(&action);
}

void report(const char* name, double change, double reference)
{
    std::printf("%-10s change %9.2f ms   full rebuild %9.2f ms   ratio %.3f\n", name, change, reference,
                reference > 0 ? change / reference : 0.0);
}

double thread_cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// User and system time of the whole process, in seconds.
double process_cpu_s()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The heap's bytes in use (every arena and the mapped blocks), in MB.
double heap_in_use_mb()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// Entries of a folder of /proc/self: the process's threads or open files.
int proc_entries(const char* folder)
{
    return int(QDir(QString::fromLatin1(folder)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

// BENCH_SMAPS=1: the resident memory by kind of mapping: the main heap, other
// anonymous mappings by size (a thread's malloc arena reserves 64 MB, a thread's
// stack 8 MB), and files.
void report_mappings()
{
    if (!qEnvironmentVariableIsSet("BENCH_SMAPS"))
        return;
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return;
    double heap = 0, files = 0, arenas = 0, stacks = 0, other = 0;
    int arena_count = 0, stack_count = 0;
    QByteArray kind;
    qint64 size_kb = 0;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.isEmpty() || fields[0].isEmpty())
            continue;
        if (fields[0].contains('-') && !fields[0].endsWith(':')) {
            const QList<QByteArray> range = fields[0].split('-');
            size_kb = (range[1].toULongLong(nullptr, 16) - range[0].toULongLong(nullptr, 16)) / 1024;
            kind = fields.size() > 5 ? fields[5] : QByteArray();
            continue;
        }
        if (fields[0] != "Rss:")
            continue;
        const double mb = fields.value(1).toDouble() / 1024.0;
        if (kind == "[heap]")
            heap += mb;
        else if (kind.startsWith('/'))
            files += mb;
        else if (kind.isEmpty() && size_kb >= 60 * 1024 && size_kb <= 64 * 1024) {
            arenas += mb;
            ++arena_count;
        } else if (kind.isEmpty() && size_kb == 8 * 1024) {
            stacks += mb;
            ++stack_count;
        } else
            other += mb;
    }
    std::printf("  mappings: main heap %.1f MB, %d arena mappings %.1f MB, %d stack-sized %.1f MB, other anonymous "
                "%.1f MB, files %.1f MB\n",
                heap, arena_count, arenas, stack_count, stacks, other, files);
}

// What the process holds beside its resident memory: threads, open files, the
// heap in use, and the resident memory once the allocator gave back what it could.
void report_holdings(const char* when)
{
    const bool trim = qEnvironmentVariableIsSet("BENCH_TRIM");
    const double heap = heap_in_use_mb();
    const int threads = proc_entries("/proc/self/task");
    const int files = proc_entries("/proc/self/fd");
    const double before = resident_mb();
    if (!trim) {
        std::printf("%s: threads %d, open files %d, heap in use %.1f MB, resident %.1f MB\n", when, threads, files, heap,
                    before);
        report_mappings();
        return;
    }
    malloc_trim(0);
    std::printf("%s: threads %d, open files %d, heap in use %.1f MB, resident %.1f MB, after malloc_trim %.1f MB\n",
                when, threads, files, heap, before, resident_mb());
    report_mappings();
}

// Cells of the grid that are shown.
int shown_cells(const VGridView& grid)
{
    int n = 0;
    for (uint slot = 0; slot < uint(side * side); ++slot) {
        const QWidget* cell = grid.widget_at_slot(slot);
        if (cell && cell->isVisible())
            ++n;
    }
    return n;
}

// Runs the event loop until `done` holds (or 60 s pass), then `after_ms` more.
// Returns the GUI thread's CPU time until `done`; `during` and `after` get the
// longest CPU stretch between ticks in each part.
double run_until(const std::function<bool()>& done, int after_ms, tick_watch& during, tick_watch& after)
{
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = thread_cpu_ms();
    while (!done() && wall.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double cpu = thread_cpu_ms() - cpu0;
    during.stop();
    after.start();
    QEventLoop loop;
    QTimer::singleShot(after_ms, &loop, &QEventLoop::quit);
    loop.exec();
    after.stop();
    return cpu;
}

void open_and_rebuild()
{
    VGridView grid;
    grid.set_server_lookup([](const common::camera::ident&) { return nullptr; });
    grid.resize(screen);
    grid.show();
    common::view one = common::view::from_camera(common::camera::ident(QStringLiteral("{bench}"), 1000));
    grid.open_view(private_view, one, QDateTime());
    QApplication::processEvents();
    const double rss0 = resident_mb();

    common::view a = camera_view({}, true);
    common::view b = camera_view({}, true, 1001);
    tick_watch during;
    tick_watch after;
    during.start();
    const double open_start = thread_cpu_ms();
    grid.open_view(private_view, a, QDateTime());
    const double call = thread_cpu_ms() - open_start;
    const double cpu = call + run_until([&] { return shown_cells(grid) == side * side; }, 3000, during, after);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const double rss1 = resident_mb();
    std::printf("open 10x10: GUI CPU %.1f ms (open_view call %.1f ms); longest GUI CPU stretch during %.1f ms "
                "(wall %.1f ms), after %.1f ms (wall %.1f ms)\n",
                cpu, call, during.longest_cpu_ms(), during.longest_ms(), after.longest_cpu_ms(), after.longest_ms());

    for (int i = 0; i < 5; ++i) {
        tick_watch d;
        tick_watch x;
        d.start();
        grid.open_view(private_view, i % 2 == 0 ? b : a, QDateTime());
        run_until([&] { return shown_cells(grid) == side * side; }, 200, d, x);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const double rss5 = resident_mb();
    std::printf("memory: one cell %.1f MB, 10x10 open %.1f MB, after 5 rebuilds %.1f MB (%.1f MB per rebuild)\n",
                rss0, rss1, rss5, (rss5 - rss1) / 5.0);
}

int playing_cells(const VGridView& grid)
{
    if (qEnvironmentVariableIsSet("BENCH_STATES")) {
        int states[4] = {};
        for (uint slot = 0; slot < uint(side * side); ++slot)
            if (auto* player = qobject_cast<VGridPlayer*>(grid.widget_at_slot(slot)))
                ++states[int(player->renderer()->current_state())];
        std::printf("idle %d loading %d unavailable %d loaded %d\n", states[0], states[1], states[2], states[3]);
    }
    int n = 0;
    for (uint slot = 0; slot < uint(side * side); ++slot) {
        auto* player = qobject_cast<VGridPlayer*>(grid.widget_at_slot(slot));
        if (player && player->renderer()->is_loaded())
            ++n;
    }
    return n;
}

common::view server_view(uint first_camera)
{
    common::view v;
    v.view_type = 1;
    v.grid = common::view::grid_config(side, side);
    // BENCH_CAMERAS=N: only the first N cells hold cameras.
    const int cameras = qEnvironmentVariableIsSet("BENCH_CAMERAS") ? qEnvironmentVariableIntValue("BENCH_CAMERAS")
                                                                   : side * side;
    for (int i = 0; i < side * side; ++i)
        v.cells.append(i < cameras ? common::view::cell(common::camera::ident(QString(), first_camera + uint(i)))
                                   : common::view::cell());
    v.count = static_cast<quint64>(v.cells.size());
    return v;
}

int play(int seconds)
{
    QTemporaryDir media;
    const QString clip = media.filePath(QStringLiteral("cell.flv"));
    // H.264 in MPEG-TS remuxed to FLV: the parameter sets stay in band, as a camera sends them.
    const QString ts = media.filePath(QStringLiteral("cell.ts"));
    const QList<QStringList> steps{
        {"-hide_banner", "-v", "error", "-y", "-f", "lavfi", "-i",
         QStringLiteral("testsrc2=size=320x180:rate=15:duration=%1").arg(seconds * 2 + 60), "-c:v", "libx264",
         "-preset", "veryfast", "-g", "30", "-bf", "0", "-pix_fmt", "yuv420p", "-f", "mpegts", ts},
        {"-hide_banner", "-v", "error", "-y", "-i", ts, "-c", "copy", "-f", "flv", clip}};
    for (const QStringList& arguments : steps) {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
        if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) {
            std::fprintf(stderr, "ffmpeg failed\n");
            return 1;
        }
    }
    // The test data with 300 cameras in place of its few.
    QTemporaryDir data;
    for (const QFileInfo& entry : QDir(QStringLiteral(VELUNAR_TEST_DATA_DIR)).entryInfoList(QDir::Files))
        QFile::copy(entry.filePath(), data.filePath(entry.fileName()));
    QDir(data.path()).mkpath(QStringLiteral("files"));
    QJsonArray list;
    for (int i = 1; i <= 3 * side * side; ++i)
        list.append(QJsonObject{{"CameraID", i}, {"Name", QStringLiteral("Камера %1").arg(i)}, {"Quota", 604800},
                                {"PTZ", 0}, {"Sound", 0}, {"IsIntercom", 0}, {"IsScreenRecord", 0},
                                {"IsSpeakerCamera", 0}, {"Devices", QJsonArray()}});
    QFile list_file(data.filePath(QStringLiteral("cameras.json")));
    if (!list_file.open(QIODevice::WriteOnly | QIODevice::Truncate) || list_file.write(QJsonDocument(list).toJson()) < 0)
        return 1;
    list_file.close();
    testsupport::test_server server;
    if (!server.start(data.path())) {
        std::fprintf(stderr, "test server: %s\n", qPrintable(server.error_text()));
        return 1;
    }
    QJsonObject cameras;
    for (int i = 1; i <= 3 * side * side; ++i)
        cameras.insert(QString::number(i), QStringLiteral("cell.flv"));
    const QJsonObject control{{"folder", media.path()}, {"cameras", cameras}};
    server.post(QStringLiteral("/_control/media"), QJsonDocument(control).toJson(), "application/json");
    QString failure;
    if (!db::servers::instance()->add(QStringLiteral("main"), server.address(), QStringLiteral("op"),
                                      QStringLiteral("p&ss w+rd%"), failure, {}, {}, 5000)) {
        std::fprintf(stderr, "sign-in: %s\n", qPrintable(failure));
        return 1;
    }

    VGridView grid;
    grid.resize(screen);
    grid.show();
    QApplication::processEvents();
    report_holdings("empty grid");
    const double rss0 = resident_mb();
    tick_watch during;
    tick_watch after;
    during.start();
    const double open_start = thread_cpu_ms();
    const double process_start = process_cpu_s();
    grid.open_view(private_view, server_view(1), QDateTime());
    const double cpu = thread_cpu_ms() - open_start
                       + run_until([&] { return shown_cells(grid) == side * side; }, seconds * 1000, during, after);
    const double process_cpu = process_cpu_s() - process_start;
    const double gui_cpu = thread_cpu_ms() - open_start;
    const int playing = playing_cells(grid);
    const double rss1 = resident_mb();
    std::printf("play 10x10: open GUI CPU %.1f ms, longest GUI CPU stretch during the open %.1f ms (wall %.1f ms), "
                "while playing %.1f ms (wall %.1f ms)\n",
                cpu, during.longest_cpu_ms(), during.longest_ms(), after.longest_cpu_ms(), after.longest_ms());
    std::printf("memory: empty grid %.1f MB, after %d s with %d cells playing %.1f MB (%.2f MB a playing cell)\n", rss0,
                seconds, playing, rss1, playing > 0 ? (rss1 - rss0) / playing : 0.0);
    std::printf("process CPU from the open to the end of the %d s: %.1f s, of which the GUI thread %.1f s\n", seconds,
                process_cpu, gui_cpu / 1000.0);
    // For `perf record -k CLOCK_MONOTONIC`: where to look for what the GUI thread did.
    std::printf("longest stretch while playing ended at %.3f s (CLOCK_MONOTONIC), during the open at %.3f s\n",
                after.longest_cpu_end_s(), during.longest_cpu_end_s());
    report_holdings("playing");
    // BENCH_REBUILDS=N: N rebuilds in place of 5, the resident memory printed after each.
    const int rebuilds = qEnvironmentVariableIsSet("BENCH_REBUILDS") ? qEnvironmentVariableIntValue("BENCH_REBUILDS") : 5;
    double rss5 = rss1;
    for (int i = 0; i < rebuilds; ++i) {
        tick_watch d;
        tick_watch x;
        d.start();
        grid.open_view(private_view, server_view(uint(i % 2 == 0 ? 101 : 1)), QDateTime());
        run_until([&] { return shown_cells(grid) == side * side; }, 10000, d, x);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (qEnvironmentVariableIsSet("BENCH_TRIM_EACH")) {
            QElapsedTimer trim;
            trim.start();
            malloc_trim(0);
            std::printf("  malloc_trim after rebuild %d: %.1f ms\n", i + 1, trim.nsecsElapsed() / 1e6);
        }
        if (i == 4)
            rss5 = resident_mb();
        if (qEnvironmentVariableIsSet("BENCH_REBUILDS"))
            std::printf("  rebuild %d: resident %.1f MB, heap in use %.1f MB\n", i + 1, resident_mb(), heap_in_use_mb());
    }
    const int playing5 = playing_cells(grid);
    std::printf("memory: after 5 rebuilds (10 s each) with %d cells playing %.1f MB (%.1f MB a rebuild)\n", playing5,
                rss5, (rss5 - rss1) / 5.0);
    report_holdings("after 5 rebuilds");
    grid.close_view();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QEventLoop loop;
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    report_holdings("10 s after closing");
    // What the two caches that the cells fill hold: the journal's records (bounded
    // by count) and the last picture of each camera (bounded by age).
    logs::journal::instance()->clear();
    db::cache::preview::instance()->clear();
    report_holdings("with the journal and the preview cache emptied");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testsupport::isolate_user_folders();
    logs::journal::instance()->set_stdout_enabled(qEnvironmentVariableIsSet("BENCH_JOURNAL"));

    if (argc > 1 && QByteArray(argv[1]) == "play")
        return play(argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 60);
    // First, on a fresh heap, so that the memory figures are its own.
    open_and_rebuild();
    if (argc > 1 && QByteArray(argv[1]) == "open")
        return 0;

    const common::view::grid_config::span span(0, 2, 2);
    const common::view plain = camera_view({});
    const common::view merged = camera_view({span});

    // Opening: a 10 × 10 view over the shown one with the same cells and one span more.
    const double open = median([&] {
        return time_of([&] { return shown_grid(merged); },
                       [&](VGridView& grid) { grid.open_view(private_view, plain, QDateTime()); });
    });
    report("open", open, rebuild(camera_view({span}, true), plain));

    // Merging positions 0, 1, 10 and 11 from the cell menu.
    const double merge = median([&] {
        return time_of([&] { return shown_grid(plain); },
                       [&](VGridView& grid) { menu_command(grid, common::menu_item(3, QVariant::fromValue(span))); });
    });
    report("merge", merge, rebuild(camera_view({}, true), merged));

    // Splitting that span again.
    const double split = median([&] {
        return time_of([&] { return shown_grid(merged); },
                       [&](VGridView& grid) { menu_command(grid, common::menu_item(5, QVariant::fromValue(QList<int>{0}))); });
    });
    report("split", split, rebuild(camera_view({span}, true), plain));
    return 0;
}
