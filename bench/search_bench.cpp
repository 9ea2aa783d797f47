// Search benchmark: the top bar's camera search over a large account. Ten test
// servers of 5 000 cameras each (groups of a hundred) signed in, the main window
// built and shown (offscreen, 1280 × 720), then "1999" typed into the search field,
// a key every 60 ms (keys that come while the GUI thread is held wait in the queue,
// as typed keys do). For each key it prints the longest gap between two 10 ms ticks
// of the GUI thread from that key to the next (after the last key: until 2 s after
// it, so that a filter run after the typing counts), with the most CPU time the
// thread spent between two ticks. Two ways take turns, twice each: the reference, a
// new filter expression on the tree's proxy and the whole tree expanded at every
// key (what the window did before), and the window's own search. Beside each run
// the camera rows found and the rows the tree shows. The last line is
// `longest_gap_ratio R`, window ÷ reference. Before the typing: the sign-in (every
// server added, the main window built and shown) in seconds, and the resident memory
// after it.
//
// With BENCH_NAMES=mixed every camera is named with 1 000 characters of mixed
// scripts (testsupport::mixed_script_name: Cyrillic, Hebrew, Arabic, direction
// overrides, zero-width characters, emoji sequences, combining marks), its number
// first; BENCH_NAMES=plain1000 names them with 1 000 characters of plain Cyrillic.
//
// build/bench/velunar_bench_search [SERVERS [CAMERAS] [TEXT]]
#include "mainwindow_fixture.h"
#include "process_memory.h"
#include "tick_watch.h"

#include "db/servers.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/VTopPanel.h"
#include "sidenav/VSideNav.h"
#include "sidenav/sidenav_model.h"
#include "sidenav/sidenav_proxy.h"
#include "support/large_account.h"
#include "support/test_server.h"
#include "support/test_support.h"
#include "widgets/VSearch.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <memory>
#include <vector>

#include <time.h>

