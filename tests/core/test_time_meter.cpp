#include "core/utils/time_meter.h"
#include "support/stepped_clock.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

using namespace std::chrono;

class time_meter_test : public QObject
{
    Q_OBJECT

private slots:
    void texts_and_restart()
    {
        testsupport::stepped_clock clock;
        utils::time_meter meter(&clock);
        clock.advance_us(12345678);
        QCOMPARE(meter.elapsed_ms_text(), QStringLiteral("12345.7 ms"));
        QCOMPARE(meter.elapsed_text(), QStringLiteral(" = 12345.7 ms."));
        QCOMPARE(meter.elapsed(), 12.345678);
        meter.restart();
        QCOMPARE(meter.elapsed_ms(), 0.0);
        clock.advance_us(12346);
        QCOMPARE(meter.elapsed_ms_text(), QStringLiteral("12.346 ms"));
    }

    void real_clock_moves_forward()
    {
        utils::time_meter meter;
        QVERIFY(meter.elapsed() >= 0.0);
    }
};

VELUNAR_TEST(time_meter_test)
#include "test_time_meter.moc"
