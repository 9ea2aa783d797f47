// The user settings record: its JSON form, views and maps, navigation records,
// diff entries, deep copies and the readers of the user settings file.
#include "core/logs/journal.h"
#include "common/directory.h"
#include "common/view.h"
#include "settings/user_settings.h"
#include "settings/user_settings_file.h"
#include "support/test_support.h"

#include <QtCore/QJsonDocument>
#include <QtTest/QtTest>

#include <functional>
#include <stdexcept>

using settings::user_settings;
using node_tag = sidenav_tags::node_tag;
using tag = sidenav_tags::tag_compound;

namespace {

QJsonObject parse_settings(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// "level source/function: text (repeats)" of the Core records after the mark.
QStringList core_records_since(qint64 mark)
{
    QStringList texts;
    for (const logs::record& r : logs::journal::instance()->last_records(1000)) {
        if (r.id > mark && r.category == logs::category::core)
            texts << QStringLiteral("%1 %2/%3: %4 (%5)")
                         .arg(logs::level_name(r.level), r.source, r.function, r.lines.join('\n'))
                         .arg(r.repeats);
    }
    return texts;
}

// Kind and name of every element, folders with their children in brackets.
QString shape(const QList<common::element_ptr>& list)
{
    QStringList parts;
    for (const common::element_ptr& e : list) {
        if (const auto* d = dynamic_cast<const common::directory*>(e.get()))
            parts << QStringLiteral("dir %1[%2]").arg(d->name, shape(d->children));
        else if (const auto* v = dynamic_cast<const common::view*>(e.get()))
            parts << QStringLiteral("view %1#%2").arg(v->name).arg(v->id);
    }
    return parts.join(QStringLiteral(", "));
}

sidenav_tags::record nav(node_tag type, quint32 id, const QString& name, const QVariant& data = QVariant(),
                          const sidenav_tags::record_list& children = {})
{
    sidenav_tags::record r;
    r.tag = tag(type, id);
    r.name = name;
    r.data = data;
    r.children = children;
    return r;
}

common::view named_view(const QString& name)
{
    common::view v;
    v.name = name;
    return v;
}

using change = std::function<void(user_settings&)>;

struct diff_case {
    const char* name;
    change apply;
    QStringList expected;
};

// Every change the diff reports, one setting at a time, and the members it leaves out.
const QList<diff_case>& diff_cases()
{
    static const QList<diff_case> cases = {
        {"account login", [](user_settings& s) { s.account.login = "x"; }, {"account/login"}},
        {"cache events count", [](user_settings& s) { s.cache.events.count = 1; }, {"cache/events/count"}},
        {"cache events enabled", [](user_settings& s) { s.cache.events.enabled = false; }, {"cache/events/enabled"}},
        {"cache events lifetime", [](user_settings& s) { s.cache.events.lifetime = 3; }, {"cache/events/lifetime"}},
        {"cache image enabled", [](user_settings& s) { s.cache.image.enabled = false; }, {"cache/image/enabled"}},
        {"cache image lifetime", [](user_settings& s) { s.cache.image.lifetime = 1; }, {"cache/image/lifetime"}},
        {"camera names", [](user_settings& s) { s.common.always_show_camera_name = false; },
         {"common/always_show_camera_name"}},
        {"player buttons", [](user_settings& s) { s.common.always_show_player_buttons = true; },
         {"common/always_show_player_buttons"}},
        {"autologin", [](user_settings& s) { s.common.autologin = true; }, {"common/autologin"}},
        {"fullscreen", [](user_settings& s) { s.common.fullscreen = true; }, {"common/fullscreen"}},
        {"hw_accel", [](user_settings& s) { s.common.hw_accel = true; }, {"common/hw_accel"}},
        {"check interval", [](user_settings& s) { s.common.na_camera_check_interval = 3; },
         {"common/na_camera_check_interval"}},
        {"player", [](user_settings& s) { s.common.player = 2; }, {"common/player"}},
        {"buffer", [](user_settings& s) { s.common.player_buffer_size = 2; }, {"common/player_buffer_size"}},
        {"ratio", [](user_settings& s) { s.common.ratio = 0; }, {"common/ratio"}},
        {"names in fullscreen", [](user_settings& s) { s.common.show_names_in_fullscreen = true; },
         {"common/show_names_in_fullscreen"}},
        {"skipped build", [](user_settings& s) { s.common.skip_updates_for_build = 9; },
         {"common/skip_updates_for_build"}},
        {"stop on focus", [](user_settings& s) { s.common.stop_view_cameras_on_focus = true; },
         {"common/stop_view_cameras_on_focus"}},
        {"data timeout", [](user_settings& s) { s.common.stream_data_timeout = 7; }, {"common/stream_data_timeout"}},
        {"stream info", [](user_settings& s) { s.common.stream_info = true; }, {"common/stream_info"}},
        {"reconnect interval", [](user_settings& s) { s.common.stream_reconnect_interval = 5; },
         {"common/stream_reconnect_interval"}},
        {"analytics", [](user_settings& s) { s.common.va_type = 0; }, {"common/va_type"}},
        {"watermark", [](user_settings& s) { s.common.watermark = "w.png"; }, {"common/watermark"}},
        {"ask on exit", [](user_settings& s) { s.common.floating_views.ask_on_exit = false; },
         {"common/floating_views/ask_on_exit"}},
        {"save on exit", [](user_settings& s) { s.common.floating_views.save_on_exit = true; },
         {"common/floating_views/save_on_exit"}},
        {"profile added", [](user_settings& s) { s.displays.profiles << settings::structures::profile(); },
         {"displays/profiles"}},
        {"download dialog", [](user_settings& s) { s.download.disable_dialog = true; }, {"download/disable_dialog"}},
        {"mp4 only", [](user_settings& s) { s.download.mp4_only = true; }, {"download/mp4_only"}},
        {"download path", [](user_settings& s) { s.download.path = "/x"; }, {"download/path"}},
        {"suffix", [](user_settings& s) { s.download.use_suffix = false; }, {"download/use_suffix"}},
        {"tmp", [](user_settings& s) { s.download.use_tmp = true; }, {"download/use_tmp"}},
        {"display time", [](user_settings& s) { s.events.notifications.display_time = 5; },
         {"events/notifications/display_time"}},
        {"sound", [](user_settings& s) { s.events.notifications.sound = "a.wav"; }, {"events/notifications/sound"}},
        {"log directory", [](user_settings& s) { s.logging.directory = "/l"; }, {"logging/directory"}},
        {"log enable", [](user_settings& s) { s.logging.enable = true; }, {"logging/enable"}},
        {"max records", [](user_settings& s) { s.logging.max_records = 1; }, {"logging/max_records"}},
        {"record camera", [](user_settings& s) { s.logging.screen_record_camera_id = 1; },
         {"logging/screen_record_camera_id"}},
        {"record enable", [](user_settings& s) { s.logging.screen_record_enable = true; },
         {"logging/screen_record_enable"}},
        {"record fps", [](user_settings& s) { s.logging.screen_record_fps = 5; }, {"logging/screen_record_fps"}},
        {"compress", [](user_settings& s) { s.logging.rotation.compress = false; }, {"logging/rotation/compress"}},
        {"delete", [](user_settings& s) { s.logging.rotation.delete_ = false; }, {"logging/rotation/delete"}},
        {"delete after", [](user_settings& s) { s.logging.rotation.delete_after = 1; },
         {"logging/rotation/delete_after"}},
        {"screens width", [](user_settings& s) { s.screens.width = 3; }, {"screens/grid"}},
        {"screens both sides",
         [](user_settings& s) {
             s.screens.width = 3;
             s.screens.height = 4;
         },
         {"screens/grid", "screens/grid"}},
        {"sort mode", [](user_settings& s) { s.screens.sort_mode = 2; }, {"screens/sort_mode"}},
        {"sip enable", [](user_settings& s) { s.sip.enable = !s.sip.enable; }, {"sip/enable"}},
        {"sip sn", [](user_settings& s) { s.sip.sn = "n"; }, {"sip/sn"}},
        {"main window", [](user_settings& s) { s.ui.geometry.main_window.rect.moveTo(1, 1); },
         {"ui/geometry/main_window/rect"}},
        {"main window maximized", [](user_settings& s) { s.ui.geometry.main_window.maximized = false; },
         {"ui/geometry/main_window/maximized"}},
        {"dialog geometry",
         [](user_settings& s) { s.ui.geometry.set_dialog_geometry("d", settings::geometry(QRect(), false, false)); },
         {"ui/geometry/dialogs"}},
        {"sidenav collapsed", [](user_settings& s) { s.ui.sidenav.collapsed = true; }, {"ui/sidenav/collapsed"}},
        {"sidenav width", [](user_settings& s) { s.ui.sidenav.width = 1; }, {"ui/sidenav/width"}},
        // Left out of the comparison.
        {"hw_devices", [](user_settings& s) { s.common.hw_devices << settings::hw_device("x"); }, {}},
        {"hw_render", [](user_settings& s) { s.common.hw_render = true; }, {}},
        {"system title bar", [](user_settings& s) { s.common.use_system_title_bar = true; }, {}},
        {"download list", [](user_settings& s) { s.download.list << settings::download(); }, {}},
        {"events filter",
         [](user_settings& s) { s.events.notifications.filter << settings::structures::event_notification(); },
         {}},
        {"alarm monitors", [](user_settings& s) { s.alarm_monitors << common::alarm_monitor(); }, {}},
        {"cameras", [](user_settings& s) { s.cameras << common::camera::ident("", 3); }, {}},
        {"maps", [](user_settings& s) { s.maps.list << std::make_shared<common::view>(); }, {}},
        {"name", [](user_settings& s) { s.name = "main"; }, {}},
        {"servers", [](user_settings& s) { s.servers << settings::server(); }, {}},
        {"talk", [](user_settings& s) { s.talk.device = "mic"; }, {}},
        {"views", [](user_settings& s) { s.views.selected = tag(node_tag::private_views_element, 2); }, {}},
        {"sip device", [](user_settings& s) { s.sip.in_device.name = "headset"; }, {}},
    };
    return cases;
}

} // namespace

class user_settings_test : public QObject
{
    Q_OBJECT

private:
    testsupport::temp_dir dir;

private slots:
    void initTestCase()
    {
        logs::journal::instance()->set_stdout_enabled(false);
        common::register_view_meta_types();
    }

