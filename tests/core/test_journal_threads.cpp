#include "core/logs/journal.h"
#include "core/mixins/logging/reader.h"
#include "support/test_support.h"

#include <QtCore/QDir>
#include <QtTest/QtTest>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

using logs::message_level;

namespace {

// Records per writer at full speed. The thread-sanitizer build runs many times
// slower: fewer records there, the same checks.
#if defined(__SANITIZE_THREAD__)
constexpr int full_speed_records = 20000;
#else
constexpr int full_speed_records = 100000;
#endif

class counting_reader : public mixins::logging::reader
{
public:
    counting_reader()
        : reader(logs::category::view, QStringLiteral("counter"))
    {
    }
    void record_added(const logs::record&) override { ++added; }
    void record_updated(const logs::record&) override { ++updated; }
    std::atomic<long long> added{0};
    std::atomic<long long> updated{0};
};

// Checks that it is told of every record once, in ascending id order. Its callbacks
// run with the journal's lock held, one at a time.
class order_checking_reader : public mixins::logging::reader
{
public:
    order_checking_reader()
        : reader(logs::category::view, QStringLiteral("order"))
    {
    }
    void record_added(const logs::record& r) override
    {
        if (last_id != 0 && r.id != last_id + 1)
            ++out_of_order;
        last_id = r.id;
        ++added;
    }
    void record_updated(const logs::record&) override { ++updated; }
    qint64 last_id = 0;
    qint64 added = 0;
    qint64 updated = 0;
    qint64 out_of_order = 0;
};

// Runs `work(t)` on `threads` threads at once and waits for them.
template <typename Work>
void run_threads(int threads, Work work)
{
    std::atomic<int> ready{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&ready, &work, threads, t] {
            // Started together, so that they contend from the first record.
            ++ready;
            while (ready < threads)
                std::this_thread::yield();
            work(t);
        });
    }
    for (std::thread& w : workers)
        w.join();
}

// A reader whose callback changes the journal's reader list: it unregisters
// itself or another reader, or registers another one.
class list_changing_reader : public mixins::logging::reader
{
public:
    list_changing_reader(logs::journal& j, const QString& name)
        : reader(logs::category::view, name)
        , journal(j)
    {
    }
    void record_added(const logs::record& r) override
    {
        added << r.lines.join(QLatin1Char('\n'));
        act();
    }
    void record_updated(const logs::record& r) override
    {
        updated << r.lines.join(QLatin1Char('\n'));
        act();
    }
    void cleared() override
    {
        ++clears;
        act();
    }

    logs::journal& journal;
    // What to do on the next call, once: remove these, register that one.
    QList<mixins::logging::reader*> remove;
    mixins::logging::reader* add = nullptr;
    QStringList added;
    QStringList updated;
    int clears = 0;

private:
    void act()
    {
        const QList<mixins::logging::reader*> removing = std::exchange(remove, {});
        for (mixins::logging::reader* other : removing)
            journal.unregister_client(other);
        if (mixins::logging::reader* adding = std::exchange(add, nullptr))
            journal.register_client(adding);
    }
};

} // namespace

