// The keys of the user settings record, each with its default, a changed value, the
// diff entries the change reports and what a missing or mistyped member reads as;
// every rule is walked from that one table.
#include "common/directory.h"
#include "common/view.h"
#include "settings/user_settings.h"
#include "support/json_paths.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

using settings::user_settings;

namespace {

using testsupport::mistyped;
using testsupport::with_value;

// The field keeps the value it had before the read.
const QJsonValue kept(QJsonValue::Undefined);

struct key_row {
    QString path;
    QJsonValue initial;
    QJsonValue changed;
    // What the change from the default reports; empty: the key is not compared.
    QStringList diff;
    // Read from a present parent object without the member, or with one of another type.
    QJsonValue missing = kept;
    QJsonValue wrong_type = kept;
};

QJsonObject rect_json(int x, int y, int width, int height)
{
    return {{"height", height}, {"width", width}, {"x", x}, {"y", y}};
}

QJsonValue one_element(const QJsonObject& element)
{
    return QJsonArray{element};
}

template <typename Element>
QJsonValue view_element(const QString& name)
{
    Element element;
    element.name = name;
    return one_element(element.write());
}

// Every key of the record, in the order its diff reports them.
const QList<key_row>& rows()
{
    static const QList<key_row> table = [] {
        const QJsonArray none;
        const QJsonObject zero_rect = rect_json(0, 0, 0, 0);
        const QRect main = user_settings::ui_::geom_::default_main_rect();

        common::alarm_monitor monitor;
        monitor.id = 4;
        monitor.name = "Вход";
        settings::structures::profile wall;
        wall.name = "wall";
        wall.id = 1700000000000; // a profile of id 0 is none: reading gives it an id
        settings::download clip;
        clip.target = "/data/clips/a.mp4";
        settings::structures::event_notification rule;
        rule.camera = common::camera::ident("s", 4);
        rule.subject = 7;
        rule.popup = true;
        user_settings::views_::view_template grid_template;
        grid_template.name = "2x2";
        const settings::structures::floating_window window(settings::structures::floating_window::view,
                                                          "tag:common_views_element:4",
                                                          settings::geometry(QRect(10, 20, 300, 200), true, false));
        const QJsonObject dialogs{{"login", settings::geometry(QRect(1, 2, 3, 4), true, false).write()}};
        const QJsonObject selected{{"ident", 5}, {"type", "private_views_element"}};

        return QList<key_row>{
            {"account/login", "", "me", {"account/login"}, "", ""},
            {"account/password", "", "secret", {"account/password"}, "", ""},
            {"account/server", "", "127.0.0.1:8080", {"account/server"}, "", ""},
            {"alarm_monitors", none, one_element(monitor.write()), {}},
            {"cache/events/count", 300, 1, {"cache/events/count"}},
            {"cache/events/enabled", true, false, {"cache/events/enabled"}},
            {"cache/events/lifetime", 0, 3, {"cache/events/lifetime"}},
            {"cache/image/enabled", true, false, {"cache/image/enabled"}},
            {"cache/image/lifetime", 5, 1, {"cache/image/lifetime"}},
            {"cameras", none, one_element(common::camera::ident("s", 3, common::camera::data(false)).write()), {}},
            {"common/always_show_camera_name", true, false, {"common/always_show_camera_name"}},
            {"common/always_show_player_buttons", false, true, {"common/always_show_player_buttons"}},
            {"common/autologin", false, true, {"common/autologin"}},
            {"common/fullscreen", false, true, {"common/fullscreen"}},
            {"common/hw_accel", false, true, {"common/hw_accel"}},
            {"common/hw_devices", none, one_element(settings::hw_device("vaapi", 1, true).write()), {}, none, none},
            // Follows "hw_accel" when missing or not a boolean.
            {"common/hw_render", false, true, {}, true, true},
            {"common/na_camera_check_interval", 10, 3, {"common/na_camera_check_interval"}},
            {"common/player", 1, 2, {"common/player"}},
            {"common/player_buffer_size", 0, 2, {"common/player_buffer_size"}},
            {"common/ratio", 2, 0, {"common/ratio"}},
            {"common/show_names_in_fullscreen", false, true, {"common/show_names_in_fullscreen"}},
            {"common/skip_updates_for_build", 0, 9, {"common/skip_updates_for_build"}},
            {"common/stop_view_cameras_on_focus", false, true, {"common/stop_view_cameras_on_focus"}},
            {"common/stream_data_timeout", 10, 7, {"common/stream_data_timeout"}, 10, 10},
            {"common/stream_info", false, true, {"common/stream_info"}},
            {"common/stream_reconnect_interval", 60, 5, {"common/stream_reconnect_interval"}},
            {"common/use_system_title_bar", false, true, {}, false, false},
            {"common/va_type", 1, 0, {"common/va_type"}},
            {"common/watermark", "", "w.png", {"common/watermark"}},
            {"common/floating_views/ask_on_exit", true, false, {"common/floating_views/ask_on_exit"}},
            {"common/floating_views/save_on_exit", false, true, {"common/floating_views/save_on_exit"}},
            {"displays/profiles", none, one_element(wall.write()), {"displays/profiles"}},
            {"download/disable_dialog", false, true, {"download/disable_dialog"}},
            {"download/list", none, one_element(clip.write()), {}, none, none},
            {"download/mp4_only", false, true, {"download/mp4_only"}},
            {"download/path", user_settings::download_::standard_folder(), "/data/clips", {"download/path"}},
            {"download/use_suffix", true, false, {"download/use_suffix"}},
            {"download/use_tmp", false, true, {"download/use_tmp"}},
            {"events/notifications/display_time", 30, 5, {"events/notifications/display_time"}},
            // Replaced whenever present.
            {"events/notifications/filter", none, one_element(rule.write()), {}, kept, none},
            {"events/notifications/sound", "", "a.wav", {"events/notifications/sound"}},
            {"logging/directory", "", "/var/log/velunar", {"logging/directory"}},
            {"logging/enable", false, true, {"logging/enable"}},
            {"logging/max_records", 5000, 1, {"logging/max_records"}},
            {"logging/screen_record_camera_id", 0, 1, {"logging/screen_record_camera_id"}},
            {"logging/screen_record_enable", false, true, {"logging/screen_record_enable"}},
            {"logging/screen_record_fps", 15, 5, {"logging/screen_record_fps"}},
            {"logging/rotation/compress", true, false, {"logging/rotation/compress"}},
            {"logging/rotation/delete", true, false, {"logging/rotation/delete"}},
            {"logging/rotation/delete_after", 5, 1, {"logging/rotation/delete_after"}},
            {"maps/list", none, view_element<common::view>("m"), {}},
            {"name", "", "Main", {}, "", ""},
            // Either side of the grid reports the grid.
            {"screens/grid/width", 2, 3, {"screens/grid"}},
            {"screens/grid/height", 2, 4, {"screens/grid"}},
            {"screens/sort_mode", 0, 2, {"screens/sort_mode"}},
            {"servers", none,
             one_element(settings::server("{g}", settings::account("a", "b", QString("c")), "second").write()), {}},
            {"sip/enable", true, false, {"sip/enable"}, false, false},
            {"sip/sn", "", "n", {"sip/sn"}, "", ""},
            {"sip/in_device/id", 0, 2, {}, 0, 0},
            {"sip/in_device/name", "", "headset", {}, "", ""},
            {"sip/out_device/id", 0, 3, {}, 0, 0},
            {"sip/out_device/name", "", "speakers", {}, "", ""},
            {"talk/device/name", "", "mic", {}, "", ""},
            {"ui/floating", none, one_element(window.write()),
             {"ui/floating_views, added 1", "ui/floating [dump] current/0: fullscreen: 0",
              "ui/floating [dump] current/0: ident:      tag:common_views_element:4",
              "ui/floating [dump] current/0: maximized:  1",
              R"(ui/floating [dump] current/0: rect:       {"height":200,"width":300,"x":10,"y":20})"},
             none, none},
            {"ui/geometry/main_window/fullscreen", false, true, {"ui/geometry/main_window/fullscreen"}},
            {"ui/geometry/main_window/maximized", true, false, {"ui/geometry/main_window/maximized"}},
            {"ui/geometry/main_window/rect", rect_json(main.x(), main.y(), main.width(), main.height()),
             rect_json(-1920, 0, 1920, 1080), {"ui/geometry/main_window/rect"}, zero_rect, zero_rect},
            {"ui/geometry/dialogs", QJsonObject(), dialogs, {"ui/geometry/dialogs"}, QJsonObject(), QJsonObject()},
            {"ui/sidenav/collapsed", false, true, {"ui/sidenav/collapsed"}},
            {"ui/sidenav/width", 260, 300, {"ui/sidenav/width"}},
            {"views/priv", none, view_element<common::view>("a"), {}},
            {"views/pub", none, view_element<common::directory>("g"), {}},
            {"views/selected", QJsonObject{{"ident", 0}, {"type", ""}}, selected, {}},
            {"views/templates", none, one_element(grid_template.write()), {}},
        };
    }();
    return table;
}

QJsonValue value_at(const QJsonObject& object, const QString& path)
{
    const int slash = path.indexOf('/');
    if (slash < 0)
        return object.value(path);
    return value_at(object.value(path.left(slash)).toObject(), path.mid(slash + 1));
}

QJsonObject without(QJsonObject object, const QString& path)
{
    const int slash = path.indexOf('/');
    if (slash < 0) {
        object.remove(path);
        return object;
    }
    const QString head = path.left(slash);
    object.insert(head, without(object.value(head).toObject(), path.mid(slash + 1)));
    return object;
}

QJsonObject default_object()
{
    QJsonObject object;
    for (const key_row& row : rows())
        object = with_value(object, row.path, row.initial);
    return object;
}

QJsonObject changed_object()
{
    QJsonObject object;
    for (const key_row& row : rows())
        object = with_value(object, row.path, row.changed);
    return object;
}

user_settings read_over(user_settings record, const QJsonObject& object)
{
    record.read(object);
    return record;
}

void add_rows()
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < rows().size(); ++i)
        QTest::newRow(qPrintable(rows().at(i).path)) << i;
}

} // namespace

