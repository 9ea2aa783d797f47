#include "settings/debug_settings.h"
#include "settings/notifier.h"
#include "support/json_paths.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

using settings::debug_settings;

namespace {

using flat_map = testsupport::json_leaves;
using testsupport::flatten;
using testsupport::mistyped;
using testsupport::with_value;

QJsonObject geometry_object(int x, int y, int width, int height)
{
    return {{"maximized", false}, {"rect", QJsonObject{{"height", height}, {"width", width}, {"x", x}, {"y", y}}}};
}

// The file's keys with the values of a default record.
flat_map default_keys()
{
    flat_map keys{
        {"cameras/mark_faulted", false},
        {"cameras/read_only", false},
        {"cameras/stream_url_apps", QJsonArray()},
        {"debug_shortcuts", false},
        {"engineering_menu/quick_buttons", QJsonArray()},
        {"engineering_menu/read_only", true},
        {"extended_debug", false},
        {"logging/enable_stdout", false},
        {"logging/enabled", true},
        {"logging/force_path", ""},
        {"logging/limit_stdout_length", 0},
        {"logging/read_only", true},
        {"metrics/enabled", true},
        {"metrics/read_only", true},
        {"read_only", false},
        {"views/enable_server_views", true},
        {"views/read_only", true},
        {"windows/read_only", false},
        {"windows/app_params/linear", false},
        {"windows/app_params/read_only", true},
        {"windows/app_params/update_interval_ms", 2000},
        {"windows/events/enabled", false},
        {"windows/events/filter", 0},
        {"windows/events/height", 96},
        {"windows/events/read_only", true},
        {"windows/events/scroll", false},
        {"windows/events/sound", false},
        {"windows/events/useful_only", true},
        {"windows/logging/autoscroll", true},
        {"windows/logging/cancel_import_on_close", true},
        {"windows/logging/console", false},
        {"windows/logging/read_only", true},
        {"windows/logging/reload_on_clear", false},
        {"windows/logging/wordwrap", false},
    };
    flatten(geometry_object(500, 200, 800, 600), "windows/app_params/geometry", keys);
    flatten(geometry_object(100, 100, 1100, 700), "windows/logging/geometry", keys);
    return keys;
}

settings::structures::stream_url_app stream_app(const QString& name)
{
    settings::structures::stream_url_app app;
    app.name = name;
    app.path = "/usr/bin/" + name;
    app.args = QStringList{"%url%"};
    return app;
}

// Every field away from its default.
debug_settings changed_record()
{
    debug_settings r;
    r.read_only_flag = true;
    r.debug_shortcuts = true;
    r.extended_debug = true;
    r.cameras.read_only_flag = true;
    r.cameras.mark_faulted = true;
    r.cameras.stream_url_apps = {stream_app("mpv"), stream_app("vlc")};
    r.engineering_menu.read_only_flag = false;
    r.engineering_menu.quick_buttons = QStringList{"logs_window", "---", "extended_debug"};
    r.logging.read_only_flag = false;
    r.logging.enabled = false;
    r.logging.enable_stdout = true;
    r.logging.force_path = "/var/log/velunar";
    r.logging.limit_stdout_length = 120;
    r.metrics.read_only_flag = false;
    r.metrics.enabled = false;
    r.views.read_only_flag = false;
    r.views.enable_server_views = false;
    r.windows.read_only_flag = true;
    auto& app_params = r.windows.app_params;
    app_params.read_only_flag = false;
    app_params.geometry.rect = QRect(10, 20, 300, 400);
    app_params.geometry.maximized = true;
    app_params.linear = true;
    app_params.update_interval_ms = 0;
    auto& events = r.windows.events;
    events.read_only_flag = false;
    events.enabled = true;
    events.filter = 3;
    events.height = 40;
    events.scroll = true;
    events.sound = true;
    events.useful_only = false;
    auto& journal = r.windows.logging;
    journal.read_only_flag = false;
    journal.autoscroll = false;
    journal.cancel_import_on_close = false;
    journal.console = true;
    journal.geometry.rect = QRect(-1920, 0, 1920, 1080);
    journal.geometry.maximized = true;
    journal.reload_on_clear = true;
    journal.wordwrap = true;
    return r;
}

QJsonObject read_back(const QJsonObject& object, debug_settings r = debug_settings())
{
    r.read(object);
    return r.write();
}

} // namespace

class debug_settings_test : public QObject
{
    Q_OBJECT

private slots:
    void default_record_writes_every_key_with_its_default()
    {
        const flat_map written = flatten(debug_settings().write());
        const flat_map expected = default_keys();
        QCOMPARE(QStringList(written.keys()), QStringList(expected.keys()));
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QVERIFY2(written.value(it.key()) == it.value(), qPrintable(it.key()));
    }

