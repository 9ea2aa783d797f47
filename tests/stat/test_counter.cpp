#include "stat/counter.h"
#include "core/utils/manual_clock.h"
#include "support/test_support.h"

#include <QtCore/QThread>
#include <QtTest/QtTest>

#include <atomic>
#include <memory>
#include <vector>

using utils::stat::counter;

class counter_test : public QObject
{
    Q_OBJECT

private slots:
    // A sample counts for exactly the window; without new samples the last value stays.
    void per_second_window_slides()
    {
        utils::manual_clock clock;
        counter c(counter::per_second, 1, &clock);
        QCOMPARE(c.value(), 0u);
        for (int i = 0; i < 25; ++i) {
            c.add(1);
            if (i < 24)
                clock.advance(40);
        }
        QCOMPARE(c.value(), 25u);

        clock.advance(1000);
        QCOMPARE(c.value(), 25u);
        c.add(1);   // one second after the last of the 25: only itself is left
        QCOMPARE(c.value(), 1u);
        clock.advance(999);
        c.add(1);   // the previous one still counts
        QCOMPARE(c.value(), 2u);
        clock.advance(1);
        c.add(1);   // now it has counted for exactly one second
        QCOMPARE(c.value(), 2u);
    }

    void values_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("window");
        QTest::addColumn<QList<quint32>>("amounts");
        QTest::addColumn<quint32>("expected");

        QTest::newRow("7 per 5 s, rounded down") << int(counter::per_second) << 5 << QList<quint32>{1, 1, 1, 1, 1, 1, 1} << 1u;
        QTest::newRow("4 per 5 s") << int(counter::per_second) << 5 << QList<quint32>{1, 1, 1, 1} << 0u;
        QTest::newRow("mean truncated") << int(counter::mean) << 30 << QList<quint32>{100, 200, 400} << 233u;
        QTest::newRow("mean without samples") << int(counter::mean) << 30 << QList<quint32>{} << 0u;
        QTest::newRow("mean of large amounts") << int(counter::mean) << 30 << QList<quint32>{4294967295u, 4294967295u}
                                               << 4294967295u;
        QTest::newRow("other mode") << 7 << 1 << QList<quint32>{5, 5} << 0u;
        QTest::newRow("window 0 counts as 1 s") << int(counter::per_second) << 0 << QList<quint32>{1, 1, 1} << 3u;
    }

    void values()
    {
        QFETCH(int, mode);
        QFETCH(int, window);
        QFETCH(QList<quint32>, amounts);
        QFETCH(quint32, expected);

        utils::manual_clock clock;
        counter c(mode, window, &clock);
        for (quint32 amount : amounts) {
            c.add(amount);
            clock.advance(10);
        }
        QCOMPARE(c.value(), expected);
    }

    // The mean follows the samples that leave the window.
    void mean_drops_old_samples()
    {
        utils::manual_clock clock;
        counter c(counter::mean, 2, &clock);
        c.add(1000);
        clock.advance(1500);
        c.add(10);
        QCOMPARE(c.value(), 505u);
        clock.advance(500);
        c.add(20);
        QCOMPARE(c.value(), 15u);
    }

    // Decoding threads add while the information timer reads.
    void threads_add_and_read()
    {
        utils::manual_clock clock;
        counter c(counter::per_second, 1, &clock);
        std::atomic<bool> reading{true};
        std::unique_ptr<QThread> reader(QThread::create([&] {
            while (reading)
                c.value();
        }));
        reader->start();
        std::vector<std::unique_ptr<QThread>> adders;
        for (int t = 0; t < 4; ++t) {
            adders.emplace_back(QThread::create([&] {
                for (int i = 0; i < 2000; ++i)
                    c.add(1);
            }));
            adders.back()->start();
        }
        for (auto& adder : adders)
            QVERIFY(adder->wait(30000));
        reading = false;
        QVERIFY(reader->wait(30000));
        QCOMPARE(c.value(), 8000u);
    }
};

VELUNAR_TEST(counter_test)
#include "test_counter.moc"
