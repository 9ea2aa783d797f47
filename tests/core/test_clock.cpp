#include "core/utils/clock.h"
#include "core/utils/manual_clock.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

#include <memory>

class clock_test : public QObject
{
    Q_OBJECT

private slots:
    void manual_clock_runs_shots_at_their_due_times()
    {
        utils::manual_clock c(QDateTime(QDate(2024, 3, 10), QTime(23, 59, 59)));
        QObject context;
        QStringList ran;
        const auto stamp = [&](const QString& name) {
            return [&, name] { ran << QStringLiteral("%1@%2").arg(name, c.now().toString(QStringLiteral("HH:mm:ss.zzz"))); };
        };
        c.single_shot(1500, &context, stamp(QStringLiteral("b")));
        c.single_shot(500, &context, stamp(QStringLiteral("a")));
        c.single_shot(500, &context, [&] {
            ran << QStringLiteral("a2");
            // Started by a shot, due inside the same step: runs in this advance.
            c.single_shot(200, &context, stamp(QStringLiteral("nested")));
        });
        c.single_shot(5000, &context, stamp(QStringLiteral("late")));
        QCOMPARE(c.pending(), 4);
        QCOMPARE(c.next_due_in(), 500);

        const auto steady_before = c.steady();
        c.advance(2000);
        QCOMPARE(ran, (QStringList{QStringLiteral("a@23:59:59.500"), QStringLiteral("a2"),
                                   QStringLiteral("nested@23:59:59.700"), QStringLiteral("b@00:00:00.500")}));
        QCOMPARE(c.now(), QDateTime(QDate(2024, 3, 11), QTime(0, 0, 1)));
        QCOMPARE(c.steady() - steady_before, std::chrono::steady_clock::duration(std::chrono::milliseconds(2000)));
        QCOMPARE(c.pending(), 1);
        QCOMPARE(c.next_due_in(), 3000);
    }

    void manual_clock_drops_shots_of_destroyed_contexts_and_sets_wall_time_alone()
    {
        utils::manual_clock c;
        int calls = 0;
        {
            QObject gone;
            c.single_shot(10, &gone, [&] { ++calls; });
        }
        c.advance(10);
        QCOMPARE(calls, 0);
        QCOMPARE(c.pending(), 0);
        QCOMPARE(c.next_due_in(), -1);

        const auto steady = c.steady();
        c.set_now(QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
        QCOMPARE(c.now(), QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
        QCOMPARE(c.steady(), steady);
        QCOMPARE(c.now_ms(), QDateTime(QDate(2020, 1, 1), QTime(0, 0)).toMSecsSinceEpoch());
    }

    void system_clock_uses_the_event_loop()
    {
        utils::clock* c = utils::clock::system();
        QCOMPARE(utils::clock::or_system(nullptr), c);
        const QDateTime before = QDateTime::currentDateTime();
        QVERIFY(qAbs(c->now().msecsTo(before)) < 60000);
        // Its milliseconds agree with its local time.
        const qint64 ms = c->now_ms();
        QVERIFY(qAbs(ms - c->now().toMSecsSinceEpoch()) < 60000);
        QVERIFY(qAbs(ms - before.toMSecsSinceEpoch()) < 60000);
        bool fired = false;
        auto context = std::make_unique<QObject>();
        c->single_shot(0, context.get(), [&] { fired = true; });
        QVERIFY(!fired);
        QTRY_VERIFY_WITH_TIMEOUT(fired, testsupport::event_deadline_ms);
        bool fired_after_delete = false;
        c->single_shot(0, context.get(), [&] { fired_after_delete = true; });
        context.reset();
        QTest::qWait(20);
        QVERIFY(!fired_after_delete);
    }

    // Deadlines are precise timers whatever their length: a coarse one may end a
    // 30 s time-out half a second early. The timer goes once it has fired.
    void system_clock_timers_are_precise_data()
    {
        QTest::addColumn<int>("ms");
        QTest::newRow("short") << 100;
        QTest::newRow("3 s") << 3000;
        QTest::newRow("30 s") << 30000;
    }
    void system_clock_timers_are_precise()
    {
        QFETCH(int, ms);
        QObject context;
        bool fired = false;
        utils::clock::system()->single_shot(ms, &context, [&] { fired = true; });
        const QList<QTimer*> timers = context.findChildren<QTimer*>();
        QCOMPARE(timers.size(), 1);
        QCOMPARE(timers.first()->timerType(), Qt::PreciseTimer);
        QCOMPARE(timers.first()->interval(), ms);
        QVERIFY(timers.first()->isSingleShot());
        QVERIFY(timers.first()->isActive());
        QVERIFY(!fired);
        if (ms > 100)
            return;
        QTRY_VERIFY_WITH_TIMEOUT(fired, testsupport::event_deadline_ms);
        QTRY_VERIFY_WITH_TIMEOUT(context.findChildren<QTimer*>().isEmpty(), testsupport::event_deadline_ms);
    }
};

VELUNAR_TEST(clock_test)
#include "test_clock.moc"
