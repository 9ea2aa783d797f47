// Reading, writing and notification rules of the cache, common, displays, download
// and events sections of the user settings.
#include "db/events/event.h"
#include "settings/user_settings.h"
#include "support/test_support.h"

#include <QtCore/QDir>
#include <QtCore/QJsonDocument>
#include <QtCore/QStandardPaths>
#include <QtTest/QtTest>

using settings::user_settings;
using ident = common::camera::ident;

namespace {

QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

user_settings::common_ common_from(const char* json)
{
    user_settings::common_ section;
    section.read(parse(json));
    return section;
}

settings::structures::event_notification rule(const ident& camera, int subject, bool enabled, bool journal,
                                              bool popup, bool sound)
{
    settings::structures::event_notification r;
    r.camera = camera;
    r.subject = subject;
    r.enabled = enabled;
    r.journal = journal;
    r.popup = popup;
    r.sound = sound;
    return r;
}

db::events::event_ptr make_event(const ident& camera, int subject)
{
    auto e = std::make_shared<db::events::event>();
    e->camera = camera;
    e->subject_id = subject;
    return e;
}

} // namespace

class user_sections_test : public QObject
{
    Q_OBJECT

private slots:
    void common_read_exceptions_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("hw_accel");
        QTest::addColumn<bool>("hw_render");
        QTest::addColumn<int>("stream_data_timeout");
        QTest::addColumn<int>("player");