class journal_threads_test : public QObject
{
    Q_OBJECT

private slots:
    void many_writers_lose_nothing()
    {
        constexpr int threads = 8;
        constexpr int per_thread = 10000;
        logs::journal journal;
        journal.set_stdout_enabled(false);
        counting_reader reader;
        QVERIFY(journal.register_client(&reader));
        const qint64 first = journal.last_records(1).first().id + 1;
        reader.added = 0;

        std::atomic<bool> done{false};
        // Readers of the journal run alongside the writers.
        std::thread observer([&] {
            while (!done) {
                journal.memory();
                journal.last_records(50);
                journal.counters();
                journal.update_record(first, QStringLiteral("updated"));
            }
        });
        std::vector<std::thread> writers;
        for (int t = 0; t < threads; ++t) {
            writers.emplace_back([&journal, t] {
                mixins::logging::writer w(logs::category::player, QStringLiteral("t%1").arg(t));
                for (int i = 0; i < per_thread; ++i)
                    journal.add(message_level::debug, logs::category::player, QStringLiteral("t%1").arg(t), QString(),
                                QString::number(i), logs::flag::merge);
            });
        }
        for (std::thread& w : writers)
            w.join();
        done = true;
        observer.join();

        const qint64 total = qint64(threads) * per_thread;
        const QList<logs::record> all = journal.records(first, first + total, message_level::trace);
        QCOMPARE(qint64(all.size()), total);
        QCOMPARE(reader.added.load(), total);
        QVector<int> next(threads, 0);
        for (int i = 0; i < all.size(); ++i) {
            const logs::record& r = all.at(i);
            QCOMPARE(r.id, first + i);
            const int t = r.source.mid(1).toInt();
            if (r.id == first) { // its text was replaced by the observer
                ++next[t];
                continue;
            }
            // Each writer's records arrive in its own order.
            QCOMPARE(r.lines.first().toInt(), next[t]);
            ++next[t];
        }
        qint64 sum = 0;
        for (const logs::record& r : journal.last_records(total + 10))
            sum += r.memory;
        QCOMPARE(journal.memory(), sum);
        QVERIFY(journal.unregister_client(&reader));
    }

    // Eight threads at full speed with a reader and no bound: every record is held,
    // each thread's in its own order, and the reader saw every id once, ascending.
    void eight_writers_keep_every_record_in_order()
    {
        constexpr int threads = 8;
        constexpr int per_thread = full_speed_records;
        logs::journal journal;
        journal.set_stdout_enabled(false);
        journal.set_max_count(-1);
        order_checking_reader reader;
        QVERIFY(journal.register_client(&reader));
        const qint64 first = journal.last_records(1).first().id + 1;
        reader.added = 0;

        run_threads(threads, [&journal](int t) {
            const QString source = QStringLiteral("t%1").arg(t);
            for (int i = 0; i < per_thread; ++i)
                journal.add(message_level::debug, logs::category::player, source, QStringLiteral("decode"),
                            QStringLiteral("frame %1").arg(i), logs::flag::merge);
        });

        const qint64 total = qint64(threads) * per_thread;
        QCOMPARE(reader.added, total);
        QCOMPARE(reader.out_of_order, 0);
        QCOMPARE(reader.last_id, first + total - 1);
        const QList<logs::record> all = journal.records(first, -1, message_level::trace);
        QCOMPARE(qint64(all.size()), total);
        QVector<int> next(threads, 0);
        bool in_order = true;
        for (int i = 0; i < all.size() && in_order; ++i) {
            const logs::record& r = all.at(i);
            const int t = r.source.mid(1).toInt();
            in_order = r.id == first + i && r.lines.first() == QStringLiteral("frame %1").arg(next[t]);
            ++next[t];
        }
        QVERIFY(in_order);
        QCOMPARE(next, QVector<int>(threads, per_thread));
        QVERIFY(journal.unregister_client(&reader));
    }

