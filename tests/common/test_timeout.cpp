#include "common/timeout.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

// Short poll intervals and delays keep these tests fast; the rules are the same
// as with the 100 ms poll of the program.
class timeout_test : public QObject
{
    Q_OBJECT

private slots:
    void fires_once_after_the_delay_with_its_payload()
    {
        common::timeout t;
        t.set_poll_interval(5);
        QSignalSpy spy(&t, &common::timeout::timed_out);
        QElapsedTimer clock;
        clock.start();
        t.start(40, QStringLiteral("a"));
        QVERIFY(t.is_pending());
        QVERIFY(spy.wait(2000));
        QVERIFY(clock.elapsed() >= 40);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toUInt(), 40u);
        QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("a"));
        QVERIFY(!t.is_pending());
        // Idle now: no second signal.
        QTest::qWait(30);
        QCOMPARE(spy.count(), 1);
    }

    void start_while_pending_is_ignored()
    {
        common::timeout t;
        t.set_poll_interval(5);
        QSignalSpy spy(&t, &common::timeout::timed_out);
        QElapsedTimer clock;
        clock.start();
        t.start(80, QStringLiteral("a"));
        t.start(5, QStringLiteral("b"));
        QVERIFY(spy.wait(2000));
        QVERIFY(clock.elapsed() >= 80);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toUInt(), 80u);
        QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("a"));
        QTest::qWait(30);
        QCOMPARE(spy.count(), 1);
    }

    void zero_delay_fires_on_the_first_poll_not_at_once()
    {
        common::timeout t; // the program's 100 ms poll
        QSignalSpy spy(&t, &common::timeout::timed_out);
        QElapsedTimer clock;
        clock.start();
        t.start(0, 42);
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 0);
        QVERIFY(spy.wait(2000));
        QVERIFY(clock.elapsed() >= 90);
        QCOMPARE(spy.at(0).at(1).toInt(), 42);
    }

    void cancel_suppresses_and_frees_the_timer()
    {
        common::timeout t;
        t.set_poll_interval(5);
        QSignalSpy spy(&t, &common::timeout::timed_out);
        t.cancel(); // idle: nothing
        QVERIFY(!t.is_pending());
        t.start(10, QStringLiteral("a"));
        t.cancel();
        QVERIFY(!t.is_pending());
        QTest::qWait(40);
        QCOMPARE(spy.count(), 0);
        t.start(10, QStringLiteral("b"));
        QVERIFY(spy.wait(2000));
        QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("b"));
    }

    void restart_from_the_handler_is_accepted()
    {
        common::timeout t;
        t.set_poll_interval(5);
        QList<QVariant> payloads;
        connect(&t, &common::timeout::timed_out, &t, [&](uint, const QVariant& data) {
            payloads << data;
            if (payloads.size() == 1)
                t.start(5, QStringLiteral("second"));
        });
        t.start(5, QStringLiteral("first"));
        QTRY_COMPARE_WITH_TIMEOUT(payloads.size(), 2, 2000);
        QCOMPARE(payloads, (QList<QVariant>{QStringLiteral("first"), QStringLiteral("second")}));
    }

    void stray_poll_while_idle_does_nothing()
    {
        common::timeout t;
        QSignalSpy spy(&t, &common::timeout::timed_out);
        t.timer_fired();
        QCOMPARE(spy.count(), 0);
    }
};

VELUNAR_TEST(timeout_test)
#include "test_timeout.moc"