namespace {

constexpr int key_interval_ms = 60;
constexpr int after_last_key_ms = 2000;

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double thread_cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct key_figures {
    double gap_ms = 0;
    double cpu_ms = 0;
};

// The camera rows the proxy holds and those of them the tree shows (every
// ancestor expanded).
struct shown_rows {
    int found = 0;
    int shown = 0;
};

void count_rows(const QAbstractItemModel* model, const VSideNav* tree, const QModelIndex& parent, bool visible,
                shown_rows& rows)
{
    const int count = model->rowCount(parent);
    for (int row = 0; row < count; ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (index.data(sidenav_model::tag_role).value<sidenav_model::tag_compound>().type
            == sidenav_model::node_tag::cameras_element) {
            ++rows.found;
            if (visible)
                ++rows.shown;
        }
        count_rows(model, tree, index, visible && tree->isExpanded(index), rows);
    }
}

// Types the text into the field, a key every key_interval_ms; the figures of each key.
std::vector<key_figures> type_text(QLineEdit* input, const QString& text)
{
    std::vector<key_figures> figures(size_t(text.size()));
    tick_watch watch;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    int next = 0;
    // The key's own handling (the field's signal runs inside the key press) and the
    // longest gap between ticks after it, up to the next key.
    const auto close_key = [&](int key) {
        watch.stop();
        key_figures& f = figures[size_t(key)];
        f.gap_ms = std::max(f.gap_ms, watch.longest_ms());
        f.cpu_ms = std::max(f.cpu_ms, watch.longest_cpu_ms());
    };
    std::function<void()> press;
    press = [&] {
        if (next > 0)
            close_key(next - 1);
        if (next == text.size()) {
            loop.quit();
            return;
        }
        QElapsedTimer pressed;
        pressed.start();
        const double cpu_before = thread_cpu_ms();
        QTest::sendKeyEvent(QTest::Click, input, Qt::Key_unknown, QString(text.at(next)), Qt::NoModifier);
        figures[size_t(next)] = {pressed.nsecsElapsed() / 1e6, thread_cpu_ms() - cpu_before};
        watch.start();
        ++next;
        const qint64 due = next < text.size() ? qint64(next) * key_interval_ms
                                              : qint64(next - 1) * key_interval_ms + after_last_key_ms;
        QTimer::singleShot(int(std::max<qint64>(0, due - clock.elapsed())), press);
    };
    QTimer::singleShot(0, press);
    loop.exec();
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    testsupport::isolate_user_folders();
    const int server_count = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const int cameras = argc > 2 ? std::max(1, atoi(argv[2])) : 5000;
    const QString text = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("1999");

    testsupport::temp_dir dir;
    QString error;
    const QByteArray name_kind = qgetenv("BENCH_NAMES");
    std::function<QString(int)> camera_name;
    if (name_kind == "mixed") {
        camera_name = [](int id) { return testsupport::mixed_script_name(id); };
    } else if (name_kind == "plain1000") {
        camera_name = [](int id) {
            QString name = QStringLiteral("Камера %1 ").arg(id);
            while (name.size() < 1000)
                name += QStringLiteral("северный склад ");
            return name.left(1000);
        };
    }
    if (!testsupport::write_large_account(dir, cameras, 60, &error, camera_name)) {
        std::printf("account not written: %s\n", qPrintable(error));
        return 1;
    }
    std::vector<std::unique_ptr<testsupport::test_server>> servers;
    for (int i = 0; i < server_count; ++i) {
        servers.push_back(std::make_unique<testsupport::test_server>());
        if (!servers.back()->start(dir.path())) {
            std::printf("server not started: %s\n", qPrintable(servers.back()->error_text()));
            return 1;
        }
    }
    const double memory_before = resident_mb();
    QElapsedTimer sign_in;
    sign_in.start();
    for (int i = 0; i < server_count; ++i) {
        const QString name = i == 0 ? QString() : QStringLiteral("Сервер %1").arg(i + 1);
        if (!db::servers::instance()->add(name, servers.at(size_t(i))->address(), QStringLiteral("op"),
                                          QStringLiteral("p&ss w+rd%"), error, {}, {}, 120000)) {
            std::printf("sign-in failed: %s\n", qPrintable(error));
            return 1;
        }
    }

    const double servers_s = sign_in.nsecsElapsed() / 1e9;
    auto window = std::make_unique<MainWindow>();
    window->resize(1280, 720);
    window->show();
    QCoreApplication::processEvents();
    const double shown_s = sign_in.nsecsElapsed() / 1e9;
    settle(2000);
    std::printf("sign-in: servers %.1f s, window shown at %.1f s; resident %.0f MB (before %.0f MB, peak %.0f MB)\n",
                servers_s, shown_s, resident_mb(), memory_before, status_kb("VmHWM") / 1024.0);
    auto* search = window->findChild<VSearch*>(QStringLiteral("search"));
    QLineEdit* input = search ? search->findChild<QLineEdit*>(QStringLiteral("input")) : nullptr;
    if (!input) {
        std::printf("no search field\n");
        return 1;
    }
    std::printf("servers %d × cameras %d, text \"%s\", a key every %d ms\n", server_count, cameras, qPrintable(text),
                key_interval_ms);

    sidenav_proxy* proxy = window->proxy();
    VSideNav* tree = window->tree();
    const auto reference = [proxy, tree](const QString& typed) {
        proxy->setFilterRegularExpression(
            QRegularExpression(QRegularExpression::escape(typed), QRegularExpression::CaseInsensitiveOption));
        if (typed.isEmpty())
            tree->collapseAll();
        else
            tree->expandAll();
    };

    double longest[2] = {0, 0};
    const char* names[2] = {"reference", "window"};
    for (int round = 0; round < 2; ++round) {
        for (int way = 0; way < 2; ++way) {
            QMetaObject::Connection own;
            if (way == 0) {
                QObject::disconnect(window->topPanel(), &VTopPanel::search_changed, window.get(), nullptr);
                own = QObject::connect(window->topPanel(), &VTopPanel::search_changed, reference);
            }
            const std::vector<key_figures> figures = type_text(input, text);
            shown_rows rows;
            count_rows(proxy, tree, QModelIndex(), true, rows);
            std::printf("%-9s", names[way]);
            for (int key = 0; key < text.size(); ++key) {
                const key_figures& f = figures[size_t(key)];
                std::printf("  \"%s\" %7.0f ms (CPU %6.0f)", qPrintable(QString(text.at(key))), f.gap_ms, f.cpu_ms);
                longest[way] = std::max(longest[way], f.gap_ms);
            }
            std::printf("   found %d, shown %d\n", rows.found, rows.shown);
            std::fflush(stdout);
            // Cleared through the window's own search: the reference's filter change
            // under the expanded tree could take minutes after a text of many matches.
            if (way == 0) {
                QObject::disconnect(own);
                QObject::connect(window->topPanel(), &VTopPanel::search_changed, window.get(),
                                 &MainWindow::p_top_panel_search_changed);
            }
            tick_watch cleared;
            QElapsedTimer clearing;
            clearing.start();
            input->clear();
            const double clear_ms = clearing.nsecsElapsed() / 1e6;
            cleared.start();
            settle(1500);
            cleared.stop();
            std::printf("%-9s  cleared (by the window) %5.0f ms, longest gap after %5.0f ms\n", "", clear_ms,
                        cleared.longest_ms());
        }
    }
    std::printf("longest gap per key: reference %.0f ms, window %.0f ms\n", longest[0], longest[1]);
    std::printf("longest_gap_ratio %.3f\n", longest[0] > 0 ? longest[1] / longest[0] : 0.0);
    window.reset();
    mainwindowtest::clear_registry();
    return 0;
}
