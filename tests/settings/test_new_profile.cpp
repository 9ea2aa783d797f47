#include "core/utils/manual_clock.h"
#include "settings/structures/monitor.h"
#include "settings/structures/profile.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

using namespace settings::structures;

namespace {

QList<profile> profiles_named(const QStringList& names)
{
    QList<profile> list;
    for (int i = 0; i < names.size(); ++i) {
        profile p;
        p.name = names.at(i);
        p.color_index = 7 - (i % 8);
        list << p;
    }
    return list;
}

QList<profile> profiles_colored(const QList<int>& colors)
{
    QList<profile> list;
    for (int i = 0; i < colors.size(); ++i) {
        profile p;
        p.name = QStringLiteral("Профиль %1").arg(i + 1);
        p.color_index = colors.at(i);
        list << p;
    }
    return list;
}

} // namespace

class new_profile_test : public QObject
{
    Q_OBJECT

private slots:
    void takes_ids_and_times_from_the_clock()
    {
        utils::manual_clock clock(QDateTime::fromMSecsSinceEpoch(1717171717123));
        const profile p(QList<profile>(), &clock);
        QCOMPARE(p.id, Q_INT64_C(1717171717123));
        QCOMPARE(p.created_at, Q_INT64_C(1717171717));
        QCOMPARE(p.updated_at, Q_INT64_C(1717171717));
        QCOMPARE(p.name, QStringLiteral("Профиль 1"));
        QCOMPARE(p.color_index, 0);
        QVERIFY(!p.is_default);
        QCOMPARE(p.restore_timeout_sec, 0);
        QVERIFY(p.assignments.isEmpty());
        QVERIFY(p.schedule.isEmpty());
    }

    void takes_the_first_free_name_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << QStringList() << QStringLiteral("Профиль 1");
        QTest::newRow("gap") << QStringList{QStringLiteral("Профиль 1"), QStringLiteral("Профиль 3")}
                             << QStringLiteral("Профиль 2");
        QTest::newRow("case counts") << QStringList{QStringLiteral("профиль 1")} << QStringLiteral("Профиль 1");
        QTest::newRow("blanks count") << QStringList{QStringLiteral(" Профиль 1")} << QStringLiteral("Профиль 1");
        QTest::newRow("taken in any order")
            << QStringList{QStringLiteral("Профиль 2"), QStringLiteral("Мой"), QStringLiteral("Профиль 1")}
            << QStringLiteral("Профиль 3");
    }
    void takes_the_first_free_name()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, expected);
        utils::manual_clock clock;
        QCOMPARE(profile(profiles_named(names), &clock).name, expected);
    }

    void takes_the_first_free_colour_data()
    {
        QTest::addColumn<QList<int>>("colors");
        QTest::addColumn<int>("expected");
        QTest::newRow("none") << QList<int>() << 0;
        QTest::newRow("0 1 3") << QList<int>{0, 1, 3} << 2;
        QTest::newRow("out of the palette") << QList<int>{0, 9, -1} << 1;
        QTest::newRow("ten using all eight") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 0, 1} << 2;
        QTest::newRow("eight using all eight") << QList<int>{7, 6, 5, 4, 3, 2, 1, 0} << 0;
    }
    void takes_the_first_free_colour()
    {
        QFETCH(QList<int>, colors);
        QFETCH(int, expected);
        utils::manual_clock clock;
        QCOMPARE(profile(profiles_colored(colors), &clock).color_index, expected);
    }

    void monitor_connection_is_not_stored_or_compared()
    {
        monitor m;
        m.screen_index = 1;
        m.system_name = QStringLiteral("DP-2");
        m.hardware_id = QStringLiteral("DEL5B7F");
        m.connected = false;
        const QJsonObject written = m.write();
        QVERIFY(!written.contains(QStringLiteral("connected")));
        monitor back;
        back.read(written);
        QVERIFY(back == m);
        QVERIFY(back.connected);

        monitor placeholder = back;
        placeholder.connected = false;
        QVERIFY(placeholder == back);
        placeholder.read(QJsonObject{{QStringLiteral("connected"), true}});
        QVERIFY(!placeholder.connected);
    }
};

VELUNAR_TEST(new_profile_test)
#include "test_new_profile.moc"
