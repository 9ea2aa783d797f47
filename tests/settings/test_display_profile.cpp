#include "serialization/json_forms.h"
#include "settings/structures/constants.h"
#include "settings/structures/monitor.h"
#include "settings/structures/monitor_target.h"
#include "settings/structures/profile.h"
#include "support/json_paths.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

using namespace settings::structures;

namespace {

QJsonObject profile_through_text(const QJsonObject& object)
{
    return QJsonDocument::fromJson(QJsonDocument(object).toJson()).object();
}

schedule_rule make_rule(qint64 id, int type, QList<int> days, QTime start, QTime end, bool wrap)
{
    schedule_rule r;
    r.id = id;
    r.type = type;
    r.days = std::move(days);
    r.start_time = start;
    r.end_time = end;
    r.wrap_nights = wrap;
    return r;
}

monitor sample_monitor()
{
    monitor m;
    m.screen_index = 2;
    m.system_name = QStringLiteral("\\\\.\\DISPLAY3");
    m.friendly_name = QStringLiteral("Dell U2720Q");
    m.hardware_id = QStringLiteral("MONITOR\\DEL4321#1");
    m.resolution = QSize(2560, 1440);
    m.scale = 1.25;
    m.geometry = QRect(3840, -200, 2560, 1440);
    m.is_primary = false;
    return m;
}

} // namespace

class display_profile_test : public QObject
{
    Q_OBJECT

private slots:
    void profile_round_trips_with_every_rule_kind()
    {
        profile p;
        p.id = 1718000000123;
        p.name = QStringLiteral("Ночная смена");
        p.is_default = true;
        p.created_at = 1718000000;
        p.updated_at = 1718003600;
        p.restore_timeout_sec = 300;
        p.color_index = 5;

        assignment by_hardware;
        by_hardware.target_monitor = monitor_target(target_kind::hardware_id, QStringLiteral("MONITOR\\DEL4321#1"),
                                                    QStringLiteral("Dell U2720Q"));
        by_hardware.content = content_spec(content_kind::view, 1717000000999, QStringLiteral("common"));
        by_hardware.placement = QStringLiteral("fullscreen");
        by_hardware.geometry = QRect(0, 0, 800, 600);
        assignment by_name;
        by_name.target_monitor =
            monitor_target(target_kind::system_name, QStringLiteral("\\\\.\\DISPLAY1"), QStringLiteral("Монитор 1"));
        by_name.content = content_spec(content_kind::plan, 12, QStringLiteral("{server-guid}"));
        p.assignments = {by_hardware, by_name, assignment()};

        p.schedule = {
            make_rule(1718000000001, schedule_rule::daily, {}, QTime(8, 0), QTime(20, 0), true),
            make_rule(1718000000002, schedule_rule::weekdays, {}, QTime(22, 30), QTime(6, 15), false),
            make_rule(1718000000003, schedule_rule::weekends, {}, QTime(0, 0), QTime(23, 59), true),
            make_rule(1718000000004, schedule_rule::custom_days, {3, 1, 1, 9}, QTime(12, 5), QTime(12, 45), false),
        };

        const QJsonObject written = profile_through_text(p.write());
        QCOMPARE(written.keys(),
                 (QStringList{QStringLiteral("assignments"), QStringLiteral("color_index"), QStringLiteral("created_at"),
                              QStringLiteral("id"), QStringLiteral("is_default"), QStringLiteral("name"),
                              QStringLiteral("restore_timeout_sec"), QStringLiteral("schedule"),
                              QStringLiteral("updated_at")}));
        const QJsonArray rules = written.value(QStringLiteral("schedule")).toArray();
        QStringList types;
        for (const QJsonValue& r : rules)
            types << r.toObject().value(QStringLiteral("type")).toString();
        QCOMPARE(types, (QStringList{QStringLiteral("daily"), QStringLiteral("weekdays"), QStringLiteral("weekends"),
                                     QStringLiteral("custom_days")}));
        QCOMPARE(rules.at(1).toObject().value(QStringLiteral("start_time")).toString(), QStringLiteral("22:30"));
        QCOMPARE(rules.at(3).toObject().value(QStringLiteral("end_time")).toString(), QStringLiteral("12:45"));

        const QJsonArray assignments = written.value(QStringLiteral("assignments")).toArray();
        QVERIFY(assignments.at(0).toObject().contains(QStringLiteral("geometry")));
        QVERIFY(!assignments.at(1).toObject().contains(QStringLiteral("geometry")));

        profile back;
        back.read(written);
        QCOMPARE(back.id, 1718000000123);
        QCOMPARE(back.assignments.at(0).content.ref_id, 1717000000999);
        QCOMPARE(back.schedule.at(3).days, (QList<int>{3, 1, 1, 9}));
        QCOMPARE(back.assignments.at(2).content.type, content_kind::empty);
        QCOMPARE(back.assignments.at(2).placement, QStringLiteral("maximized"));
        QVERIFY(back == p);

        back.schedule[1].wrap_nights = true;
        QVERIFY(back != p);
    }