class user_keys_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { common::register_view_meta_types(); }

    void default_record_writes_every_key_with_its_default()
    {
        QCOMPARE(user_settings().write(), default_object());
        QCOMPARE(read_over(user_settings(), QJsonObject()).write(), default_object());
    }

    void each_change_reads_back_and_reports_its_entries_data() { add_rows(); }
    void each_change_reads_back_and_reports_its_entries()
    {
        QFETCH(int, row);
        const key_row& key = rows().at(row);
        QVERIFY(key.changed != key.initial);
        const QJsonObject object = with_value(default_object(), key.path, key.changed);
        const user_settings changed = read_over(user_settings(), object);
        QCOMPARE(changed.write(), object);
        QCOMPARE(changed.diff(user_settings(), QString()), key.diff);
        // Reading the defaults over the change restores the key.
        QCOMPARE(read_over(changed, default_object()).write(), default_object());
    }

    void all_changes_report_in_table_order()
    {
        const user_settings changed = read_over(user_settings(), changed_object());
        QCOMPARE(changed.write(), changed_object());
        QStringList entries;
        for (const key_row& row : rows())
            entries += row.diff;
        QCOMPARE(changed.diff(user_settings(), QString()), entries);
    }

    void missing_member_data() { add_rows(); }
    void missing_member()
    {
        QFETCH(int, row);
        const key_row& key = rows().at(row);
        const QJsonObject object = without(changed_object(), key.path);
        // Over a default record and over a changed one, so that a kept value shows.
        for (const bool from_changed : {false, true}) {
            const user_settings before = read_over(user_settings(), from_changed ? changed_object() : QJsonObject());
            const QJsonValue expected = key.missing == kept ? value_at(before.write(), key.path) : key.missing;
            QCOMPARE(read_over(before, object).write(), with_value(changed_object(), key.path, expected));
        }
    }

    void member_of_another_type_data() { add_rows(); }
    void member_of_another_type()
    {
        QFETCH(int, row);
        const key_row& key = rows().at(row);
        const QJsonObject object = with_value(changed_object(), key.path, mistyped(key.changed));
        for (const bool from_changed : {false, true}) {
            const user_settings before = read_over(user_settings(), from_changed ? changed_object() : QJsonObject());
            const QJsonValue expected = key.wrong_type == kept ? value_at(before.write(), key.path) : key.wrong_type;
            QCOMPARE(read_over(before, object).write(), with_value(changed_object(), key.path, expected));
        }
    }

    void sections_are_read_only_from_objects()
    {
        const user_settings changed = read_over(user_settings(), changed_object());
        const QStringList sections{"account", "cache", "cache/events", "cache/image", "common",
                                   "common/floating_views", "displays", "download", "events",
                                   "events/notifications", "logging", "logging/rotation", "maps", "screens",
                                   "screens/grid", "sip", "talk", "ui", "ui/geometry", "ui/sidenav", "views"};
        for (const QString& section : sections) {
            for (const QJsonValue& value : {QJsonValue(QJsonArray{1}), QJsonValue(5), QJsonValue("x")}) {
                const QJsonObject object = with_value(changed_object(), section, value);
                QVERIFY2(read_over(changed, object).write() == changed_object(), qPrintable(section));
            }
        }
    }
};

VELUNAR_TEST(user_keys_test)
#include "test_user_keys.moc"