    void empty_element_reads_as_the_defaults()
    {
        user_settings read;
        read.read(QJsonObject());
        const user_settings defaults;
        QCOMPARE(read.write(), defaults.write());
        QVERIFY(read.diff(defaults, QString()).isEmpty());
    }

    void writes_all_keys_and_reads_back()
    {
        user_settings s;
        s.account = settings::account(QStringLiteral("srv"), QStringLiteral("me"), QStringLiteral("pw"));
        s.alarm_monitors << common::alarm_monitor();
        s.alarm_monitors[0].id = 4;
        s.cameras << common::camera::ident(QString(), 3, common::camera::data(false, true, false));
        s.name = QStringLiteral("Main");
        s.servers << settings::server(QStringLiteral("{g}"), settings::account(), QStringLiteral("second"));
        s.talk.device = QStringLiteral("mic");
        s.common.stream_data_timeout = 0;
        s.maps.list << std::make_shared<common::directory>();
        s.views.pub << std::make_shared<common::view>(named_view(QStringLiteral("v")));
        s.views.selected = tag(node_tag::common_views_element, 9);
        user_settings::views_::view_template t;
        t.name = QStringLiteral("t");
        s.views.templates << t;

        const QJsonObject o = s.write();
        QCOMPARE(o.keys(), (QStringList{"account", "alarm_monitors", "cache", "cameras", "common", "displays",
                                        "download", "events", "logging", "maps", "name", "screens", "servers",
                                        "sip", "talk", "ui", "views"}));
        QCOMPARE(o.value("views").toObject().keys(), (QStringList{"priv", "pub", "selected", "templates"}));
        QCOMPARE(o.value("cameras").toArray().first().toObject().value("light"), QJsonValue(false));

        user_settings back;
        back.read(o);
        QCOMPARE(back.write(), o);
        QCOMPARE(back.alarm_monitor_index(4), 0);
        QCOMPARE(back.alarm_monitor_index(5), -1);
        // A stored 0 stays 0; only a missing key reads as 10.
        QCOMPARE(back.common.stream_data_timeout, 0);
    }