    void default_read_only_flags_mark_seven_records()
    {
        const QJsonObject o = debug_settings().write();
        auto flag = [&](const QString& path) {
            const QStringList parts = path.split('/', Qt::SkipEmptyParts);
            QJsonObject at = o;
            for (const QString& part : parts)
                at = at.value(part).toObject();
            return at.value("read_only");
        };
        const QStringList marked{"engineering_menu", "logging",         "metrics",         "views",
                                 "windows/app_params", "windows/events", "windows/logging"};
        for (const QString& path : marked)
            QVERIFY2(flag(path) == QJsonValue(true), qPrintable(path));
        for (const QString& path : {QString(), QString("cameras"), QString("windows")})
            QVERIFY2(flag(path) == QJsonValue(false), qPrintable(path));
    }

    void written_record_reads_back_equal()
    {
        const QJsonObject changed = changed_record().write();
        QCOMPARE(read_back(changed), changed);
        // Every field really left its default.
        const flat_map defaults = default_keys();
        const flat_map written = flatten(changed);
        for (auto it = defaults.begin(); it != defaults.end(); ++it)
            QVERIFY2(written.value(it.key()) != it.value(), qPrintable(it.key()));
        // The defaults read over a changed record restore every field.
        QCOMPARE(read_back(debug_settings().write(), changed_record()), debug_settings().write());
    }

    void missing_or_mistyped_members_keep_the_field()
    {
        const QJsonObject changed = changed_record().write();
        QCOMPARE(read_back(QJsonObject(), changed_record()), changed);
        // Each scalar member of another type leaves its field as it was. (Lists follow
        // the list rule, geometries the geometry's own rule.)
        const flat_map leaves = flatten(changed);
        for (auto it = leaves.begin(); it != leaves.end(); ++it) {
            if (it.value().isArray() || it.key().contains("geometry/rect"))
                continue;
            const QJsonObject object = with_value(changed, it.key(), mistyped(it.value()));
            QVERIFY2(read_back(object, changed_record()) == changed, qPrintable(it.key()));
        }
    }

    void sections_are_read_only_from_objects()
    {
        const QJsonObject changed = changed_record().write();
        for (const char* section : {"cameras", "engineering_menu", "logging", "metrics", "views", "windows",
                                       "windows/app_params", "windows/events", "windows/logging",
                                       "windows/logging/geometry", "windows/app_params/geometry"}) {
            for (const QJsonValue& value : {QJsonValue(QJsonArray{1}), QJsonValue(5), QJsonValue("x")}) {
                const QJsonObject object = with_value(QJsonObject(), section, value);
                QVERIFY2(read_back(object, changed_record()) == changed, section);
            }
        }
    }

