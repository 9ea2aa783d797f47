#include "displays/schedule_rules.h"

#include <QtTest/QtTest>

using settings::structures::schedule_rule;

Q_DECLARE_METATYPE(settings::structures::schedule_rule)

namespace {

schedule_rule make_rule(int type, const QString& start, const QString& end, bool wrap_nights = true,
                        const QList<int>& days = {})
{
    schedule_rule rule;
    rule.type = type;
    rule.start_time = QTime::fromString(start, QStringLiteral("HH:mm"));
    rule.end_time = QTime::fromString(end, QStringLiteral("HH:mm"));
    rule.wrap_nights = wrap_nights;
    rule.days = days;
    return rule;
}

} // namespace

class test_schedule_rules : public QObject
{
    Q_OBJECT

private slots:
    void matches_data()
    {
        QTest::addColumn<schedule_rule>("rule");
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("time");
        QTest::addColumn<bool>("expected");

        const schedule_rule daily = make_rule(schedule_rule::daily, QStringLiteral("09:00"), QStringLiteral("18:00"));
        QTest::newRow("daily, Monday at the start") << daily << 1 << "09:00" << true;
        QTest::newRow("daily, Friday a minute before the end") << daily << 5 << "17:59" << true;
        QTest::newRow("daily, the end excluded") << daily << 5 << "18:00" << false;
        QTest::newRow("daily, a day outside the week") << daily << 8 << "10:00" << false;

        const schedule_rule night = make_rule(schedule_rule::weekdays, QStringLiteral("22:00"), QStringLiteral("06:00"), false);
        QTest::newRow("night, Friday evening") << night << 5 << "23:00" << true;
        QTest::newRow("night, its tail on Saturday") << night << 6 << "05:59" << true;
        QTest::newRow("night, no tail on Monday") << night << 1 << "03:00" << false;

        const schedule_rule wrapped = make_rule(schedule_rule::weekdays, QStringLiteral("22:00"), QStringLiteral("06:00"), true);
        QTest::newRow("wrapped night, Friday's tail on Monday") << wrapped << 1 << "03:00" << true;
        QTest::newRow("wrapped night, not Saturday") << wrapped << 6 << "05:59" << false;

        const schedule_rule around = make_rule(schedule_rule::custom_days, QStringLiteral("08:00"), QStringLiteral("08:00"),
                                               false, {3, 1, 3});
        QTest::newRow("around the clock, Monday early") << around << 1 << "00:00" << true;
        QTest::newRow("around the clock, Monday late") << around << 1 << "23:59" << true;
        QTest::newRow("around the clock, Wednesday early") << around << 3 << "07:59" << true;
        QTest::newRow("around the clock, Wednesday late") << around << 3 << "23:00" << true;
        QTest::newRow("around the clock, not Tuesday") << around << 2 << "07:00" << false;

        const schedule_rule whole = make_rule(schedule_rule::custom_days, QStringLiteral("00:00"), QStringLiteral("00:00"),
                                              true, {2});
        QTest::newRow("whole Tuesday") << whole << 2 << "23:59" << true;
        QTest::newRow("whole Tuesday, not Wednesday") << whole << 3 << "00:00" << false;

        const schedule_rule none = make_rule(schedule_rule::custom_days, QStringLiteral("00:00"), QStringLiteral("00:00"));
        QTest::newRow("no days, never") << none << 1 << "12:00" << false;
        const schedule_rule odd = make_rule(schedule_rule::custom_days, QStringLiteral("00:00"), QStringLiteral("00:00"),
                                            true, {0, 9});
        QTest::newRow("days outside the week, never") << odd << 1 << "12:00" << false;
    }

    void matches()
    {
        QFETCH(schedule_rule, rule);
        QFETCH(int, day);
        QFETCH(QString, time);
        QFETCH(bool, expected);
        QCOMPARE(displays::rule_matches(rule, day, QTime::fromString(time, QStringLiteral("HH:mm"))), expected);
    }

    void overlap_data()
    {
        QTest::addColumn<schedule_rule>("a");
        QTest::addColumn<schedule_rule>("b");
        QTest::addColumn<bool>("expected");

        QTest::newRow("weekdays and weekends apart")
            << make_rule(schedule_rule::weekdays, QStringLiteral("10:00"), QStringLiteral("12:00"))
            << make_rule(schedule_rule::weekends, QStringLiteral("11:00"), QStringLiteral("13:00")) << false;
        QTest::newRow("a daily night meets Tuesday's small hours")
            << make_rule(schedule_rule::daily, QStringLiteral("23:00"), QStringLiteral("01:00"), false)
            << make_rule(schedule_rule::custom_days, QStringLiteral("00:30"), QStringLiteral("00:45"), true, {2}) << true;
        QTest::newRow("touching ends do not meet")
            << make_rule(schedule_rule::daily, QStringLiteral("08:00"), QStringLiteral("10:00"))
            << make_rule(schedule_rule::daily, QStringLiteral("10:00"), QStringLiteral("12:00")) << false;
    }

    void overlap()
    {
        QFETCH(schedule_rule, a);
        QFETCH(schedule_rule, b);
        QFETCH(bool, expected);
        QCOMPARE(displays::rules_overlap(a, b), expected);
        QCOMPARE(displays::rules_overlap(b, a), expected);
    }

    void describe_data()
    {
        QTest::addColumn<schedule_rule>("rule");
        QTest::addColumn<QString>("expected");

        QTest::newRow("weekdays") << make_rule(schedule_rule::weekdays, QStringLiteral("09:00"), QStringLiteral("18:00"))
                                  << QStringLiteral("Пн–Пт, 09:00 – 18:00");
        QTest::newRow("wrapped night")
            << make_rule(schedule_rule::custom_days, QStringLiteral("22:00"), QStringLiteral("06:00"), true, {3, 1})
            << QStringLiteral("Пн, Ср, 22:00 – 06:00 (ночной, до утра)");
        QTest::newRow("night into the next day")
            << make_rule(schedule_rule::custom_days, QStringLiteral("22:00"), QStringLiteral("06:00"), false, {3, 1})
            << QStringLiteral("Пн, Ср, 22:00 – 06:00 (ночной, до утра следующего дня)");
        QTest::newRow("daily around the clock")
            << make_rule(schedule_rule::daily, QStringLiteral("08:00"), QStringLiteral("08:00"))
            << QStringLiteral("Ежедневно, 08:00 – 08:00 (круглосуточно)");
        QTest::newRow("weekends whole") << make_rule(schedule_rule::weekends, QStringLiteral("00:00"), QStringLiteral("00:00"))
                                        << QStringLiteral("Сб–Вс, круглосуточно");
        QTest::newRow("no days") << make_rule(schedule_rule::custom_days, QStringLiteral("00:00"), QStringLiteral("00:00"))
                                 << QStringLiteral("—, круглосуточно");
    }

    void describe()
    {
        QFETCH(schedule_rule, rule);
        QFETCH(QString, expected);
        QCOMPARE(displays::describe_rule(rule), expected);
    }
};

QTEST_GUILESS_MAIN(test_schedule_rules)
#include "test_schedule_rules.moc"
