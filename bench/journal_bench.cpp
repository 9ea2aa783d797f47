// Journal benchmark: eight threads add 1 000 000 records (distinct texts, merge flag
// set, as the program's writers pass them) to a journal with standard output and the
// log file off, then with a reader that only queues what it is told (as the journal
// viewer does), then with the log file on. Beside each case, in every round, two
// references: the same threads pushing a plain Qt record (texts, a line list, a UTC
// time) into one std::deque under one std::mutex, bounded like the journal (the
// one-mutex reference), and the same threads building the same records into lists
// of their own (the machine's ceiling). It prints records a second and the ratios
// journal ÷ reference (each round and best of the runs) and journal ÷ ceiling, then
// times the importer on a file of 1 000 000 records it writes, with TZ unset.
// Figures only, no pass or fail.
#include "core/logs/importer.h"
#include "core/logs/journal.h"
#include "core/mixins/logging/reader.h"
#include "support/test_support.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <time.h>

using logs::message_level;

namespace {

constexpr int threads = 8;
constexpr int total_records = 1000000;
constexpr int per_thread = total_records / threads;
// The journal as start-up configures it from the user settings' default.
constexpr qint64 max_records = 5000;
constexpr int runs = 3;

// Starts `work(t)` on every thread at once; the wall time of the slowest, in seconds.
double timed_threads(const std::function<void(int)>& work)
{
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            ++ready;
            while (!go)
                std::this_thread::yield();
            work(t);
        });
    }
    while (ready < threads)
        std::this_thread::yield();
    QElapsedTimer timer;
    timer.start();
    go = true;
    for (std::thread& w : workers)
        w.join();
    return timer.nsecsElapsed() / 1e9;
}

QString source_of(int t)
{
    return QStringLiteral("decoder%1").arg(t);
}

// What a writer passes: a fresh text for each record.
QString text_of(int i)
{
    return QStringLiteral("frame %1 decoded in %2 us").arg(i).arg(i % 977);
}

void add_records(logs::journal& journal, int t)
{
    const QString source = source_of(t);
    const QString function = QStringLiteral("decode");
    for (int i = 0; i < per_thread; ++i)
        journal.add(message_level::debug, logs::category::player, source, function, text_of(i), logs::flag::merge);
}

// The ceiling: the same records, built the same way, each thread into its own list.
void build_records(int t)
{
    const QString source = source_of(t);
    const QString function = QStringLiteral("decode");
    std::vector<logs::record> own;
    own.reserve(static_cast<std::size_t>(max_records));
    for (int i = 0; i < per_thread; ++i) {
        logs::record r;
        r.flags = logs::flag::merge;
        r.function = function;
        r.level = message_level::debug;
        r.category = logs::category::player;
        r.source = source;
        r.lines = QStringList{text_of(i)};
        r.calculate_memory();
        if (own.size() == static_cast<std::size_t>(max_records))
            own.clear();
        own.push_back(std::move(r));
    }
}

// The one-mutex reference: what a plain locked list of records does on this machine.
struct plain_record {
    QString source;
    QString function;
    QStringList lines;
    QDateTime time;
    int level = 0;
    int category = 0;
    int flags = 0;
};

struct plain_list {
    std::mutex mutex;
    std::deque<plain_record> records;
};

void push_records(plain_list& list, int t)
{
    const QString source = source_of(t);
    const QString function = QStringLiteral("decode");
    for (int i = 0; i < per_thread; ++i) {
        plain_record r;
        r.source = source;
        r.function = function;
        r.lines = QStringList{text_of(i)};
        r.time = QDateTime::currentDateTimeUtc();
        r.level = static_cast<int>(message_level::debug);
        r.category = logs::category::player;
        r.flags = logs::flag::merge;
        std::lock_guard<std::mutex> guard(list.mutex);
        list.records.push_back(std::move(r));
        if (list.records.size() > static_cast<std::size_t>(max_records))
            list.records.pop_front();
    }
}

double reference_run()
{
    plain_list list;
    return timed_threads([&list](int t) { push_records(list, t); });
}

// Like the journal viewer: the callbacks only queue the record under a lock of its
// own, keeping the copy the journal hands over (take_added) as the viewer does; a
// timer thread takes the queue every 100 ms. Two buffers change places, so once
// they have grown a queued record costs no allocation of its own.
class queueing_reader : public mixins::logging::reader
{
public:
    queueing_reader()
        : reader(logs::category::view, QStringLiteral("bench"))
        , drainer([this] { drain(); })
    {
    }
    ~queueing_reader() override
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            stopping = true;
        }
        wake.notify_all();
        drainer.join();
    }
    void record_added(const logs::record& r) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        pending.push_back(r);
    }
    void take_added(logs::record&& r) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        pending.push_back(std::move(r));
    }
    void record_updated(const logs::record& r) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        pending.push_back(r);
    }