    void list_elements_that_are_not_objects_read_as_defaults()
    {
        user_settings s;
        s.read(parse_settings(R"({"alarm_monitors": [1, {"id": 3}], "servers": ["x"], "cameras": [{"id": 5}, 2],
                         "name": 5})"));
        QCOMPARE(s.alarm_monitors.size(), 2);
        QCOMPARE(s.alarm_monitors.at(0), common::alarm_monitor());
        QCOMPARE(s.alarm_monitors.at(1).id, 3);
        QCOMPARE(s.servers.size(), 1);
        QCOMPARE(s.cameras, (QList<common::camera::ident>{common::camera::ident(QString(), 5), {}}));
        QCOMPARE(s.name, QString());
    }

    void view_types_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("priv");
        QTest::addColumn<QString>("pub");
        QTest::addColumn<int>("missing_type_errors");

        QTest::newRow("text and number types read alike")
            << QByteArray(R"({"priv": [{"type": "view", "name": "a", "id": 1}, {"type": "group", "name": "g"}],
                              "pub": [{"type": 2, "name": "a", "id": 1}, {"type": 1, "name": "g"}]})")
            << "view a#1, dir g[]"
            << "view a#1, dir g[]" << 0;
        QTest::newRow("missing type is skipped with an error")
            << QByteArray(R"({"priv": [{"name": "x"}, {"type": "view", "name": "b"}]})") << "view b#0" << "" << 1;
        QTest::newRow("an element that is not an object has no type")
            << QByteArray(R"({"pub": [7]})") << "" << "" << 1;
        QTest::newRow("unknown types are skipped silently")
            << QByteArray(R"({"priv": [{"type": "folder"}, {"type": 3}, {"type": 1.5}, {"type": true}]})") << ""
            << "" << 0;
        QTest::newRow("group children")
            << QByteArray(R"({"pub": [{"type": "group", "name": "g", "childs": [{"type": 2, "name": "c"}]}]})") << ""
            << "dir g[view c#0]" << 0;
    }
    void view_types()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, missing_type_errors);
        const qint64 mark = testsupport::journal_mark();
        user_settings::views_ views;
        views.read(QJsonDocument::fromJson(json).object());
        QTEST(shape(views.priv), "priv");
        QTEST(shape(views.pub), "pub");

        QStringList expected;
        if (missing_type_errors > 0)
            expected << QStringLiteral("error Settings/load_views: Missing \"type\" from view record (%1)")
                            .arg(missing_type_errors - 1);
        QCOMPARE(core_records_since(mark), expected);
    }

    void repeated_missing_types_fold_into_one_record()
    {
        const qint64 mark = testsupport::journal_mark();
        user_settings::views_ views;
        views.read(parse_settings(R"({"priv": [{}, {}], "pub": [{"name": "x"}]})"));
        QCOMPARE(core_records_since(mark),
                 QStringList{"error Settings/load_views: Missing \"type\" from view record (2)"});
    }

    void templates_selection_and_untouched_keys()
    {
        user_settings::views_ views;
        views.pub << std::make_shared<common::view>();
        views.read(parse_settings(R"({"pub": "x", "templates": [{"name": "2x2", "grid": {}}, {"name": ""}, {"grid": {}}, 4],
                            "selected": {"type": "private_views_element", "ident": 5}})"));
        QCOMPARE(views.pub.size(), 1);
        QCOMPARE(views.templates.size(), 1);
        QCOMPARE(views.templates.first().name, QStringLiteral("2x2"));
        QCOMPARE(views.selected, tag(node_tag::private_views_element, 5));

        views.read(parse_settings(R"({"selected": {"type": "nothing", "ident": 6}})"));
        QCOMPARE(views.selected, tag(node_tag::none, 6));
        QCOMPARE(user_settings::views_().write().value("selected").toObject(), parse_settings(R"({"type": "", "ident": 0})"));
    }

    void maps_take_number_types_only()
    {
        user_settings::maps_ maps;
        maps.read(parse_settings(R"({"list": [{"type": "view"}, {"type": 2, "name": "m"}, {"type": 1, "name": "d"},
                                     {"type": 9}, {}]})"));
        QCOMPARE(shape(maps.list), QStringLiteral("view m#0, dir d[]"));
        maps.read(parse_settings(R"({"list": {}})"));
        QCOMPARE(maps.list.size(), 2);
    }

    void navigation_records_become_views()
    {
        user_settings::views_ views;
        const sidenav_tags::record_list records = {
            nav(node_tag::private_views_dir, 1, QStringLiteral("folder"), QVariant(),
                {nav(node_tag::private_views_element, 11, QStringLiteral("ignored"),
                     QVariant::fromValue(named_view(QStringLiteral("inner"))))}),
            nav(node_tag::common_views_element, 12, QStringLiteral("x"), QVariant(QStringLiteral("not a view"))),
        };
        views.set_list(0, records);
        QVERIFY(views.priv.isEmpty() && views.pub.isEmpty());

        views.set_list(2, records);
        QCOMPARE(shape(views.priv), QStringLiteral("dir folder[view inner#11], view #12"));
        QCOMPARE(views.priv.first()->type, int(common::element::directory_kind));
        QCOMPARE(views.priv.last()->type, int(common::element::view_kind));
        QVERIFY(views.pub.isEmpty());

        views.set_list(1, records.mid(1));
        QCOMPARE(shape(views.pub), QStringLiteral("view #12"));
        QCOMPARE(views.priv.size(), 2);
    }

    void foreign_navigation_record_is_refused()
    {
        user_settings::views_ views;
        views.pub << std::make_shared<common::view>();
        const sidenav_tags::record_list records = {
            nav(node_tag::common_views_element, 1, QString(), QVariant::fromValue(named_view(QStringLiteral("a")))),
            nav(node_tag::cameras_element, 42, QString()),
            nav(node_tag::common_views_element, 2, QString()),
        };
        try {
            views.set_list(1, records);
            QFAIL("no exception");
        } catch (const std::invalid_argument& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Invalid element type for 11:42"));
        }
        QCOMPARE(shape(views.pub), QStringLiteral("view a#1"));
    }

    void copies_share_elements_until_deep_copied()
    {
        user_settings original;
        auto folder = std::make_shared<common::directory>();
        folder->name = QStringLiteral("f");
        folder->children << std::make_shared<common::view>(named_view(QStringLiteral("inner")));
        original.views.priv << folder;
        original.views.pub << std::make_shared<common::view>(named_view(QStringLiteral("pub")));
        original.maps.list << std::make_shared<common::view>(named_view(QStringLiteral("map")));

        const user_settings shallow = original;
        QCOMPARE(shallow.views.priv.first().get(), folder.get());

        user_settings deep = original.deep_copy();
        QCOMPARE(deep.write(), original.write());
        QVERIFY(deep.views.priv.first() != original.views.priv.first());
        static_cast<common::view&>(*static_cast<common::directory&>(*deep.views.priv.first()).children.first()).name =
            QStringLiteral("changed");
        static_cast<common::view&>(*deep.views.pub.first()).name = QStringLiteral("changed");
        static_cast<common::view&>(*deep.maps.list.first()).name = QStringLiteral("changed");
        QCOMPARE(shape(original.views.priv), QStringLiteral("dir f[view inner#0]"));
        QCOMPARE(shape(original.views.pub), QStringLiteral("view pub#0"));
        QCOMPARE(shape(original.maps.list), QStringLiteral("view map#0"));
        QCOMPARE(shape(deep.views.priv), QStringLiteral("dir f[view changed#0]"));
    }

    void diff_entries_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < diff_cases().size(); ++i)
            QTest::newRow(diff_cases().at(i).name) << i;
    }
    void diff_entries()
    {
        QFETCH(int, row);
        const diff_case& c = diff_cases().at(row);
        const user_settings current;
        user_settings next = current;
        c.apply(next);
        QCOMPARE(next.diff(current, QString()), c.expected);
    }

    void diff_lists_sections_in_order_under_the_path()
    {
        const user_settings current;
        user_settings next = current;
        next.ui.sidenav.collapsed = true;
        next.sip.sn = QStringLiteral("n");
        next.screens.sort_mode = 1;
        next.logging.enable = true;
        next.events.notifications.sound = QStringLiteral("s");
        next.download.use_tmp = true;
        next.displays.profiles << settings::structures::profile();
        next.common.watermark = QStringLiteral("w");
        next.cache.image.lifetime = 1;
        next.account.server = QStringLiteral("s");
        const QStringList expected = {"account/server",
                                      "cache/image/lifetime",
                                      "common/watermark",
                                      "displays/profiles",
                                      "download/use_tmp",
                                      "events/notifications/sound",
                                      "logging/enable",
                                      "screens/sort_mode",
                                      "sip/sn",
                                      "ui/sidenav/collapsed"};
        QCOMPARE(next.diff(current, QString()), expected);

        QStringList under_path;
        for (const QString& entry : expected)
            under_path << QStringLiteral("user/") + entry;
        QCOMPARE(next.diff(current, QStringLiteral("user")), under_path);
    }

    void stored_accounts_file()
    {
        const QByteArray file = R"({"version": 3, "accounts": [
            {"account": {"server": "a", "login": "one", "password": "x"}, "name": "first"},
            {"account": {"server": "a", "login": ""}},
            {"account": {"server": "b", "login": "one"}, "common": {}},
            {"account": {"server": "a", "login": "one"}, "name": "again"},
            "junk"
        ]})";
        QVERIFY(dir.write(QStringLiteral("velunar.user.json"), file));
        const QString path = dir.file(QStringLiteral("velunar.user.json"));

        QCOMPARE(settings::read_accounts_array(path).size(), 5);
        const QList<settings::account> stored = settings::read_stored_accounts(path);
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored.at(0).to_string(), QStringLiteral("one@a"));
        QCOMPARE(stored.at(1).to_string(), QStringLiteral("one@b"));

        // The password does not take part in the lookup.
        const user_settings first = settings::read_account_settings(
            path, settings::account(QStringLiteral("a"), QStringLiteral("one"), QStringLiteral("other")));
        QCOMPARE(first.name, QStringLiteral("first"));
        QCOMPARE(settings::read_account_settings(
                     path, settings::account(QStringLiteral("b"), QStringLiteral("one"), QString()))
                     .common.stream_data_timeout,
                 10);
        QVERIFY_EXCEPTION_THROWN(
            settings::read_account_settings(path, settings::account(QStringLiteral("c"), QStringLiteral("one"),
                                                                    QString())),
            std::invalid_argument);
    }

    void unusable_files_hold_no_accounts_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not json") << QByteArray("{accounts");
        QTest::newRow("array document") << QByteArray(R"([{"accounts": []}])");
        QTest::newRow("accounts not an array") << QByteArray(R"({"accounts": {}})");
    }
    void unusable_files_hold_no_accounts()
    {
        QFETCH(QByteArray, content);
        QVERIFY(dir.write(QStringLiteral("bad.json"), content));
        const QString path = dir.file(QStringLiteral("bad.json"));
        QVERIFY(settings::read_accounts_array(path).isEmpty());
        QVERIFY(settings::read_stored_accounts(path).isEmpty());
        QVERIFY(settings::read_accounts_array(dir.file(QStringLiteral("missing.json"))).isEmpty());
        try {
            settings::read_account_settings(path, settings::account());
            QFAIL("no exception");
        } catch (const std::invalid_argument& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Requested account not found"));
        }
    }
};

VELUNAR_TEST(user_settings_test)
#include "test_user_settings.moc"
