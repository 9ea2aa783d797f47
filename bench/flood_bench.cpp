// An event flood into the operator's shown journal: the demo console (bench/
// demo_console.h) with "События" → "Журнал" open in the main window, then RATE motion
// events a second (subject 126, cameras 1–4 in turn, stamped when pushed) for SECONDS
// through the account's event stream. It prints the rate the push reached, the events
// the event manager handed on, the journal's rows, whether it said it was behind, the
// delay of the last event (from the last push until the journal's newest row is that
// event; BENCH_DRAIN_S, 300 by default, bounds the wait), the longest gap between two
// 10 ms ticks of the GUI thread (with its CPU time), and the resident memory before,
// at its peak and 30 s after the last event.
//
// With BENCH_ALARM set, an alarm screen of the account (every event, sound on, as
// "Экраны" → "+" makes it) takes the events beside the journal: "shown" shows it in
// the main window in the journal's place, "hidden" sets it up and shows the main
// grid. The delay of the last event is then until the screen has taken it.
//
// velunar_bench_flood [SECONDS [RATE]]   (20 and 50000 by default)

#include "demo_console.h"
#include "event_burst.h"
#include "process_memory.h"
#include "tick_watch.h"

#include "core/utils/sound_player.h"
#include "db/events/manager.h"
#include "events/VAlarmMonitor.h"
#include "events/VEvents.h"
#include "events/events_model.h"
#include "mainwindow/MainWindow.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cstdio>

namespace {

using node_tag = sidenav_model::node_tag;

quint64 newest_id(VEvents* journal)
{
    quint64 newest = 0;
    for (quint64 id : journal->events_model()->last_ids())
        newest = std::max(newest, id);
    return newest;
}


constexpr int alarm_screen_id = 7001;

common::alarm_monitor new_alarm_screen()
{
    common::alarm_monitor screen;
    screen.id = alarm_screen_id;
    screen.name = QStringLiteral("Новый тревожный экран");
    return screen;
}

int run_flood(int seconds, int rate)
{
    const int drain_s = qEnvironmentVariableIsSet("BENCH_DRAIN_S") ? qEnvironmentVariableIntValue("BENCH_DRAIN_S") : 300;
    const QByteArray alarm = qgetenv("BENCH_ALARM");
    bench::demo_console console;
    if (!alarm.isEmpty())
        console.before_window = [](settings::user_settings& user) { user.alarm_monitors.append(new_alarm_screen()); };
    if (!console.start(seconds + drain_s + 300, false))
        return 1;
    MainWindow& window = *console.window;
    window.activate_tag(sidenav_model::tag_compound(node_tag::journal, 0));
    VEvents* journal = window.journal();
    QElapsedTimer waited;
    waited.start();
    while (journal->events_model()->rowCount() == 0 && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const char* target = "the shown journal";
    if (alarm == "shown") {
        window.activate_tag(sidenav_model::tag_compound(node_tag::alarm_monitor, alarm_screen_id));
        target = "a shown alarm screen";
    } else if (!alarm.isEmpty()) {
        window.alarmMonitor()->set_alarm_monitor(new_alarm_screen());
        window.activate_tag(sidenav_model::tag_compound(node_tag::journal, 0));
        target = "a hidden alarm screen (the journal shown)";
    }
    bench::settle(3000);
    std::printf("%d s at %d events a second into %s; cells playing %d; journal rows %d; alarm screen %s\n", seconds,
                rate, target, console.playing_cells(), journal->events_model()->rowCount(),
                window.alarmMonitor()->isVisible() ? "visible" : "not visible");
    std::fflush(stdout);

    int delivered = 0;
    QObject::connect(db::events::manager::instance(), &db::events::manager::sse_event, journal,
                     [&delivered](QString, db::events::event_ptr) { ++delivered; });
    const quint64 first_id = 60000000;
    bench::burst_pusher push(console.server.base_url().resolved(QUrl(QStringLiteral("/_control/events/push"))), rate,
                             seconds, first_id, [](quint64 id, qint64) {
                                 const bench::demo_kind& motion = bench::demo_kinds().front();
                                 const qint64 now = QDateTime::currentSecsSinceEpoch();
                                 return QJsonObject{{"ID", double(id)},
                                                    {"CameraID", motion.cameras.at(int(id % motion.cameras.size()))},
                                                    {"EventSubjectID", motion.subject},
                                                    {"EventSubjectName", motion.name},
                                                    {"CTS", double(now)},
                                                    {"Time", double(now)}};
                             });
    const quint64 last_id = first_id + quint64(bench::burst_pusher::total_of(seconds, rate)) - 1;
    // The alarm screen takes each event in a later pass of the event loop: a pass
    // asked for after it has taken the last (connected after the screen).
    bool screen_took_last = false;
    if (!alarm.isEmpty()) {
        QObject::connect(db::events::manager::instance(), &db::events::manager::sse_event, journal,
                         [&screen_took_last, last_id, journal](QString, db::events::event_ptr event) {
                             if (event && event->id == last_id)
                                 QMetaObject::invokeMethod(
                                     journal, [&screen_took_last] { screen_took_last = true; }, Qt::QueuedConnection);
                         });
    }
    const auto taken = [&] { return alarm.isEmpty() ? newest_id(journal) >= last_id : screen_took_last; };
    const double resident_before = resident_mb();
    reset_peak();
    tick_watch ticks;
    ticks.start();
    push.start();
    bool said_behind = false;
    int most_rows = 0;
    QElapsedTimer since_end;
    while (!taken()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        said_behind = said_behind || journal->is_behind();
        most_rows = std::max(most_rows, journal->events_model()->rowCount());
        if (push.isFinished()) {
            if (!since_end.isValid())
                since_end.start();
            else if (since_end.elapsed() > drain_s * 1000)
                break;
        }
    }
    const bool current = taken();
    const qint64 last_delay_ms = since_end.isValid() ? since_end.elapsed() : 0;
    ticks.stop();
    push.wait();
    const double peak = status_kb("VmHWM") / 1024.0;
    bench::settle(30000);
    if (!alarm.isEmpty())
        std::printf("alarm screen: queued %lld; sounds started %s, not started %lld\n",
                    static_cast<long long>(window.alarmMonitor()->queued_count()),
                    utils::sound_player::instance() ? "by the player" : "none",
                    static_cast<long long>(utils::sound_player::instance() ? utils::sound_player::instance()->not_started() : 0));
    std::printf("pushed %d  delivered %d  journal rows %d (most %d)  behind %s, %s\n", int(push.pushed), delivered,
                journal->events_model()->rowCount(), most_rows, said_behind ? "said" : "never said",
                journal->is_behind() ? "still said 30 s after" : "not said 30 s after");
    std::printf("last event shown %s %lld ms after the last push\n", current ? "" : "(not within the drain limit)",
                static_cast<long long>(last_delay_ms));
    std::printf("longest gap %.1f ms (cpu %.1f ms)\n", ticks.longest_ms(), ticks.longest_cpu_ms());
    std::printf("resident: before %.0f MB, peak %.0f MB, 30 s after %.0f MB\n", resident_before, peak, resident_mb());
    std::fflush(stdout);
    return current ? 0 : 3;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::quiet_console_process();
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    const int rate = argc > 2 ? std::max(1, atoi(argv[2])) : 50000;
    return run_flood(seconds, rate);
}