        QTest::newRow("empty object") << QByteArray("{}") << false << false << 10 << 1;
        QTest::newRow("render follows acceleration") << QByteArray(R"({"hw_accel": true})") << true << true << 10 << 1;
        QTest::newRow("render of its own")
            << QByteArray(R"({"hw_accel": true, "hw_render": false})") << true << false << 10 << 1;
        QTest::newRow("mistyped render follows acceleration")
            << QByteArray(R"({"hw_accel": true, "hw_render": "no"})") << true << true << 10 << 1;
        QTest::newRow("stored time-out") << QByteArray(R"({"stream_data_timeout": 0})") << false << false << 0 << 1;
        QTest::newRow("mistyped time-out") << QByteArray(R"({"stream_data_timeout": "5"})") << false << false << 10
                                           << 1;
        QTest::newRow("fractional player kept") << QByteArray(R"({"player": 1.5})") << false << false << 10 << 1;
        QTest::newRow("whole player") << QByteArray(R"({"player": 2})") << false << false << 10 << 2;
    }
    void common_read_exceptions()
    {
        QFETCH(QByteArray, json);
        user_settings::common_ section;
        section.read(QJsonDocument::fromJson(json).object());
        QTEST(section.hw_accel, "hw_accel");
        QTEST(section.hw_render, "hw_render");
        QTEST(section.stream_data_timeout, "stream_data_timeout");
        QTEST(section.player, "player");
    }

    // New and old records alike check streams for 10 s of silence; only a stored
    // value changes that.
    void stream_data_timeout_is_ten_unless_stored()
    {
        QCOMPARE(user_settings().common.stream_data_timeout, 10);

        user_settings from_empty_common;
        from_empty_common.read(parse(R"({"common": {}})"));
        QCOMPARE(from_empty_common.common.stream_data_timeout, 10);

        user_settings without_common;
        without_common.read(parse("{}"));
        QCOMPARE(without_common.common.stream_data_timeout, 10);

        user_settings common_not_an_object;
        common_not_an_object.read(parse(R"({"common": [1]})"));
        QCOMPARE(common_not_an_object.common.stream_data_timeout, 10);

        user_settings stored;
        stored.read(parse(R"({"common": {"stream_data_timeout": 0}})"));
        QCOMPARE(stored.common.stream_data_timeout, 0);
    }

    void system_title_bar_falls_back_to_false()
    {
        user_settings::common_ section;
        section.use_system_title_bar = true;
        section.read(parse(R"({"use_system_title_bar": "yes"})"));
        QCOMPARE(section.use_system_title_bar, false);
        section.read(parse(R"({"use_system_title_bar": true})"));
        QCOMPARE(section.use_system_title_bar, true);
    }

    void hardware_devices_are_read_without_a_type_check()
    {
        QCOMPARE(common_from(R"({"hw_devices": [1]})").hw_devices, (QList<settings::hw_device>{settings::hw_device()}));
        QCOMPARE(common_from(R"({"hw_devices": [{"name": "cuda", "index": 2, "enable": true}, "x"]})").hw_devices,
                 (QList<settings::hw_device>{settings::hw_device(QStringLiteral("cuda"), 2, true),
                                             settings::hw_device()}));

        user_settings::common_ section;
        section.hw_devices << settings::hw_device(QStringLiteral("old"));
        section.read(parse(R"({"hw_devices": {"name": "x"}})"));
        QVERIFY(section.hw_devices.isEmpty());
    }

    void common_writes_every_key_and_reads_back()
    {
        user_settings::common_ section;
        section.hw_devices << settings::hw_device(QStringLiteral("vaapi"), 1, true);
        section.hw_render = true;
        section.stream_data_timeout = 25;
        section.use_system_title_bar = true;
        section.watermark = QStringLiteral("/tmp/w.png");
        section.floating_views.save_on_exit = true;
        const QJsonObject o = section.write();
        QCOMPARE(o.size(), 21);
        QCOMPARE(o.value("floating_views").toObject().keys(), (QStringList{"ask_on_exit", "save_on_exit"}));
        QCOMPARE(o.value("hw_devices").toArray().size(), 1);

        user_settings::common_ back;
        back.read(o);
        QVERIFY(back.diff(section, QString()).isEmpty());
        QCOMPARE(back.hw_devices, section.hw_devices);
        QCOMPARE(back.hw_render, true);
        QCOMPARE(back.use_system_title_bar, true);
    }

    void cache_sections_need_objects()
    {
        user_settings::cache_ cache;
        cache.read(parse(R"({"events": [1], "image": {"lifetime": 9}})"));
        QCOMPARE(cache.events.count, 300);
        QCOMPARE(cache.events.enabled, true);
        QCOMPARE(cache.image.lifetime, 9);

        user_settings record;
        record.read(parse(R"({"cache": [{"events": {"count": 1}}]})"));
        QCOMPARE(record.cache.events.count, 300);
        QCOMPARE(record.cache.image.lifetime, 5);

        QCOMPARE(cache.write(), parse(R"({"events": {"count": 300, "enabled": true, "lifetime": 0},
                                          "image": {"enabled": true, "lifetime": 9}})"));
    }

    void displays_replace_profiles_only_from_an_array()
    {
        user_settings::displays_ displays;
        settings::structures::profile p;
        p.name = QStringLiteral("wall");
        displays.profiles << p;
        displays.read(parse(R"({"profiles": "x"})"));
        QCOMPARE(displays.profiles.size(), 1);
        // A non-object is left out and a profile without an id gets one: id 0 is
        // "no profile". Both count as damage, by position.
        displays.read(parse(R"({"profiles": [{"name": "a"}, 3, {"name": "b", "id": 7}]})"));
        QCOMPARE(displays.profiles.size(), 2);
        QCOMPARE(displays.profiles.at(0).name, QStringLiteral("a"));
        QVERIFY(displays.profiles.at(0).id > 7);
        QCOMPARE(displays.profiles.at(1).id, qint64(7));
        QCOMPARE(displays.damaged_positions, (QList<int>{1, 2}));
        displays.profiles[0].id = 0;
        QCOMPARE(displays.write().value("profiles").toArray().size(), 1);
        displays.read(parse(R"({"profiles": [{"name": "b", "id": 7}]})"));
        QVERIFY(displays.damaged_positions.isEmpty());
    }

    void download_path_and_list_rules()
    {
        const QString standard = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        QCOMPARE(user_settings::download_().path, standard);

        user_settings::download_ section;
        section.path = QStringLiteral("/old");
        section.list << settings::download();
        section.read(parse(R"({"path": "", "list": {"a": 1}})"));
        QCOMPARE(section.path, standard);
        QVERIFY(section.list.isEmpty());

        section.list << settings::download();
        section.read(parse(R"({"mp4_only": true})"));
        QVERIFY(section.list.isEmpty());
        QCOMPARE(section.mp4_only, true);

        section.read(parse(R"({"path": "/data/clips", "list": [{"target": "/data/clips/a.mp4"}, 1]})"));
        QCOMPARE(section.path, QStringLiteral("/data/clips"));
        QCOMPARE(section.list.size(), 2);
        QCOMPARE(section.list.at(0).target, QStringLiteral("/data/clips/a.mp4"));

        const QJsonObject o = section.write();
        QCOMPARE(o.keys(), (QStringList{"disable_dialog", "list", "mp4_only", "path", "use_suffix", "use_tmp"}));
        QCOMPARE(o.value("list").toArray().size(), 2);
    }

    void download_file_path_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected");
        QTest::newRow("path in another folder") << "/tmp/work/clip.mp4" << "/data/clips/clip.mp4";
        QTest::newRow("bare file name") << "clip.mp4" << "/data/clips/clip.mp4";
    }
    void download_file_path()
    {
        QFETCH(QString, file);
        QFETCH(QString, expected);
        user_settings::download_ section;
        section.path = QStringLiteral("/data/clips");
        QCOMPARE(section.file_path(file), QDir::toNativeSeparators(expected));
    }

    void notification_filter_rules()
    {
        user_settings::events_ events;
        events.notifications.filter << rule(ident(), 1, true, true, true, true);
        events.read(parse(R"({"notifications": {"display_time": 12}})"));
        QCOMPARE(events.notifications.filter.size(), 1);
        QCOMPARE(events.notifications.display_time, 12);

        events.read(parse(R"({"notifications": {"filter": "x"}})"));
        QVERIFY(events.notifications.filter.isEmpty());

        events.read(parse(R"({"notifications": {"filter": [{"camera": {"id": 4, "guid": "s"}, "subject": 7,
                                                             "popup": true}, 5]}})"));
        QCOMPARE(events.notifications.filter.size(), 2);
        QCOMPARE(events.notifications.filter.at(0).camera, ident(QStringLiteral("s"), 4));
        QCOMPARE(events.notifications.filter.at(0).popup, true);

        const QJsonObject o = events.write();
        QCOMPARE(o.value("notifications").toObject().keys(), (QStringList{"display_time", "filter", "sound"}));
    }

    void notification_decisions_data()
    {
        QTest::addColumn<bool>("with_rules");
        QTest::addColumn<QString>("server");
        QTest::addColumn<uint>("camera");
        QTest::addColumn<int>("subject");
        QTest::addColumn<bool>("journal");
        QTest::addColumn<bool>("popup");
        QTest::addColumn<bool>("sound");

        QTest::newRow("no rules at all") << false << QString() << 7u << 100 << true << false << false;
        QTest::newRow("first matching rule decides") << true << QString() << 7u << 100 << false << true << true;
        QTest::newRow("disabled rule silences everything")
            << true << QStringLiteral("srv") << 7u << 100 << false << false << false;
        QTest::newRow("rule flags one by one") << true << QString() << 8u << 200 << true << false << true;
        QTest::newRow("other subject of a known camera") << true << QString() << 7u << 101 << true << false << false;
        QTest::newRow("other camera with a known subject") << true << QString() << 9u << 100 << true << false
                                                           << false;
        QTest::newRow("same number on another server")
            << true << QStringLiteral("other") << 8u << 200 << true << false << false;
    }
    void notification_decisions()
    {
        QFETCH(bool, with_rules);
        QFETCH(QString, server);
        QFETCH(uint, camera);
        QFETCH(int, subject);

        user_settings::events_::notifications_ n;
        if (with_rules) {
            n.filter << rule(ident(QString(), 7), 100, true, false, true, true)
                     << rule(ident(QString(), 7), 100, true, true, false, false) // shadowed by the first
                     << rule(ident(QStringLiteral("srv"), 7), 100, false, true, true, true)
                     << rule(ident(QString(), 8), 200, true, true, false, true);
        }
        // View options of the event's camera take no part in the match.
        const auto event = make_event(ident(server, camera, common::camera::data(false, true, true)), subject);
        QTEST(n.journal_enabled(event), "journal");
        QTEST(n.popup_enabled(event), "popup");
        QTEST(n.sound_enabled(event), "sound");
    }

    void null_event_goes_nowhere()
    {
        const user_settings::events_::notifications_ n;
        QCOMPARE(n.journal_enabled(nullptr), false);
        QCOMPARE(n.popup_enabled(nullptr), false);
        QCOMPARE(n.sound_enabled(nullptr), false);
    }
};

VELUNAR_TEST(user_sections_test)
#include "test_user_sections.moc"
