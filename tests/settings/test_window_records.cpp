#include "serialization/json_forms.h"
#include "settings/structures/constants.h"
#include "settings/structures/event_notification.h"
#include "settings/structures/floating_window.h"
#include "settings/structures/stream_url_app.h"
#include "support/test_support.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtTest/QtTest>

using namespace settings::structures;
using tag = sidenav_tags::tag_compound;
using node_tag = sidenav_tags::node_tag;

class window_records_test : public QObject
{
    Q_OBJECT

private slots:
    void idents_round_trip_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("built");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<tag>("tag_of_ident");

        const QString uuid = QStringLiteral("{6f1c2a3e-0b7d-4c8e-9a1f-2d3c4b5a6e7f}");
        QTest::newRow("guard monitor of the main server")
            << int(floating_window::guard_monitor) << floating_window::server_ident(QString(), QString())
            << QStringLiteral("server:main") << ident_kind::server << QStringLiteral("main") << tag();
        QTest::newRow("plan of another server")
            << int(floating_window::plan) << floating_window::server_ident(uuid, QStringLiteral("7"))
            << QString(QStringLiteral("server:") + uuid + QStringLiteral(":7")) << ident_kind::server
            << QString(uuid + QStringLiteral(":7")) << tag();
        QTest::newRow("plan of the main server")
            << int(floating_window::plan) << floating_window::server_ident(QString(), QStringLiteral("12"))
            << QStringLiteral("server:main:12") << ident_kind::server << QStringLiteral("main:12") << tag();
        QTest::newRow("common view")
            << int(floating_window::view) << floating_window::tag_ident(tag(node_tag::common_views_element, 7))
            << QStringLiteral("tag:common_views_element:7") << ident_kind::tag
            << QStringLiteral("common_views_element:7") << tag(node_tag::common_views_element, 7);
        QTest::newRow("map with a large id")
            << int(floating_window::map) << floating_window::tag_ident(tag(node_tag::maps_and_plans_map, 4294967295u))
            << QStringLiteral("tag:maps_and_plans_map:4294967295") << ident_kind::tag
            << QStringLiteral("maps_and_plans_map:4294967295") << tag(node_tag::maps_and_plans_map, 4294967295u);
        QTest::newRow("report")
            << int(floating_window::report) << floating_window::report_ident(QStringLiteral("3"))
            << QStringLiteral("report:3") << ident_kind::report << QStringLiteral("3") << tag();
        QTest::newRow("events") << int(floating_window::events) << QString() << QString() << QString() << QString()
                                << tag();
    }
    void idents_round_trip()
    {
        QFETCH(int, type);
        QFETCH(QString, built);
        QFETCH(QString, expected);
        QFETCH(QString, kind);
        QFETCH(QString, value);
        QFETCH(tag, tag_of_ident);
        QCOMPARE(built, expected);

        const floating_window w(type, built, settings::geometry(QRect(10, 20, 640, 480), true, false));
        floating_window back;
        back.read(QJsonDocument::fromJson(QJsonDocument(w.write()).toJson()).object());
        QVERIFY(!(back != w));
        QCOMPARE(back.ident, expected);
        QCOMPARE(back.type, type);
        if (!kind.isEmpty())
            QVERIFY(back.ident_is(kind));
        QCOMPARE(back.ident_value(), value);
        QCOMPARE(back.ident_tag(), tag_of_ident);
    }

    void server_names_in_idents()
    {
        QCOMPARE(floating_window::server_of(QStringLiteral("main")), QString());
        QCOMPARE(floating_window::server_of(QStringLiteral("Main")), QStringLiteral("Main"));
        const floating_window w(floating_window::plan, floating_window::server_ident(QString(), QStringLiteral("12")),
                                settings::geometry());
        const QStringList parts = w.ident_value().split(QLatin1Char(':'));
        QCOMPARE(floating_window::server_of(parts.at(0)), QString());
        QCOMPARE(parts.at(1), QStringLiteral("12"));
        QVERIFY(!w.ident_is(QStringLiteral("Server")));
        QVERIFY(!w.ident_is(QStringLiteral("serv")));
    }

    void odd_tag_idents_give_the_zero_tag_data()
    {
        QTest::addColumn<QString>("ident");
        QTest::addColumn<tag>("expected");
        QTest::newRow("four parts") << QStringLiteral("tag:common_views_element:7:1") << tag();
        QTest::newRow("type not for windows") << QStringLiteral("tag:private_views:7") << tag();
        QTest::newRow("unknown type") << QStringLiteral("tag:nonsense:7") << tag();
        QTest::newRow("server ident") << QStringLiteral("server:main:7") << tag();
        QTest::newRow("no id") << QStringLiteral("tag:alarm_monitor:") << tag(node_tag::alarm_monitor, 0);
        QTest::newRow("words for id") << QStringLiteral("tag:private_views_element:x1")
                                      << tag(node_tag::private_views_element, 0);
        QTest::newRow("negative id") << QStringLiteral("tag:alarm_monitor:-1") << tag(node_tag::alarm_monitor, 0);
    }
    void odd_tag_idents_give_the_zero_tag()
    {
        QFETCH(QString, ident);
        QFETCH(tag, expected);
        floating_window w;
        w.ident = ident;
        QCOMPARE(w.ident_tag(), expected);
    }

    void tag_idents_only_for_window_kinds()
    {
        QCOMPARE(floating_window::tag_ident(tag(node_tag::private_views, 5)), QString());
        QCOMPARE(floating_window::tag_ident(tag(node_tag::alarm_monitor, 2)), QStringLiteral("tag:alarm_monitor:2"));
        QCOMPARE(floating_window::tag_ident(tag(node_tag::private_views_element, 9)),
                 QStringLiteral("tag:private_views_element:9"));
    }

    void window_kinds_and_diff()
    {
        floating_window none;
        QCOMPARE(none.write().value(QStringLiteral("type")).toString(), QString());
        floating_window back(floating_window::view, QStringLiteral("x"), settings::geometry());
        back.read(none.write());
        QCOMPARE(back.type, 0);
        back.read({{QStringLiteral("type"), QStringLiteral("VIEW")}});
        QCOMPARE(back.type, 0);
        back.read({{QStringLiteral("type"), QStringLiteral("monitoring")}});
        QCOMPARE(back.type, int(floating_window::monitoring));
        QCOMPARE(back.ident, QString()); // kept from the first read

        floating_window a(floating_window::events, QString(), settings::geometry(QRect(0, 0, 10, 10), false, false));
        floating_window b = a;
        QVERIFY(a.diff(b, QString()).isEmpty());
        b.geometry.fullscreen = true;
        b.ident = QStringLiteral("report:1");
        b.type = floating_window::report;
        QCOMPARE(b.diff(a, QStringLiteral("ui/floating")),
                 (QStringList{QStringLiteral("ui/floating/geometry"), QStringLiteral("ui/floating/ident"),
                              QStringLiteral("ui/floating/type")}));
        QVERIFY(a != b);
    }

    void notification_rule()
    {
        event_notification n;
        n.camera = common::camera::ident(QStringLiteral("{srv}"), 12);
        n.camera.data.light = false;
        n.enabled = n.popup = true;
        n.subject = 1001;
        const QJsonObject o = n.write();
        QCOMPARE(settings::json_text(o.value(QStringLiteral("camera")).toObject()),
                 QStringLiteral("{\"guid\":\"{srv}\",\"id\":12}"));
        QCOMPARE(o.keys(), (QStringList{QStringLiteral("camera"), QStringLiteral("enabled"), QStringLiteral("journal"),
                                        QStringLiteral("popup"), QStringLiteral("sound"), QStringLiteral("subject")}));

        event_notification back;
        back.read(o);
        QCOMPARE(back.camera, n.camera);
        QVERIFY(back.enabled && back.popup && !back.sound && !back.journal);
        QCOMPARE(back.subject, 1001);

        back.read({{QStringLiteral("sound"), true}});
        QCOMPARE(back.camera, n.camera); // no "camera": kept
        QVERIFY(back.sound && back.enabled);
        QCOMPARE(back.subject, 1001);
    }

    void stream_application_arguments()
    {
        stream_url_app app;
        app.name = QStringLiteral("VLC");
        app.path = QStringLiteral("vlc");
        app.args = QStringList{QStringLiteral("--no-audio"), QStringLiteral("%url%"), QStringLiteral("--meta-title=%url% (%url%)")};
        QVERIFY(app.uses_url());
        QCOMPARE(app.arguments(QStringLiteral("rtsp://h/1")),
                 (QStringList{QStringLiteral("--no-audio"), QStringLiteral("rtsp://h/1"),
                              QStringLiteral("--meta-title=rtsp://h/1 (rtsp://h/1)")}));
        QCOMPARE(app.args.at(1), QStringLiteral("%url%")); // the record itself is unchanged

        app.args = QStringList{QStringLiteral("%URL%"), QStringLiteral("-v")};
        QVERIFY(!app.uses_url());
        QCOMPARE(app.arguments(QStringLiteral("x")), app.args);
    }

    void stream_application_json_and_meta_type()
    {
        stream_url_app app;
        app.console = true;
        app.name = QStringLiteral("ffplay");
        app.path = QStringLiteral("/usr/bin/ffplay");
        app.args = QStringList{QStringLiteral("-i"), QStringLiteral("%url%")};
        QCOMPARE(QJsonDocument(app.write()).toJson(QJsonDocument::Compact),
                 QByteArray(R"({"args":["-i","%url%"],"console":true,"name":"ffplay","path":"/usr/bin/ffplay"})"));
        stream_url_app back;
        back.args = QStringList{QStringLiteral("old")};
        back.read(app.write());
        QCOMPARE(back.args, app.args);
        QVERIFY(back.console);
        QCOMPARE(back.name, app.name);
        QCOMPARE(back.path, app.path);
        back.read({{QStringLiteral("args"), 1}, {QStringLiteral("console"), 1}, {QStringLiteral("path"), true}});
        QVERIFY(back.args.isEmpty());
        QCOMPARE(back.name, app.name);
        QCOMPARE(back.path, app.path);
        QVERIFY(back.console);

        stream_url_app::register_meta_type();
        QVERIFY(QMetaType::type("settings::structures::stream_url_app") != QMetaType::UnknownType);
        QCOMPARE(QVariant::fromValue(app).value<stream_url_app>().args, app.args);
    }

    void stream_address_reaches_the_program_as_one_argument()
    {
        // The address is handed over as one argument: nothing in it is interpreted.
        const QString printf_path = QStandardPaths::findExecutable(QStringLiteral("printf"));
        if (printf_path.isEmpty())
            QSKIP("printf is not installed");
        stream_url_app app;
        app.path = printf_path;
        app.args = QStringList{QStringLiteral("%s|"), QStringLiteral("%url%")};
        const QString url = QStringLiteral("rtsp://h/1?a=1&b=2; echo hacked $(id) `id` \"q\" 'q'");
        QProcess process;
        process.start(app.path, app.arguments(url));
        QVERIFY(process.waitForFinished(testsupport::process_deadline_ms));
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), url + QLatin1Char('|'));
    }
};

VELUNAR_TEST(window_records_test)
#include "test_window_records.moc"
