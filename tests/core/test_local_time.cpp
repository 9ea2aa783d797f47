#include "core/utils/local_time.h"
#include "core/utils/manual_clock.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

namespace {

const QString shown = QStringLiteral("yyyy.MM.dd, hh:mm:ss.zzz");

} // namespace

class local_time_test : public QObject
{
    Q_OBJECT

private slots:
    // Instants around the changes of the clocks, and the quarter-hour zone: the stamp
    // is the instant and shows what a local QDateTime of it shows.
    void stamps_of_instants_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("utc");
        const auto utc = [](int y, int mo, int d, int h, int mi, int s, int ms) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
        };
        QTest::newRow("before summer time") << QByteArray("Europe/Berlin") << utc(2024, 3, 31, 0, 59, 59, 999);
        QTest::newRow("summer time begins") << QByteArray("Europe/Berlin") << utc(2024, 3, 31, 1, 0, 0, 0);
        QTest::newRow("last summer hour") << QByteArray("Europe/Berlin") << utc(2024, 10, 27, 0, 30, 0, 0);
        QTest::newRow("summer time ends") << QByteArray("Europe/Berlin") << utc(2024, 10, 27, 1, 0, 0, 0);
        QTest::newRow("half-hour change") << QByteArray("Australia/Lord_Howe") << utc(2024, 4, 6, 14, 59, 59, 999);
        QTest::newRow("after half-hour change") << QByteArray("Australia/Lord_Howe") << utc(2024, 4, 6, 15, 0, 0, 0);
        QTest::newRow("quarter hour") << QByteArray("Asia/Kathmandu") << utc(2024, 7, 1, 18, 14, 58, 765);
        QTest::newRow("before 1970") << QByteArray("America/New_York") << utc(1969, 12, 31, 23, 59, 59, 0);
    }
    void stamps_of_instants()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, utc);
        const testsupport::local_time_zone in_zone(zone);
        const QDateTime local = utc.toLocalTime();
        // Twice: the second comes from the cached hour.
        for (int i = 0; i < 2; ++i) {
            const QDateTime stamp = utils::local_stamp(utc.toMSecsSinceEpoch());
            QCOMPARE(stamp, utc);
            QCOMPARE(stamp.offsetFromUtc(), local.offsetFromUtc());
            QCOMPARE(stamp.toString(shown), local.toString(shown));
        }
        // Neighbours in the same hour, before and after.
        for (const qint64 step : {-1800000, -1, 1, 1800000}) {
            const QDateTime other = utc.addMSecs(step);
            QCOMPARE(utils::local_stamp(other.toMSecsSinceEpoch()).toString(shown),
                     other.toLocalTime().toString(shown));
        }
    }

    // Local times read from text: an instant whose local time is the one read, shown
    // as read, the same as a local QDateTime's where the time occurs once; a time
    // skipped by the change of the clocks is invalid, as it is for Qt. Of a time that
    // occurs twice either instant will do (Qt's own pick varies from call to call).
    void stamps_of_local_times_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<int>("occurs");
        const QByteArray berlin("Europe/Berlin");
        QTest::newRow("winter") << berlin << QDate(2024, 1, 5) << QTime(10, 11, 12, 345) << 1;
        QTest::newRow("before the gap") << berlin << QDate(2024, 3, 31) << QTime(1, 59, 59, 999) << 1;
        QTest::newRow("in the gap") << berlin << QDate(2024, 3, 31) << QTime(2, 30) << 0;
        QTest::newRow("after the gap") << berlin << QDate(2024, 3, 31) << QTime(3, 0) << 1;
        QTest::newRow("before twice") << berlin << QDate(2024, 10, 27) << QTime(1, 59, 59, 999) << 1;
        QTest::newRow("twice, early") << berlin << QDate(2024, 10, 27) << QTime(2, 0) << 2;
        QTest::newRow("twice, late") << berlin << QDate(2024, 10, 27) << QTime(2, 59, 59, 999) << 2;
        QTest::newRow("after twice") << berlin << QDate(2024, 10, 27) << QTime(3, 0) << 1;
        QTest::newRow("quarter hour") << QByteArray("Asia/Kathmandu") << QDate(2024, 7, 1) << QTime(23, 59, 58) << 1;
        const QByteArray lord_howe("Australia/Lord_Howe");
        QTest::newRow("before half-hour twice") << lord_howe << QDate(2024, 4, 7) << QTime(1, 15) << 1;
        QTest::newRow("half-hour twice") << lord_howe << QDate(2024, 4, 7) << QTime(1, 45) << 2;
        QTest::newRow("after half-hour twice") << lord_howe << QDate(2024, 4, 7) << QTime(2, 10) << 1;
        QTest::newRow("half-hour gap") << lord_howe << QDate(2024, 10, 6) << QTime(2, 15) << 0;
    }
    void stamps_of_local_times()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(int, occurs);
        const testsupport::local_time_zone in_zone(zone);
        const QDateTime local(date, time, Qt::LocalTime);
        QCOMPARE(local.isValid(), occurs > 0);
        const QString text = QDateTime(date, time, Qt::UTC).toString(shown);
        for (int i = 0; i < 2; ++i) {
            const QDateTime stamp = utils::local_stamp(date, time);
            QCOMPARE(stamp.isValid(), occurs > 0);
            if (occurs == 0)
                continue;
            QCOMPARE(stamp.date(), date);
            QCOMPARE(stamp.time(), time);
            QCOMPARE(stamp.toString(shown), text);
            QCOMPARE(QDateTime::fromMSecsSinceEpoch(stamp.toMSecsSinceEpoch(), Qt::LocalTime).toString(shown), text);
            if (occurs == 1)
                QCOMPARE(stamp, local);
        }
        QVERIFY(!utils::local_stamp(QDate(2024, 2, 30), QTime(1, 0)).isValid());
        QVERIFY(!utils::local_stamp(date, QTime(24, 0)).isValid());
    }

    // A change of the process's zone shows at once: nothing of the former zone's
    // offsets stays in use.
    void a_new_zone_shows_at_once()
    {
        const QDateTime utc(QDate(2024, 7, 1), QTime(12, 0), Qt::UTC);
        QString in_kathmandu;
        {
            const testsupport::local_time_zone zone("Asia/Kathmandu");
            in_kathmandu = utils::local_stamp(utc.toMSecsSinceEpoch()).toString(shown);
            QCOMPARE(utils::local_stamp(QDate(2024, 7, 1), QTime(17, 45)), utc);
        }
        const testsupport::local_time_zone zone("America/New_York");
        QCOMPARE(in_kathmandu, QStringLiteral("2024.07.01, 17:45:00.000"));
        QCOMPARE(utils::local_stamp(utc.toMSecsSinceEpoch()).toString(shown), QStringLiteral("2024.07.01, 08:00:00.000"));
        QCOMPARE(utils::local_stamp(QDate(2024, 7, 1), QTime(17, 45)), utc.addSecs(9 * 3600 + 45 * 60));
    }

    // A local time made from seconds is what Qt makes, also when reused, and a change
    // of the process's zone shows at once.
    void local_time_of_seconds()
    {
        const qint64 summer = QDateTime(QDate(2024, 7, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
        const qint64 winter = QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
        {
            const testsupport::local_time_zone zone("Europe/Berlin");
            for (int round = 0; round < 2; ++round) {
                for (qint64 s : {summer, winter, summer + 1, summer}) {
                    const QDateTime time = utils::local_time_of(s);
                    QCOMPARE(time.timeSpec(), Qt::LocalTime);
                    QCOMPARE(time, QDateTime::fromSecsSinceEpoch(s, Qt::LocalTime));
                    QCOMPARE(time.toSecsSinceEpoch(), s);
                }
            }
            QCOMPARE(utils::local_time_of(summer).time(), QTime(14, 0));
            QCOMPARE(utils::local_time_of(winter).time(), QTime(13, 0));
        }
        const testsupport::local_time_zone zone("Asia/Kathmandu");
        QCOMPARE(utils::local_time_of(summer).time(), QTime(17, 45));
        QCOMPARE(utils::local_time_of(winter).time(), QTime(17, 45));
    }

    // The system clock is read without a local-time conversion; any other clock as it
    // tells its time.
    void wall_time_of_clocks()
    {
        const utils::manual_clock manual(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123)));
        QCOMPARE(utils::wall_ms(&manual), manual.now().toMSecsSinceEpoch());
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const qint64 now = utils::wall_ms(utils::clock::system());
        QVERIFY(now >= before);
        QVERIFY(now - before < 60000);
    }
};

VELUNAR_TEST(local_time_test)
#include "test_local_time.moc"