    void numbers_are_whole_32_bit_values_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QJsonValue>("expected");
        const QString limit = "logging/limit_stdout_length";
        QTest::newRow("limit") << limit << QJsonValue(120) << QJsonValue(120);
        QTest::newRow("limit negative") << limit << QJsonValue(-1) << QJsonValue(-1);
        QTest::newRow("limit fraction") << limit << QJsonValue(2.5) << QJsonValue(0);
        QTest::newRow("limit beyond 32 bits") << limit << QJsonValue(4294967296.0) << QJsonValue(0);
        QTest::newRow("limit as text") << limit << QJsonValue("120") << QJsonValue(0);
        QTest::newRow("interval") << "windows/app_params/update_interval_ms" << QJsonValue(500) << QJsonValue(500);
        QTest::newRow("interval fraction")
            << "windows/app_params/update_interval_ms" << QJsonValue(0.5) << QJsonValue(2000);
        // Values the window does not apply are still kept as they are.
        QTest::newRow("filter out of range") << "windows/events/filter" << QJsonValue(7) << QJsonValue(7);
        QTest::newRow("height out of range") << "windows/events/height" << QJsonValue(200) << QJsonValue(200);
        QTest::newRow("height beyond 32 bits")
            << "windows/events/height" << QJsonValue(3e9) << QJsonValue(96);
    }
    void numbers_are_whole_32_bit_values()
    {
        QFETCH(QString, path);
        QFETCH(QJsonValue, value);
        QFETCH(QJsonValue, expected);
        QCOMPARE(flatten(read_back(with_value(QJsonObject(), path, value))).value(path), expected);
    }

    void stdout_limit_is_stored_as_its_low_32_bits()
    {
        debug_settings r;
        r.logging.limit_stdout_length = (qint64(1) << 32) + 120;
        QCOMPARE(r.write().value("logging").toObject().value("limit_stdout_length"), QJsonValue(120));
        r.logging.limit_stdout_length = 0xFFFFFFFFLL;
        debug_settings back;
        back.read(r.write());
        QCOMPARE(back.logging.limit_stdout_length, qint64(-1));
    }

    void lists_are_emptied_by_their_section_object()
    {
        // The list rule: a present section without an array under its key empties
        // the list; a missing section keeps it.
        const auto lists = [](const debug_settings& r) {
            return qMakePair(r.cameras.stream_url_apps.size(), r.engineering_menu.quick_buttons.size());
        };
        const QList<QPair<const char*, QPair<int, int>>> cases{
            {"{}", {2, 3}},
            {R"({"cameras": {}, "engineering_menu": {}})", {0, 0}},
            {R"({"cameras": {"mark_faulted": true}})", {0, 3}},
            {R"({"engineering_menu": {"read_only": true}})", {2, 0}},
            {R"({"cameras": {"stream_url_apps": {"name": "mpv"}}})", {0, 3}},
            {R"({"engineering_menu": {"quick_buttons": "logs_window"}})", {2, 0}},
            {R"({"cameras": [], "engineering_menu": 1})", {2, 3}},
        };
        for (const auto& c : cases) {
            debug_settings r = changed_record();
            r.read(QJsonDocument::fromJson(c.first).object());
            QVERIFY2(lists(r) == c.second, c.first);
        }
    }

    void list_elements_are_read_in_order()
    {
        debug_settings r = changed_record();
        r.read(QJsonDocument::fromJson(R"({
            "cameras": {"stream_url_apps": [{"name": "ffplay", "path": "/usr/bin/ffplay"}, 5, {"name": "mpv"}]},
            "engineering_menu": {"quick_buttons": ["info", "logs_window", 7, "---", "logs_window"]}})")
                   .object());
        QCOMPARE(r.cameras.stream_url_apps.size(), 3);
        QCOMPARE(r.cameras.stream_url_apps.at(0).name, QString("ffplay"));
        QCOMPARE(r.cameras.stream_url_apps.at(0).path, QString("/usr/bin/ffplay"));
        // An element that is no object gives a default entry.
        QCOMPARE(r.cameras.stream_url_apps.at(1).write(), settings::structures::stream_url_app().write());
        QCOMPARE(r.cameras.stream_url_apps.at(2).name, QString("mpv"));
        QCOMPARE(r.engineering_menu.quick_buttons,
                 QStringList({"info", "logs_window", "", "---", "logs_window"}));
        // Written back in list order.
        QCOMPARE(read_back(r.write()), r.write());
    }

    void read_only_answers_cover_the_tree()
    {
        debug_settings r;
        QVERIFY(r.read_only(false));
        QVERIFY(!r.read_only(true));
        QVERIFY(r.windows.read_only(false));
        QVERIFY(!r.windows.read_only(true));
        // A record without sections answers its own flag either way.
        QVERIFY(r.metrics.read_only(true) && r.metrics.read_only(false));
        QVERIFY(!r.cameras.read_only(true) && !r.cameras.read_only(false));

        r.clear_read_only();
        QVERIFY(!r.read_only(false));
        QVERIFY(!r.read_only(true));
        const flat_map written = flatten(r.write());
        for (auto it = written.begin(); it != written.end(); ++it) {
            if (it.key().endsWith("read_only"))
                QVERIFY2(it.value() == QJsonValue(false), qPrintable(it.key()));
        }
    }

    void each_flag_alone_makes_the_root_read_only()
    {
        const QStringList flags{"read_only",
                                "cameras/read_only",
                                "engineering_menu/read_only",
                                "logging/read_only",
                                "metrics/read_only",
                                "views/read_only",
                                "windows/read_only",
                                "windows/app_params/read_only",
                                "windows/events/read_only",
                                "windows/logging/read_only"};
        for (const QString& flag : flags) {
            debug_settings r;
            r.clear_read_only();
            r.read(with_value(QJsonObject(), flag, true));
            QVERIFY2(r.read_only(false), qPrintable(flag));
            QCOMPARE(r.read_only(true), flag == "read_only");
            QCOMPARE(r.windows.read_only(false), flag.startsWith("windows/"));
            QCOMPARE(r.windows.read_only(true), flag == "windows/read_only");
        }
    }

    void clearing_one_window_leaves_the_others_read_only()
    {
        debug_settings r;
        r.read(QJsonDocument::fromJson(R"({"windows": {"events": {"read_only": false}}})").object());
        QVERIFY(!r.windows.events.read_only(false));
        QVERIFY(r.windows.read_only(false));
        QVERIFY(r.read_only(false));

        // windows_ clears its own flag and those of its three windows, nothing above.
        r.windows.clear_read_only();
        QVERIFY(!r.windows.read_only(false));
        QVERIFY(r.read_only(false));
        QVERIFY(r.logging.read_only(true));
    }

    void notifier_sees_only_the_extended_debug_flag()
    {
        QList<QList<settings::notify>> fired;
        settings::notifier n([&](const QList<settings::notify>& kinds) { fired << kinds; });

        debug_settings current;
        debug_settings next = changed_record();
        next.extended_debug = current.extended_debug;
        n.diff_debug(next, current);
        n.fire();
        QVERIFY(fired.isEmpty());

        next.extended_debug = !current.extended_debug;
        n.diff_debug(next, current);
        n.diff_debug(current, next);
        n.fire();
        QCOMPARE(fired, QList<QList<settings::notify>>{{settings::notify::extended_debug}});
    }
};

VELUNAR_TEST(debug_settings_test)
#include "test_debug_settings.moc"
