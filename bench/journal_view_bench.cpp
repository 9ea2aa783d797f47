// The journal viewer under load: 8 threads add records to the journal as fast as it
// takes them while the viewer is live and shown. It prints the records added and
// drawn a second and the longest gap between two 10 ms ticks of the GUI thread;
// beside that, a bare QPlainTextEdit with the same block limit takes as many lines
// of the same text in portions of the viewer's mean flush.
//
// build/bench/velunar_bench_journal_view [SECONDS]   (default 10; offscreen)
#include "core/logs/journal.h"
#include "debug/VJournalTextWidget.h"
#include "debug/VJournalWindow.h"
#include "debug/record_text.h"
#include "settings/user_settings.h"
#include "tick_watch.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPlainTextEdit>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int threads = 8;

QString message(int thread, qint64 i)
{
    return QStringLiteral("Thread %1 added record %2 to the journal").arg(thread).arg(i);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10;

    logs::journal* journal = logs::journal::instance();
    journal->set_stdout_enabled(false);
    journal->set_max_count(settings::user_settings::logging_().max_records);

    debug::VJournalWindow window(false);
    window.show();
    tick_watch ticks;

    std::atomic<bool> stop{false};
    std::atomic<qint64> added{0};
    std::vector<std::thread> writers;
    debug::VJournalWindow::flush_figures at_stop;
    double run_seconds = 0;
    QElapsedTimer run;

    QTimer::singleShot(0, [&] {
        ticks.start();
        run.start();
        for (int t = 0; t < threads; ++t) {
            writers.emplace_back([&, t] {
                qint64 i = 0;
                while (!stop.load(std::memory_order_relaxed)) {
                    journal->info(logs::category::player, QStringLiteral("bench"), QStringLiteral("add"),
                                  message(t, i), logs::flag::merge);
                    ++i;
                }
                added += i;
            });
        }
    });
    QTimer::singleShot(seconds * 1000, [&] {
        stop = true;
        for (std::thread& w : writers)
            w.join();
        run_seconds = run.nsecsElapsed() / 1e9;
        at_stop = window.figures();
        app.quit();
    });
    app.exec();
    const double live_gap = ticks.longest_ms();
    const double live_cpu = ticks.longest_cpu_ms();

    // What was still waiting is drawn at the viewer's pace.
    QElapsedTimer drain;
    drain.start();
    ticks.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (window.pending_count() == 0 || drain.elapsed() > 60000)
            app.quit();
    });
    poll.start(20);
    app.exec();
    poll.stop();
    const double drain_gap = ticks.longest_ms();
    const double drain_cpu = ticks.longest_cpu_ms();
    const double drain_cpu_end = ticks.longest_cpu_end_s();

    std::printf("journal viewer, %d threads, %.1f s\n", threads, run_seconds);
    std::printf("  added        %12.0f records/s  (%lld)\n", added / run_seconds, static_cast<long long>(added));
    std::printf("  drawn        %12.0f records/s  (%lld in %lld flushes, %lld left out)\n", at_stop.drawn / run_seconds,
                static_cast<long long>(at_stop.drawn), static_cast<long long>(at_stop.flushes),
                static_cast<long long>(at_stop.skipped));
    std::printf("  longest GUI gap while adding %8.1f ms  (most GUI thread CPU between two ticks %.1f ms)\n",
                live_gap, live_cpu);
    std::printf("  drained the rest in %.1f s, longest GUI gap %.1f ms  (most GUI thread CPU between two ticks %.1f ms,"
                " ending at monotonic %.3f s)\n",
                drain.elapsed() / 1000.0, drain_gap, drain_cpu, drain_cpu_end);

    // The reference: the same lines, plain, in portions of the viewer's mean flush.
    const qint64 total = std::max<qint64>(at_stop.drawn, 1);
    const qint64 portion = std::max<qint64>(total / std::max<qint64>(at_stop.flushes, 1), 1);
    QPlainTextEdit bare;
    bare.setMaximumBlockCount(debug::VJournalTextWidget::max_blocks);
    bare.resize(window.size());
    bare.show();
    logs::record r;
    r.level = logs::message_level::info;
    r.category = logs::category::player;
    r.source = QStringLiteral("bench");
    double longest_portion = 0;
    QElapsedTimer reference;
    reference.start();
    QTextCursor cursor(bare.document());
    for (qint64 done = 0; done < total;) {
        const qint64 n = std::min(portion, total - done);
        QElapsedTimer one;
        one.start();
        cursor.movePosition(QTextCursor::End);
        cursor.beginEditBlock();
        for (qint64 i = 0; i < n; ++i) {
            r.lines = QStringList{message(static_cast<int>((done + i) % threads), done + i)};
            cursor.insertText(logs::record_to_text(r));
            cursor.insertBlock();
        }
        cursor.endEditBlock();
        longest_portion = std::max(longest_portion, one.nsecsElapsed() / 1e6);
        done += n;
        QCoreApplication::processEvents();
    }
    const double reference_seconds = reference.nsecsElapsed() / 1e9;
    std::printf("bare QPlainTextEdit, %lld lines in portions of %lld\n", static_cast<long long>(total),
                static_cast<long long>(portion));
    std::printf("  taken        %12.0f lines/s\n", total / reference_seconds);
    std::printf("  longest portion %8.1f ms\n", longest_portion);
    std::printf("drawn_ratio %.2f\n", (at_stop.drawn / run_seconds) / (total / reference_seconds));
    return 0;
}