private:
    void drain()
    {
        std::unique_lock<std::mutex> guard(mutex);
        while (!stopping) {
            wake.wait_for(guard, std::chrono::milliseconds(100));
            taken.swap(pending);
            guard.unlock();
            taken.clear();
            guard.lock();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::vector<logs::record> pending;
    std::vector<logs::record> taken; // the drainer's own
    std::thread drainer;
};

enum class journal_case { quiet, reader, log_file };

// `reader`: registered for the run when not null.
double journal_run(journal_case which, const QString& folder, queueing_reader* reader)
{
    logs::journal journal;
    journal.set_output([](const QString&) {});
    journal.set_stdout_enabled(false);
    journal.set_max_count(max_records);
    if (reader)
        journal.register_client(reader);
    if (which == journal_case::log_file) {
        logs::log_file_options settings;
        settings.directory = folder;
        settings.enable = true;
        journal.apply_settings(settings);
    }
    const double seconds = timed_threads([&journal](int t) { add_records(journal, t); });
    if (reader)
        journal.unregister_client(reader);
    if (journal.count() != max_records)
        std::printf("  (the journal holds %lld records, not %lld)\n", journal.count(), max_records);
    return seconds;
}

void report_case(const char* name, journal_case which, const QString& folder)
{
    double best_journal = 1e300;
    double best_ceiling = 1e300;
    double best_reference = 1e300;
    // One reader for every run, as the viewer stays registered while the program
    // runs: its queue's buffers have grown to their size by the later runs.
    std::unique_ptr<queueing_reader> reader;
    if (which == journal_case::reader)
        reader = std::make_unique<queueing_reader>();
    // Interleaved, so that both see the same load of a shared machine.
    for (int i = 0; i < runs; ++i) {
        const double journal_seconds = journal_run(which, folder, reader.get());
        const double reference_seconds = reference_run();
        std::printf("  round %d: journal %10.0f rec/s   one-mutex %10.0f rec/s   ratio %.3f\n", i + 1,
                    total_records / journal_seconds, total_records / reference_seconds,
                    reference_seconds / journal_seconds);
        best_journal = std::min(best_journal, journal_seconds);
        best_reference = std::min(best_reference, reference_seconds);
        best_ceiling = std::min(best_ceiling, timed_threads(build_records));
        if (which == journal_case::log_file) {
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
        }
    }
    const double journal_rate = total_records / best_journal;
    const double reference_rate = total_records / best_reference;
    const double ceiling_rate = total_records / best_ceiling;
    std::printf("%-34s journal %10.0f rec/s   one-mutex %10.0f rec/s (ratio %.3f)   ceiling %10.0f rec/s "
                "(ratio %.3f)\n",
                name, journal_rate, reference_rate, journal_rate / reference_rate, ceiling_rate,
                journal_rate / ceiling_rate);
    std::fflush(stdout);
}

void report_importer(const QString& folder)
{
    const QString path = folder + QStringLiteral("/import.log");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            std::printf("importer: cannot write %s\n", qPrintable(path));
            return;
        }
        // A day of a busy log: a record every 86 ms, some of them of three lines.
        logs::record r;
        r.level = message_level::info;
        r.category = logs::category::player;
        r.source = QStringLiteral("decoder");
        const QDateTime start(QDate(2024, 3, 5), QTime(0, 0));
        QByteArray block;
        for (int i = 0; i < total_records; ++i) {
            r.first_time = r.last_time = start.addMSecs(qint64(i) * 86);
            r.lines = i % 10 == 9 ? QStringList{text_of(i), QStringLiteral("second"), QStringLiteral("third")}
                                  : QStringList{text_of(i)};
            block += logs::record_to_log_text(r, true).toUtf8();
            if (block.size() > (1 << 20)) {
                file.write(block);
                block.clear();
            }
        }
        file.write(block);
    }

    double best = 1e300;
    int delivered = 0;
    for (int i = 0; i < runs; ++i) {
        logs::importer importer;
        QElapsedTimer timer;
        timer.start();
        importer.import_file(path);
        importer.wait();
        best = std::min(best, timer.nsecsElapsed() / 1e9);
        delivered = 0;
        for (QList<logs::record> chunk = importer.take_records(); !chunk.isEmpty(); chunk = importer.take_records())
            delivered += chunk.size();
    }
    std::printf("%-34s %d records in %.2f s, %.0f rec/s\n", "importer (TZ unset)", delivered, best,
                delivered / best);
}

} // namespace

int main(int argc, char** argv)
{
    // The usual desktop: no TZ, the zone comes from the system's zone file.
    unsetenv("TZ");
    tzset();
    QCoreApplication app(argc, argv);
    testsupport::temp_dir dir;
    const QString folder = dir.file(QStringLiteral("logs"));
    QDir().mkpath(folder);
    std::printf("%d threads, %d records, max_records %lld, best of %d; on a shared machine the figures are noisy,\n"
                "compare each case with the references beside it\n",
                threads, total_records, max_records, runs);
    // Cases may be named on the command line: off, reader, file, importer (or profile, profile-reference).
    const QStringList asked = app.arguments().mid(1);
    const auto wanted = [&asked](const char* name) { return asked.isEmpty() || asked.contains(QLatin1String(name)); };
    // For a profiler, one side alone: "profile" the journal with outputs off,
    // "profile-reference" the one-mutex reference.
    if (asked.contains(QLatin1String("profile")) || asked.contains(QLatin1String("profile-reference"))) {
        const bool journal_side = asked.contains(QLatin1String("profile"));
        for (int i = 0; i < runs; ++i)
            std::printf("%.0f rec/s\n", total_records / (journal_side ? journal_run(journal_case::quiet, folder, nullptr)
                                                                     : reference_run()));
        return 0;
    }
    if (wanted("off"))
        report_case("stdout and log file off", journal_case::quiet, folder);
    if (wanted("reader"))
        report_case("off, with a queueing reader", journal_case::reader, folder);
    if (wanted("file"))
        report_case("log file on (each record flushed)", journal_case::log_file, folder);
    if (wanted("importer"))
        report_importer(dir.path());
    return 0;
}
