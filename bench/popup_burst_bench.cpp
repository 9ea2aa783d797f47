// A burst of live events through the test server's event stream into the popup
// strip: RATE events a second (1000 by default) for SECONDS (30), one event
// stream, one popup panel placed on the (offscreen) screen, the user settings'
// display time. The same burst runs twice in one process: first with the
// notification rule's popup off, then with it on. For each it prints the events
// delivered, the longest gap between two 10 ms ticks of the GUI thread from the
// burst's start until the last event was handled (or the drain limit of 60 s after
// the burst), and the growth of the resident memory (its peak over the run less
// its size before). The last lines are the differences, popups on less off.
//
// build/bench/velunar_bench_popup_burst [RATE] [SECONDS]
#include "event_burst.h"
#include "process_memory.h"
#include "tick_watch.h"

#include "db/events/manager.h"
#include "db/server.h"
#include "db/servers.h"
#include "events/VPopupPanel.h"
#include "settings/manager.h"
#include "settings/user_settings.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QThread>
#include <QtGui/QScreen>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtWidgets/QApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <malloc.h>

namespace {

constexpr int drain_limit_ms = 60000;

void set_popup_rule(bool popup)
{
    settings::manager* settings = settings::manager::instance();
    settings::user_settings user = settings->user_settings();
    settings::structures::event_notification rule;
    rule.camera = common::camera::ident(QString(), 1);
    rule.subject = 100;
    rule.enabled = true;
    rule.popup = popup;
    user.events.notifications.filter = {rule};
    settings->set_user_settings(settings->current_account(), user);
    QCoreApplication::processEvents();
}

struct figures {
    int delivered = 0;
    double longest_gap_ms = 0;
    double longest_cpu_ms = 0;
    double growth_mb = 0;
    double end_growth_mb = 0;
    bool drained = false;
};

figures burst(journaltest::servers& servers, VPopupPanel& panel, bool popups, int rate, int seconds,
              quint64 first_id)
{
    set_popup_rule(popups);
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    malloc_trim(0);
    const double before = resident_mb();

    int delivered = 0;
    const QMetaObject::Connection counting =
        QObject::connect(db::events::manager::instance(), &db::events::manager::sse_event, &panel,
                         [&delivered](QString, db::events::event_ptr) { ++delivered; }, Qt::QueuedConnection);
    const int total = seconds * std::max(1, rate / 100) * 100;
    // The resident memory is sampled from the pusher's thread: the GUI thread may be held.
    std::atomic<double> peak_mb{before};
    const auto sample = [&peak_mb] {
        const double now = resident_mb();
        if (now > peak_mb)
            peak_mb = now;
    };
    bench::burst_pusher push(servers.a.base_url().resolved(QUrl(QStringLiteral("/_control/events/push"))), rate,
                             seconds, first_id, {}, sample);
    push.linger = true;
    tick_watch ticks;
    ticks.start();
    push.start();
    QElapsedTimer since_end;
    while (delivered < total) {
        // The tick watch's 10 ms timer wakes the wait: no busy loop beside the GUI.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (push.isFinished() || push.pushed >= total) {
            if (!since_end.isValid())
                since_end.start();
            else if (since_end.elapsed() > drain_limit_ms)
                break;
        }
    }
    ticks.stop();
    push.linger = false;
    push.wait();
    QObject::disconnect(counting);

    figures f;
    f.delivered = delivered;
    f.drained = delivered >= total;
    f.longest_gap_ms = ticks.longest_ms();
    f.longest_cpu_ms = ticks.longest_cpu_ms();
    f.growth_mb = peak_mb - before;
    f.end_growth_mb = resident_mb() - before;
    panel.on_close_btn_clicked();
    return f;
}

void report(const char* name, const figures& f)
{
    std::printf("popups %-3s delivered %6d%s  longest gap %9.1f ms (cpu %8.1f ms)  memory growth %7.1f MB "
                "(at the end %7.1f MB)\n",
                name, f.delivered, f.drained ? "" : " (not drained)", f.longest_gap_ms, f.longest_cpu_ms,
                f.growth_mb, f.end_growth_mb);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    return bench::run_burst_bench(argc, argv, [&](journaltest::servers& servers) {
        const int rate = argc > 1 ? std::max(100, QByteArray(argv[1]).toInt()) : 1000;
        const int seconds = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 30;
        settings::manager* settings = settings::manager::instance();

        VPopupPanel panel;
        panel.set_active(true);
        panel.update_screen(QGuiApplication::primaryScreen()->availableGeometry().center());
        std::printf("%d events a second for %d s, popup display time %d s, screen area %d × %d\n", rate, seconds,
                    settings->user_settings().events.notifications.display_time, panel.area().width(),
                    panel.area().height());
        std::fflush(stdout);

        const figures off = burst(servers, panel, false, rate, seconds, 1000000);
        report("off", off);
        const figures on = burst(servers, panel, true, rate, seconds, 2000000);
        report("on", on);
        std::printf("added_gap_ms %.1f\n", on.longest_gap_ms - off.longest_gap_ms);
        std::printf("added_growth_mb %.1f\n", on.growth_mb - off.growth_mb);
        return 0;
    });
}