    // Eight threads at full speed against the bound, without a reader (each store
    // replaces the oldest record and the adding thread gets its emptied line list
    // back for its next message), while another thread reads: the newest records
    // stay, in id order, each with its own thread's text in that thread's order,
    // and the memory counter is their sum.
    void eight_writers_at_the_bound_keep_the_newest()
    {
        constexpr int threads = 8;
        constexpr int per_thread = full_speed_records;
        constexpr int bound = 300;
        logs::journal journal;
        journal.set_stdout_enabled(false);
        journal.set_max_count(bound);

        std::atomic<bool> done{false};
        std::atomic<bool> mixed{false};
        std::thread observer([&] {
            while (!done) {
                for (const logs::record& r : journal.last_records(20)) {
                    if (r.lines.size() != 1 || !r.lines.first().startsWith(r.source + QLatin1Char(' ')))
                        mixed = true;
                }
            }
        });
        run_threads(threads, [&journal](int t) {
            const QString source = QStringLiteral("t%1").arg(t);
            for (int i = 0; i < per_thread; ++i)
                journal.add(message_level::debug, logs::category::player, source, QStringLiteral("decode"),
                            QStringLiteral("t%1 frame %2").arg(t).arg(i), logs::flag::merge);
        });
        done = true;
        observer.join();
        QVERIFY(!mixed);

        const QList<logs::record> held = journal.last_records(bound + 10);
        QCOMPARE(held.size(), bound);
        QCOMPARE(journal.count(), qint64(bound));
        QVector<int> last(threads, -1);
        qint64 sum = 0;
        for (int i = 0; i < held.size(); ++i) {
            const logs::record& r = held.at(i);
            QCOMPARE(r.id, held.first().id + i);
            QCOMPARE(r.lines.size(), 1);
            const int t = r.source.mid(1).toInt();
            const QStringList parts = r.lines.first().split(QLatin1Char(' '));
            QCOMPARE(parts.size(), 3);
            QCOMPARE(parts.first(), r.source);
            const int frame = parts.last().toInt();
            QVERIFY2(frame > last[t], qPrintable(r.lines.first()));
            last[t] = frame;
            sum += r.memory;
        }
        QCOMPARE(held.last().id, journal.last_records(1).first().id);
        QCOMPARE(journal.memory(), sum);
    }

    // The same merged message from eight threads at once folds into one record.
    void repeats_from_eight_threads_fold_into_one_record()
    {
        constexpr int threads = 8;
        constexpr int per_thread = 10000;
        logs::journal journal;
        journal.set_stdout_enabled(false);
        counting_reader reader;
        QVERIFY(journal.register_client(&reader));
        const qint64 before = journal.count();
        reader.added = 0;
        std::atomic<qint64> stored{0};

        run_threads(threads, [&journal, &stored](int) {
            for (int i = 0; i < per_thread; ++i) {
                if (journal.add(message_level::warning, logs::category::player, QStringLiteral("decoder"),
                                QStringLiteral("decode"), QStringLiteral("late frame"), logs::flag::merge)
                    > 0)
                    ++stored;
            }
        });

        QCOMPARE(stored.load(), 1);
        QCOMPARE(journal.count(), before + 1);
        const logs::record r = journal.last_records(1).first();
        QCOMPARE(r.lines, QStringList{QStringLiteral("late frame")});
        QCOMPARE(r.repeats, qint64(threads) * per_thread - 1);
        QCOMPARE(reader.added.load(), 1);
        QCOMPARE(reader.updated.load(), qint64(threads) * per_thread - 1);
        QCOMPARE(journal.memory(), journal.get_record(1).memory + r.memory);
        QVERIFY(journal.unregister_client(&reader));
    }