    void lists_that_are_not_arrays_read_as_empty()
    {
        profile p;
        p.assignments = {assignment()};
        p.schedule = {schedule_rule()};
        p.name = QStringLiteral("keep");
        p.read({{QStringLiteral("assignments"), 4}, {QStringLiteral("schedule"), QStringLiteral("x")}});
        QVERIFY(p.assignments.isEmpty());
        QVERIFY(p.schedule.isEmpty());
        QCOMPARE(p.name, QStringLiteral("keep"));
        p.read({{QStringLiteral("assignments"), QJsonArray{QStringLiteral("x")}}});
        QCOMPARE(p.assignments, QList<assignment>{assignment()});
    }

    void profile_keys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("initial");
        QTest::addColumn<QJsonValue>("changed");
        // What a missing member or one of another type reads as over the changed
        // record; null: the field is kept.
        QTest::addColumn<QJsonValue>("fallback");
        const QJsonValue kept;
        const QJsonArray none;
        QTest::newRow("assignments") << "assignments" << QJsonValue(none)
                                     << QJsonValue(QJsonArray{assignment().write()}) << QJsonValue(none);
        QTest::newRow("color_index") << "color_index" << QJsonValue(0) << QJsonValue(5) << kept;
        QTest::newRow("created_at") << "created_at" << QJsonValue(0) << QJsonValue(1718000000) << kept;
        QTest::newRow("id") << "id" << QJsonValue(0) << QJsonValue(qint64(1718000000123)) << kept;
        QTest::newRow("is_default") << "is_default" << QJsonValue(false) << QJsonValue(true) << kept;
        QTest::newRow("name") << "name" << QJsonValue("") << QJsonValue("wall") << kept;
        QTest::newRow("restore_timeout_sec") << "restore_timeout_sec" << QJsonValue(0) << QJsonValue(300) << kept;
        QTest::newRow("schedule") << "schedule" << QJsonValue(none)
                                  << QJsonValue(QJsonArray{schedule_rule().write()}) << QJsonValue(none);
        QTest::newRow("updated_at") << "updated_at" << QJsonValue(0) << QJsonValue(qint64(5000000000)) << kept;
    }
    void profile_keys()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, initial);
        QFETCH(QJsonValue, changed);
        QFETCH(QJsonValue, fallback);
        QCOMPARE(profile().write().value(key), initial);
        QCOMPARE(profile().write().size(), 9);

        profile p;
        p.read({{key, changed}});
        QCOMPARE(p.write().value(key), changed);
        QVERIFY(p != profile());
        QCOMPARE(profile_through_text(p.write()), p.write());

        for (const QJsonObject& object : {QJsonObject(), QJsonObject{{key, testsupport::mistyped(changed)}}}) {
            profile again = p;
            again.read(object);
            QCOMPARE(again.write().value(key), fallback.isNull() ? changed : fallback);
        }
    }

    void assignment_writes_geometry_only_when_valid_data()
    {
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<bool>("written");
        QTest::newRow("null") << QRect() << false;
        QTest::newRow("no width") << QRect(10, 10, 0, 600) << false;
        QTest::newRow("at origin") << QRect(0, 0, 800, 600) << true;
        QTest::newRow("left of origin") << QRect(-1920, 0, 1920, 1080) << true;
    }
    void assignment_writes_geometry_only_when_valid()
    {
        QFETCH(QRect, geometry);
        QFETCH(bool, written);
        assignment a;
        a.geometry = geometry;
        const QJsonObject o = a.write();
        QCOMPARE(o.contains(QStringLiteral("geometry")), written);
        assignment back;
        back.geometry = QRect(1, 1, 1, 1);
        back.read(o);
        QCOMPARE(back.geometry, written ? geometry : QRect(0, 0, 0, 0));
    }

    void assignment_equality_counts_the_label()
    {
        assignment a, b;
        b.target_monitor.label = QStringLiteral("Другой");
        QVERIFY(a.target_monitor == b.target_monitor);
        QVERIFY(a != b);
    }

    void schedule_rule_texts_data()
    {
        QTest::addColumn<QJsonObject>("object");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("start");
        auto obj = [](const char* type, QJsonValue start) {
            QJsonObject o{{QStringLiteral("start_time"), start}};
            if (type)
                o.insert(QStringLiteral("type"), QString::fromLatin1(type));
            return o;
        };
        QTest::newRow("daily") << obj("daily", QStringLiteral("07:05")) << 0 << QStringLiteral("07:05");
        QTest::newRow("capitals") << obj("WEEKDAYS", QStringLiteral("07:05")) << 0 << QStringLiteral("07:05");
        QTest::newRow("missing type") << obj(nullptr, QStringLiteral("07:05")) << 0 << QStringLiteral("07:05");
        QTest::newRow("weekends") << obj("weekends", QStringLiteral("23:59")) << 2 << QStringLiteral("23:59");
        QTest::newRow("unparsable time") << obj("custom_days", QStringLiteral("25:61")) << 3 << QString();
        QTest::newRow("seconds are not the format") << obj("weekdays", QStringLiteral("07:05:00")) << 1 << QString();
        QTest::newRow("empty time keeps") << obj("weekdays", QString()) << 1 << QStringLiteral("09:30");
        QTest::newRow("missing time keeps") << obj("weekdays", QJsonValue()) << 1 << QStringLiteral("09:30");
    }
    void schedule_rule_texts()
    {
        QFETCH(QJsonObject, object);
        QFETCH(int, type);
        QFETCH(QString, start);
        schedule_rule r;
        r.type = 2;
        r.start_time = QTime(9, 30);
        r.read(object);
        QCOMPARE(r.type, type);
        QCOMPARE(r.write().value(QStringLiteral("start_time")).toString(), start);
    }

    void schedule_rule_defaults_and_unknown_type()
    {
        const schedule_rule r;
        QCOMPARE(r.id, 0);
        QCOMPARE(r.type, 0);
        QVERIFY(r.days.isEmpty());
        QCOMPARE(r.start_time, QTime(0, 0));
        QCOMPARE(r.end_time, QTime(0, 0));
        QVERIFY(r.wrap_nights);
        schedule_rule odd;
        odd.type = 7;
        QCOMPARE(odd.write().value(QStringLiteral("type")).toString(), QStringLiteral("daily"));
        schedule_rule back;
        back.read(odd.write());
        QCOMPARE(back.type, 0);
    }

    void monitor_round_trips()
    {
        const monitor m = sample_monitor();
        const QJsonObject o = profile_through_text(m.write());
        QCOMPARE(o.size(), 8); // nine fields, width and height inside "resolution"
        monitor back;
        back.read(o);
        QCOMPARE(back, m);
        QCOMPARE(back.scale, 1.25);

        // Missing keys keep their value, but "geometry" is always replaced.
        back.read({{QStringLiteral("resolution"), QJsonObject{{QStringLiteral("width"), 1920}}}});
        QCOMPARE(back.resolution, QSize(1920, 1440));
        QCOMPARE(back.friendly_name, m.friendly_name);
        QVERIFY(back.geometry.isNull());
    }

    void monitor_scales_compare_with_relative_tolerance_data()
    {
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same") << 1.25 << 1.25 << true;
        QTest::newRow("within") << 1.5 << 1.5 + 1e-12 << true;
        QTest::newRow("beyond") << 1.5 << 1.5 + 2e-12 << false;
        QTest::newRow("large within") << 3e6 << 3e6 + 1e-6 << true;
        QTest::newRow("both zero") << 0.0 << 0.0 << true;
        QTest::newRow("zero and tiny") << 0.0 << 1e-300 << false;
        QTest::newRow("opposite signs") << 1.0 << -1.0 << false;
        QTest::newRow("plainly different") << 1.0 << 2.0 << false;
    }
    void monitor_scales_compare_with_relative_tolerance()
    {
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(bool, equal);
        monitor x = sample_monitor(), y = sample_monitor();
        x.scale = a;
        y.scale = b;
        QCOMPARE(x == y, equal);
        QCOMPARE(y == x, equal);
    }

    void monitor_names_and_targets()
    {
        monitor m = sample_monitor();
        m.hardware_id.clear();
        m.friendly_name.clear();
        QCOMPARE(m.display_name(), QStringLiteral("Монитор 3"));
        const monitor_target by_name = m.target();
        QCOMPARE(by_name.by, target_kind::system_name);
        QCOMPARE(by_name.value, m.system_name);
        QCOMPARE(by_name.label, QStringLiteral("Монитор 3"));
        QVERIFY(by_name.matches(m));

        // Once the hardware id is known the target switches to it; the old target
        // still matches by system name, a hardware-id target with that name does not.
        m.hardware_id = QStringLiteral("MONITOR\\ABC#1");
        QCOMPARE(m.target().by, target_kind::hardware_id);
        QVERIFY(m.target().matches(m));
        QVERIFY(by_name.matches(m));
        QVERIFY(!monitor_target(target_kind::hardware_id, m.system_name).matches(m));

        QVERIFY(!monitor_target(target_kind::system_name, QString()).matches(m));
        QVERIFY(monitor_target(QStringLiteral("other"), m.system_name).matches(m));
    }

    void content_spec_reads_truncated_numbers()
    {
        content_spec c;
        QCOMPARE(c.type, content_kind::empty);
        c.read({{QStringLiteral("ref_id"), 42.9}, {QStringLiteral("type"), content_kind::map}});
        QCOMPARE(c.ref_id, 42);
        QCOMPARE(c.type, content_kind::map);
        c.read({{QStringLiteral("ref_id"), QStringLiteral("7")}});
        QCOMPARE(c.ref_id, 42);
    }
};

VELUNAR_TEST(display_profile_test)
#include "test_display_profile.moc"
