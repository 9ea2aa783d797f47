// The grid's layout changes at 10 × 10 (100 empty camera cells, shown at
// 1600 × 900, offscreen): opening a view whose grid differs from the shown one,
// merging four cells and splitting them again. Each case beside its reference, a
// full rebuild: the same change from a shown grid whose cells all hold other
// cameras (of no known server, so none plays), so that no cell stays, every old
// one is deleted and every new one made. It prints the median of five runs of
// each and the ratio, change ÷ rebuild.
//
// build/bench/velunar_bench_grid
#include "core/logs/journal.h"
#include "grid/VGridView.h"
#include "grid/menu_item.h"
#include "support/test_support.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QAction>
#include <QtWidgets/QApplication>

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
common::view camera_view(const QList<common::view::grid_config::span>& spans, bool other_cameras = false)
{
    common::view v;
    v.view_type = 1;
    v.grid = common::view::grid_config(side, side);
    v.grid.spans = spans;
    for (int i = 0; i < side * side; ++i)
        v.cells.append(common::view::cell(common::camera::ident(other_cameras ? QStringLiteral("{bench}") : QString(),
                                                                 other_cameras ? uint(i + 1) : 0u,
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

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testsupport::isolate_user_folders();
    logs::journal::instance()->set_stdout_enabled(false);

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
