#include "common/alarm_monitor.h"
#include "fake_sound.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

using common::alarm_monitor;
using common::camera::ident;

namespace {

alarm_monitor::event_filter make_filter(const ident& camera, int subject, bool enabled, int priority)
{
    alarm_monitor::event_filter f;
    f.camera = camera;
    f.subject = subject;
    f.enabled = enabled;
    f.priority = priority;
    return f;
}

} // namespace

class alarm_monitor_test : public QObject
{
    Q_OBJECT

private slots:
    void init() { fake_sound::reset(); }

    void defaults_when_read()
    {
        alarm_monitor m;
        m.read(QJsonObject{{QStringLiteral("name"), QStringLiteral("Пост 1")},
                           {QStringLiteral("filter"), QJsonArray{QJsonObject{{QStringLiteral("subject"), 5}}}}});
        QCOMPARE(m.display_time, 30);
        QCOMPARE(m.grid_side, 2);
        QCOMPARE(m.valid_time, 60);
        QCOMPARE(m.id, 0);
        QVERIFY(m.sound.enabled);
        QVERIFY(m.sound.file.isEmpty());
        QCOMPARE(m.filter.size(), 1);
        QCOMPARE(m.filter.first().priority, 1);
        QCOMPARE(m.filter.first().subject, 5);
        QVERIFY(!m.filter.first().enabled);
        QCOMPARE(m.filter.first().camera, ident());
    }

    void round_trip_and_reading_rules()
    {
        alarm_monitor m;
        m.display_time = 10;
        m.grid_side = 3;
        m.id = 4;
        m.name = QStringLiteral("Пост");
        m.valid_time = 3600;
        m.sound.file = QStringLiteral("/sounds/siren.wav");
        ident cam(QStringLiteral("{srv}"), 9);
        cam.data.light = false;
        m.filter = {make_filter(cam, 7, true, 3), make_filter(ident(), 8, false, 1)};

        const QJsonObject o = m.write();
        QCOMPARE(o.keys(), (QStringList{QStringLiteral("display_time"), QStringLiteral("filter"),
                                        QStringLiteral("grid_side"), QStringLiteral("id"), QStringLiteral("name"),
                                        QStringLiteral("sound"), QStringLiteral("valid_time")}));
        QCOMPARE(o.value(QStringLiteral("filter")).toArray().first().toObject().value(QStringLiteral("camera")).toObject().keys(),
                 (QStringList{QStringLiteral("guid"), QStringLiteral("id")}));
        alarm_monitor back;
        back.read(o);
        QVERIFY(back == m);
        QCOMPARE(back.filter.first().camera.server, QStringLiteral("{srv}"));
        QVERIFY(back.filter.first().camera.data.light); // view options are not stored

        // An empty object changes nothing; a non-array "filter" empties the list.
        back.read(QJsonObject{});
        QVERIFY(back == m);
        back.read({{QStringLiteral("sound"), QJsonObject{{QStringLiteral("file"), QString()}}}});
        QVERIFY(back.sound.enabled);
        QVERIFY(back.sound.file.isEmpty());
        back.read({{QStringLiteral("filter"), QJsonArray{5}}});
        QCOMPARE(back.filter.size(), 1); // an element that is no object gives a default filter
        QCOMPARE(back.filter.first().priority, 1);
        back.read({{QStringLiteral("filter"), 3}});
        QVERIFY(back.filter.isEmpty());
    }

    void empty_filter_list_shows_every_event()
    {
        const ident cam(QString(), 3);
        QVERIFY(alarm_monitor::filter_enabled({}, 1, cam));
        QCOMPARE(alarm_monitor::filter_priority({}, 1, cam), 0);
    }

    void first_matching_filter_decides()
    {
        const ident cam(QStringLiteral("{srv}"), 3);
        const alarm_monitor::filter_list other_subject{make_filter(cam, 2, true, 5)};
        QVERIFY(!alarm_monitor::filter_enabled(other_subject, 1, cam));
        QCOMPARE(alarm_monitor::filter_priority(other_subject, 1, cam), 0);

        const alarm_monitor::filter_list two{make_filter(ident(QString(), 3), 1, true, 9), make_filter(cam, 1, false, 4),
                                             make_filter(cam, 1, true, 7)};
        QVERIFY(!alarm_monitor::filter_enabled(two, 1, cam));
        QCOMPARE(alarm_monitor::filter_priority(two, 1, cam), 4);
        QVERIFY(alarm_monitor::filter_enabled(two, 1, ident(QString(), 3)));
        QCOMPARE(alarm_monitor::filter_priority(two, 1, ident(QString(), 3)), 9);
    }

    void filters_count_for_equality_but_not_for_diff()
    {
        alarm_monitor a;
        a.filter = {make_filter(ident(QString(), 1), 1, true, 1)};
        alarm_monitor b = a;
        b.filter[0].priority = 2;
        QCOMPARE(a.filter.first().priority, 1); // copies share nothing
        QVERIFY(a != b);
        QVERIFY(b.diff(a, QString()).isEmpty());

        b.display_time = 15;
        b.valid_time = 20;
        b.sound.file = QStringLiteral("x.wav");
        QCOMPARE(b.diff(a, QString()),
                 (QStringList{QStringLiteral("alarm_monitor/display_time"), QStringLiteral("alarm_monitor/valid_time"),
                              QStringLiteral("alarm_monitor/sound/file")}));
        QCOMPARE(b.diff(a, QStringLiteral("alarm_monitors")),
                 (QStringList{QStringLiteral("alarm_monitors/display_time"), QStringLiteral("alarm_monitors/valid_time"),
                              QStringLiteral("alarm_monitors/sound/file")}));

        alarm_monitor::event_filter f = a.filter.first(), g = f;
        g.camera.data.light = !g.camera.data.light;
        QVERIFY(g.diff(f, QString()).isEmpty());
        g.camera.id = 2;
        g.subject = 3;
        QCOMPARE(g.diff(f, QString()),
                 (QStringList{QStringLiteral("event_filter/camera"), QStringLiteral("event_filter/subject")}));
    }

    void play_sound_calls_the_alarm_sound()
    {
        alarm_monitor m;
        m.play_sound();
        QCOMPARE(fake_sound::builtin_calls, 1);
        QVERIFY(fake_sound::played_paths.isEmpty());

        m.sound.file = QStringLiteral("/sounds/siren.wav");
        m.play_sound();
        QCOMPARE(fake_sound::builtin_calls, 1);
        QCOMPARE(fake_sound::played_paths, QStringList{QStringLiteral("/sounds/siren.wav")});

        m.sound.enabled = false;
        m.play_sound();
        m.sound.file.clear();
        m.play_sound();
        QCOMPARE(fake_sound::builtin_calls, 1);
        QCOMPARE(fake_sound::played_paths.size(), 1);
    }
};

VELUNAR_TEST(alarm_monitor_test)
#include "test_alarm_monitor.moc"