    // Readers that unregister themselves or each other, or register another reader,
    // from inside their callbacks: the journal's loop over its readers survives it,
    // a reader removed meanwhile is not called any more, one added meanwhile gets
    // the records that follow.
    void readers_changing_the_reader_list_from_their_callbacks()
    {
        logs::journal journal;
        journal.set_stdout_enabled(false);
        list_changing_reader a(journal, QStringLiteral("a"));
        list_changing_reader b(journal, QStringLiteral("b"));
        list_changing_reader late(journal, QStringLiteral("late"));
        QVERIFY(journal.register_client(&a));
        QVERIFY(journal.register_client(&b));
        const auto info = [&journal](const QString& text, int flags) {
            return journal.add(message_level::info, logs::category::core, QString(), QStringLiteral("f"), text, flags);
        };
        info(QStringLiteral("start"), 0);
        a.added.clear();
        b.added.clear();

        // Each removes the other: whichever is called first, the other is not called.
        a.remove = {&b};
        b.remove = {&a};
        info(QStringLiteral("one of them"), 0);
        QCOMPARE(a.added.count(QStringLiteral("one of them")) + b.added.count(QStringLiteral("one of them")), 1);
        list_changing_reader& kept = a.added.isEmpty() ? b : a;
        list_changing_reader& gone = a.added.isEmpty() ? a : b;
        QCOMPARE(journal.last_records(1).first().lines,
                 QStringList{QStringLiteral("Client View/%1 successfully removed").arg(gone.log_name())});

        // The remaining one registers another reader, then unregisters itself
        // while a repeat folds into the last record.
        kept.add = &late;
        info(QStringLiteral("register"), 0);
        QVERIFY(!late.added.contains(QStringLiteral("register")));
        QCOMPARE(journal.last_records(1).first().lines,
                 QStringList{QStringLiteral("Registered client View/late")});
        info(QStringLiteral("repeated"), logs::flag::merge);
        kept.remove = {&kept};
        QCOMPARE(info(QStringLiteral("repeated"), logs::flag::merge), 0);
        QCOMPARE(kept.updated, QStringList{QStringLiteral("repeated")});
        QCOMPARE(late.updated, QStringList{QStringLiteral("repeated")});
        info(QStringLiteral("after"), 0);
        QVERIFY(!kept.added.contains(QStringLiteral("after")));
        QVERIFY(late.added.contains(QStringLiteral("after")));
        QVERIFY(gone.added.isEmpty());

        // A reader that unregisters itself and the one after it while the journal is
        // cleared: the other is not told any more.
        QVERIFY(journal.register_client(&gone));
        late.remove = {&late, &gone};
        gone.remove = {&late, &gone};
        journal.clear();
        QCOMPARE(late.clears + gone.clears, 1);
        QVERIFY(!journal.unregister_client(&late));
        QVERIFY(!journal.unregister_client(&gone));
        QVERIFY(!journal.unregister_client(&kept));
    }

    // Writers while the log file moves between folders and days: every stored
    // record lands in exactly one file, once.
    void file_output_under_load()
    {
        constexpr int threads = 4;
        constexpr int per_thread = 2000;
        testsupport::temp_dir dir;
        logs::journal journal;
        journal.set_stdout_enabled(false);
        journal.set_output([](const QString&) {});
        // Midday of the day the workers have moved to.
        class day_clock final : public utils::clock
        {
        public:
            std::atomic<qint64> day{0};
            QDateTime now() const override { return QDateTime(QDate(2024, 3, 10).addDays(day), QTime(12, 0)); }
            steady_point steady() const override { return steady_point(std::chrono::hours(24 * day)); }
            void single_shot(int, QObject*, std::function<void()>) override {}
        } clock;
        std::atomic<qint64>& day = clock.day;
        journal.set_clock(&clock);
        logs::log_file_options settings;
        settings.enable = true;
        settings.directory = dir.file(QStringLiteral("configured"));
        settings.compress = false;
        settings.delete_old = false;
        journal.apply_settings(settings);
        journal.start();

        std::atomic<bool> done{false};
        std::thread mover([&] {
            for (int i = 0; !done; ++i) {
                journal.set_force_path(i % 3 == 2 ? QString() : dir.file(QStringLiteral("forced%1").arg(i % 2)));
                journal.apply_settings(settings);
                if (i % 5 == 0 && day < 20)
                    ++day;
                std::this_thread::yield();
            }
        });
        std::vector<std::thread> writers;
        for (int t = 0; t < threads; ++t) {
            writers.emplace_back([&journal, t] {
                for (int i = 0; i < per_thread; ++i)
                    journal.add(message_level::debug, logs::category::player, QStringLiteral("t%1").arg(t), QString(),
                                QString::number(i), 0);
            });
        }
        for (std::thread& w : writers)
            w.join();
        done = true;
        mover.join();
        journal.set_force_path(QString());

        qint64 lines = 0;
        for (const QString& folder : QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QDir sub(dir.file(folder));
            for (const QString& name : sub.entryList(QDir::Files)) {
                QFile f(sub.filePath(name));
                QVERIFY(f.open(QIODevice::ReadOnly));
                lines += f.readAll().count('\n');
            }
        }
        QVERIFY(journal.count() > qint64(threads) * per_thread);
        QCOMPARE(lines, journal.count());
    }
};

VELUNAR_TEST(journal_threads_test)
#include "test_journal_threads.moc"
