#include "app/logs/journal.h"
#include "app/mixins/logging/reader.h"
#include "support/test_support.h"

#include <QtCore/QDir>
#include <QtTest/QtTest>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using logs::message_level;

namespace {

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
                journal.recompute_memory();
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
        journal.recompute_memory();
        qint64 sum = 0;
        for (const logs::record& r : journal.last_records(total + 10))
            sum += r.memory;
        QCOMPARE(journal.memory(), sum);
        QVERIFY(journal.unregister_client(&reader));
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
        std::atomic<qint64> day{0};
        const qint64 base = QDateTime(QDate(2024, 3, 10), QTime(12, 0)).toMSecsSinceEpoch();
        journal.set_clock([&day, base] {
            return logs::journal::time_point(std::chrono::milliseconds(base + day * 86400000));
        });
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
