// An operator's console over an hour: the demo account (its data and user file, no
// SIP server) signed in, the main window shown with "Офис" playing four live cameras
// (one live encode, 640 × 360 at 25 fps, relayed to the four of them), the events
// journal open in a floating window and one live event a second pushed into the event
// stream, in turn motion, line crossing, plate and face (the last three with a JPEG
// picture, as the demo's live events), popups on (the demo's notification rules).
// Offscreen unless QT_QPA_PLATFORM is set.
//
// Each minute it prints the resident memory, the heap in use (every arena), threads,
// open files, the rows of the floating journal, the records of the application
// journal, the events pushed and shown, the cells playing and the longest gap between
// two 10 ms ticks of the GUI thread in that minute (with the most CPU time between
// two ticks). At the end the growth of the resident memory in MB an hour (least
// squares over the minutes) after the first 10 minutes and, last,
// `growth_after_35_min_mb_per_hour`, after the first 35 (the goal: under 10).
// BENCH_LOG=1 also writes the log file (in a folder of the bench's own) and prints its
// size each minute with the rate of a day.
//
// velunar_bench_hour [MINUTES]   (60 by default)

#include "demo_console.h"
#include "process_memory.h"
#include "tick_watch.h"

#include "core/logs/journal.h"
#include "events/VEvents.h"
#include "events/VFloatingEvents.h"
#include "events/events_model.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QThread>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtWidgets/QApplication>

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <vector>

