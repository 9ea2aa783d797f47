#include "core/utils/manual_clock.h"
#include "common/timeout.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

class timeout_test : public QObject
{
    Q_OBJECT

private slots:
    void fires_once_after_the_delay_with_its_payload()
    {
        utils::manual_clock clock;
        common::timeout t(nullptr, &clock);
        t.set_poll_interval(5);
        QSignalSpy spy(&t, &common::timeout::timed_out);
        t.start(40, QStringLiteral("a"));
        QVERIFY(t.is_pending());
        clock.advance(39);
        QCOMPARE(spy.count(), 0);
        clock.advance(1);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toUInt(), 40u);
        QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("a"));
        QVERIFY(!t.is_pending());
        // Idle now: no second signal, no poll left.
        clock.advance(1000);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(clock.pending(), 0);
    }

    void start_while_pending_is_ignored()
    {
        utils::manual_clock clock;
        common::timeout t(nullptr, &clock);
        t.set_poll_interval(5);
        QSignalSpy spy(&t, &common::timeout::timed_out);
        t.start(80, QStringLiteral("a"));
        t.start(5, QStringLiteral("b"));
        clock.advance(75);
        QCOMPARE(spy.count(), 0);
        clock.advance(5);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toUInt(), 80u);
        QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("a"));
        clock.advance(1000);
        QCOMPARE(spy.count(), 1);
    }

    // The delay is checked by the polls: it shows at the first poll at or after it.
    void delay_shows_at_the_next_poll_data()
    {
        QTest::addColumn<uint>("delay");
        QTest::addColumn<int>("fires_at");
        QTest::newRow("zero delay: the first poll, not at once") << 0u << 100;
        QTest::newRow("on a poll") << 200u << 200;
        QTest::newRow("between polls") << 150u << 200;
    }

    void delay_shows_at_the_next_poll()
    {
        QFETCH(uint, delay);
        QFETCH(int, fires_at);
        utils::manual_clock clock;
        common::timeout t(nullptr, &clock); // the program's 100 ms poll
        QSignalSpy spy(&t, &common::timeout::timed_out);
        t.start(delay, 42);
        QCoreApplication::processEvents();
        clock.advance(fires_at - 1);
        QCOMPARE(spy.count(), 0);
        clock.advance(1);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(1).toInt(), 42);
    }

    void cancel_suppresses_and_frees_the_timer()
    {
        utils::manual_clock clock;
        common::timeout t(nullptr, &clock);
        t.set_poll_interval(5);
        QSignalSpy spy(&t, &common::timeout::timed_out);
        t.cancel(); // idle: nothing
        QVERIFY(!t.is_pending());
        t.start(10, QStringLiteral("a"));
        t.cancel();
        QVERIFY(!t.is_pending());
        clock.advance(40);
        QCOMPARE(spy.count(), 0);
        // A new start right after a cancel is not fired by the old start's polls.
        t.start(10, QStringLiteral("b"));
        t.cancel();
        t.start(10, QStringLiteral("c"));
        clock.advance(9);
        QCOMPARE(spy.count(), 0);
        clock.advance(1);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("c"));
    }

    void restart_from_the_handler_is_accepted()
    {
        utils::manual_clock clock;
        common::timeout t(nullptr, &clock);
        t.set_poll_interval(5);
        QList<QVariant> payloads;
        connect(&t, &common::timeout::timed_out, &t, [&](uint, const QVariant& data) {
            payloads << data;
            if (payloads.size() == 1)
                t.start(5, QStringLiteral("second"));
        });
        t.start(5, QStringLiteral("first"));
        clock.advance(10);
        QCOMPARE(payloads, (QList<QVariant>{QStringLiteral("first"), QStringLiteral("second")}));
    }

    void stray_poll_while_idle_does_nothing()
    {
        utils::manual_clock clock;
        common::timeout t(nullptr, &clock);
        QSignalSpy spy(&t, &common::timeout::timed_out);
        t.timer_fired();
        QCOMPARE(spy.count(), 0);
        // A stray poll while pending and not yet due starts no second chain of polls.
        t.start(300);
        t.timer_fired();
        QCOMPARE(clock.pending(), 1);
        clock.advance(300);
        QCOMPARE(spy.count(), 1);
    }

    void runs_on_the_system_clock_by_default()
    {
        common::timeout t;
        t.set_poll_interval(1);
        QSignalSpy spy(&t, &common::timeout::timed_out);
        t.start(5, 7);
        QVERIFY(spy.wait(testsupport::event_deadline_ms));
        QCOMPARE(spy.at(0).at(1).toInt(), 7);
    }
};

VELUNAR_TEST(timeout_test)
#include "test_timeout.moc"
