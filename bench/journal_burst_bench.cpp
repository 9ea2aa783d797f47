// A burst of live events through the test server's event stream into the events
// journal: RATE events a second for SECONDS (60 by default), one event stream, the
// journal (1106 × 598, offscreen) hidden or shown. Runs, in one process: hidden at
// the highest rate (the reference: the queue of unread events), then shown at each
// rate. For each it prints the events pushed, the events the event manager handed
// on, the live rows shown (queued while hidden), the pushed events not shown, the
// stream's losses, and the longest gap between two 10 ms ticks of the GUI thread
// from the burst's start until the last event was handled (or the drain limit of
// 60 s after the burst), beside the most CPU time the GUI thread spent between two
// ticks. Beside them the delay of the last event (from the last push until the
// journal took it), whether the shown journal said it was behind and whether it was
// current again when the last event came, the resident memory before the burst and
// its peak (VmHWM, reset at the burst's start). Events are stamped when pushed. BENCH_DRAIN_S sets the drain limit in seconds.
//
// build/bench/velunar_bench_journal_burst [SECONDS] [RATE...]   (default: 60 1000 10000)
#include "event_burst.h"
#include "process_memory.h"
#include "tick_watch.h"

#include "db/events/manager.h"
#include "events/VEvents.h"
#include "events/events_model.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonObject>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

int drain_limit_ms()
{
    return qEnvironmentVariableIsSet("BENCH_DRAIN_S") ? qEnvironmentVariableIntValue("BENCH_DRAIN_S") * 1000 : 60000;
}

struct figures {
    int pushed = 0;
    int delivered = 0;
    int shown = 0;
    qint64 not_shown = 0;
    int losses = 0;
    double longest_gap_ms = 0;
    double longest_cpu_ms = 0;
    bool drained = false;
    qint64 last_delay_ms = -1;
    bool said_behind = false;
    qint64 current_again_ms = -1; // after the last push; -1: still behind at the end
    double resident_before_mb = 0;
    double peak_mb = 0;
};

figures burst(journaltest::servers& servers, VEvents& journal, bool visible, int rate, int seconds,
              quint64 first_id)
{
    if (visible) {
        journal.show();
        // The first page of the request the show makes, before the burst.
        QElapsedTimer paged;
        paged.start();
        while (journal.events_model()->rowCount() < VEvents::page_size && paged.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    } else {
        journal.hide();
    }
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();

    db::events::manager* events = db::events::manager::instance();
    figures f;
    const QMetaObject::Connection counting = QObject::connect(
        events, &db::events::manager::sse_event, &journal, [&f](QString, db::events::event_ptr) { ++f.delivered; },
        Qt::QueuedConnection);
    const QMetaObject::Connection lost =
        QObject::connect(events, &db::events::manager::sse_connection, &journal, [&f](QString, bool up) {
            if (!up)
                ++f.losses;
        });
    const int total = seconds * std::max(1, rate / 100) * 100;
    const int rows_before = journal.events_model()->rowCount();
    const qint64 unread_before = journal.unread_queue().count();
    bench::burst_pusher push(servers.a.base_url().resolved(QUrl(QStringLiteral("/_control/events/push"))), rate,
                             seconds, first_id, [](quint64 id, qint64 now_s) {
                                 // Stamped when pushed, as a server stamps its events.
                                 Q_UNUSED(now_s)
                                 QJsonObject event =
                                     journaltest::event_object(id, 1, 100, QDateTime::currentSecsSinceEpoch());
                                 event.insert(QStringLiteral("Message2"), QStringLiteral("Тревога по входу"));
                                 return event;
                             });
    tick_watch ticks;
    f.resident_before_mb = resident_mb();
    reset_peak();
    ticks.start();
    push.start();
    QElapsedTimer since_end;
    while (f.delivered < total) {
        // The tick watch's 10 ms timer wakes the wait: no busy loop beside the GUI.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        f.said_behind = f.said_behind || journal.is_behind();
        if (push.isFinished()) {
            if (!since_end.isValid())
                since_end.start();
            else if (since_end.elapsed() > drain_limit_ms())
                break;
        }
    }
    if (f.delivered >= total)
        f.last_delay_ms = since_end.isValid() ? since_end.elapsed() : 0;
    // The live rows of the last pass, then how long the journal still said it was behind.
    QCoreApplication::processEvents();
    if (!journal.is_behind())
        f.current_again_ms = f.last_delay_ms;
    // The rows of the last pass.
    QCoreApplication::processEvents();
    ticks.stop();
    push.wait();
    QObject::disconnect(counting);
    QObject::disconnect(lost);
    f.pushed = push.pushed;
    f.drained = f.delivered >= total;
    f.shown = visible ? journal.events_model()->rowCount() - rows_before
                      : int(journal.unread_queue().count() - unread_before);
    f.not_shown = f.pushed - f.shown;
    f.longest_gap_ms = ticks.longest_ms();
    f.longest_cpu_ms = ticks.longest_cpu_ms();
    f.peak_mb = status_kb("VmHWM") / 1024.0;
    return f;
}

void report(const char* state, int rate, const figures& f)
{
    std::printf("journal %-6s %6d/s  pushed %7d  delivered %7d%s  %s %7d  not shown %7lld  losses %d  "
                "longest gap %9.1f ms (cpu %8.1f ms)  last event after %lld ms  behind %s, current again after %lld ms  resident %.0f MB, peak %.0f MB\n",
                state, rate, f.pushed, f.delivered, f.drained ? "" : " (not drained)",
                std::strcmp(state, "shown") == 0 ? "shown " : "queued", f.shown, static_cast<long long>(f.not_shown),
                f.losses, f.longest_gap_ms, f.longest_cpu_ms, static_cast<long long>(f.last_delay_ms),
                f.said_behind ? "said" : "never said", static_cast<long long>(f.current_again_ms),
                f.resident_before_mb, f.peak_mb);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    return bench::run_burst_bench(argc, argv, [&](journaltest::servers& servers) {
        const int seconds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 60;
        QList<int> rates;
        for (int i = 2; i < argc; ++i)
            rates << std::max(100, QByteArray(argv[i]).toInt());
        if (rates.isEmpty())
            rates = {1000, 10000};

        VEvents journal;
        journal.resize(1106, 598);
        std::printf("%d s a burst, rates", seconds);
        for (int rate : rates)
            std::printf(" %d", rate);
        std::printf(" events a second\n");
        std::fflush(stdout);

        quint64 first_id = 1000000;
        const int top = *std::max_element(rates.begin(), rates.end());
        const figures hidden = burst(servers, journal, false, top, seconds, first_id);
        report("hidden", top, hidden);
        double worst_shown = 0;
        for (int rate : rates) {
            first_id += 10000000;
            const figures shown = burst(servers, journal, true, rate, seconds, first_id);
            report("shown", rate, shown);
            worst_shown = std::max(worst_shown, shown.longest_gap_ms);
        }
        std::printf("shown_longest_gap_ms %.1f\n", worst_shown);
        return 0;
    });
}