namespace {

using node_tag = sidenav_model::node_tag;


double heap_in_use_mb()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

int proc_entries(const char* folder)
{
    return int(QDir(QString::fromLatin1(folder)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

// One event a second on an absolute schedule, from this thread.
class pusher : public QThread
{
public:
    pusher(QUrl control, QList<QByteArray> pictures) : control(std::move(control)), pictures(std::move(pictures)) {}

    std::atomic<int> pushed{0};
    std::atomic<bool> stop{false};

protected:
    void run() override
    {
        QNetworkAccessManager network;
        QElapsedTimer clock;
        clock.start();
        quint64 number = 50000000;
        for (int i = 0; !stop; ++i) {
            const bench::demo_kind& k = bench::demo_kinds().at(i % bench::demo_kinds().size());
            const int camera = k.cameras.at((i / bench::demo_kinds().size()) % k.cameras.size());
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            QJsonObject event{{"ID", double(number++)}, {"CameraID", camera}, {"EventSubjectID", k.subject},
                              {"EventSubjectName", k.name}, {"CTS", double(now)}, {"Time", double(now)}};
            QJsonObject param;
            if (k.subject == 514)
                param.insert(QStringLiteral("PlateNumber"), QStringLiteral("А%1ВС77").arg(i % 1000, 3, 10, QLatin1Char('0')));
            if (k.subject == 533)
                param.insert(QStringLiteral("ClassName"), QStringLiteral("человек"));
            if (k.picture.isValid()) {
                const QByteArray& jpeg = pictures.at((i * 7 + k.subject) % pictures.size());
                param.insert(QStringLiteral("Image"), QString::fromLatin1(jpeg.toBase64()));
            }
            if (!param.isEmpty())
                event.insert(QStringLiteral("Param"), param);
            post(network, "data: " + QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n\n");
            ++pushed;
            const qint64 due = qint64(i + 1) * 1000;
            while (!stop && clock.elapsed() < due)
                QThread::msleep(20);
        }
    }

private:
    void post(QNetworkAccessManager& network, const QByteArray& data)
    {
        QNetworkRequest request(control);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        const QJsonObject body{{QStringLiteral("data_base64"), QString::fromLatin1(data.toBase64())}};
        QNetworkReply* reply = network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->deleteLater();
    }

    QUrl control;
    QList<QByteArray> pictures;
};

// MB an hour: the least-squares slope of the resident memory over the minutes from `from` on.
double growth_per_hour(const std::vector<double>& rss, int from)
{
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int m = from; m < int(rss.size()); ++m) {
        n += 1;
        sx += m;
        sy += rss[m];
        sxx += double(m) * m;
        sxy += m * rss[m];
    }
    const double d = n * sxx - sx * sx;
    return n < 2 || d == 0 ? 0.0 : (n * sxy - sx * sy) / d * 60.0;
}

int run_hour(int minutes)
{
    bench::demo_console console;
    const bool log_file = qEnvironmentVariableIsSet("BENCH_LOG");
    if (!console.start(minutes * 60 + 300, log_file))
        return 1;
    MainWindow& window = *console.window;
    testsupport::test_server& server = console.server;
    const QString& log_folder = console.log_folder;
    auto* floating = dynamic_cast<VFloatingEvents*>(
        window.open_floating_window(sidenav_model::tag_compound(node_tag::journal, 0), true, nullptr));
    if (!floating) {
        std::fprintf(stderr, "the floating journal did not open\n");
        return 1;
    }
    bench::settle(3000);
    std::printf("%d minutes; cells playing %d; event stream open\n", minutes, console.playing_cells());
    std::fflush(stdout);

    pusher push(server.base_url().resolved(QUrl(QStringLiteral("/_control/events/push"))), console.pictures);
    int shown = 0;
    QObject::connect(floating->journal()->events_model(), &QAbstractItemModel::rowsInserted, floating,
                     [&shown](const QModelIndex&, int first, int last) { shown += last - first + 1; });
    push.start();
    std::vector<double> rss;
    tick_watch ticks;
    QElapsedTimer clock;
    clock.start();
    double worst_gap = 0;
    double worst_cpu = 0;
    for (int minute = 0; minute <= minutes; ++minute) {
        if (minute > 0) {
            ticks.start();
            while (clock.elapsed() < qint64(minute) * 60000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            ticks.stop();
            worst_gap = std::max(worst_gap, ticks.longest_ms());
            worst_cpu = std::max(worst_cpu, ticks.longest_cpu_ms());
        }
        rss.push_back(resident_mb());
        std::printf("minute %3d  resident %7.1f MB  heap %6.1f MB  threads %3d  files %3d  journal rows %6d  "
                    "records %5lld  pushed %5d  shown %5d  playing %d  longest gap %7.1f ms (cpu %6.1f ms)",
                    minute, rss.back(), heap_in_use_mb(), proc_entries("/proc/self/task"),
                    proc_entries("/proc/self/fd"), floating->journal()->events_model()->rowCount(),
                    static_cast<long long>(logs::journal::instance()->count()), int(push.pushed), shown, console.playing_cells(),
                    minute > 0 ? ticks.longest_ms() : 0.0, minute > 0 ? ticks.longest_cpu_ms() : 0.0);
        if (log_file) {
            qint64 bytes = 0;
            for (const QFileInfo& info : QDir(log_folder).entryInfoList(QDir::Files))
                bytes += info.size();
            const double seconds = clock.elapsed() / 1000.0;
            std::printf("  log %.2f MB (%.0f MB a day)", bytes / 1048576.0,
                        seconds > 0 ? bytes / 1048576.0 / seconds * 86400 : 0.0);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    push.stop = true;
    push.wait();
    std::printf("longest gap %.1f ms (cpu %.1f ms)\n", worst_gap, worst_cpu);
    std::printf("resident: start %.1f MB, end %.1f MB\n", rss.front(), rss.back());
    std::printf("growth_after_10_min_mb_per_hour %.1f\n", growth_per_hour(rss, 10));
    std::printf("growth_after_35_min_mb_per_hour %.1f\n", growth_per_hour(rss, 35));
    std::fflush(stdout);
    floating->window()->close();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::quiet_console_process();
    const int minutes = argc > 1 ? std::max(1, atoi(argv[1])) : 60;
    return run_hour(minutes);
}
