// The kinds of change that the notifier raises for two user settings records.
#include "settings/notifier.h"
#include "settings/user_settings.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

#include <functional>

using settings::notify;
using settings::user_settings;

namespace {

using change = std::function<void(user_settings&)>;

struct kind_case {
    const char* name;
    change apply;
    QList<notify> expected;
};

const QList<kind_case>& kind_cases()
{
    static const QList<kind_case> cases = {
        {"alarm monitor added", [](user_settings& s) { s.alarm_monitors << common::alarm_monitor(); },
         {notify::alarm_monitors}},
        {"alarm monitor changed", [](user_settings& s) { s.alarm_monitors[0].grid_side = 3; },
         {notify::alarm_monitors}},
        {"alarm monitor filter changed",
         [](user_settings& s) { s.alarm_monitors[0].filter << common::alarm_monitor::event_filter(); },
         {notify::alarm_monitors}},
        {"sip enable", [](user_settings& s) { s.sip.enable = !s.sip.enable; }, {notify::sip_enable}},
        {"sip input id", [](user_settings& s) { s.sip.in_device.id = 2; }, {notify::sip_devices}},
        {"sip input name", [](user_settings& s) { s.sip.in_device.name = "mic"; }, {notify::sip_devices}},
        {"sip output id", [](user_settings& s) { s.sip.out_device.id = 2; }, {notify::sip_devices}},
        {"sip output name", [](user_settings& s) { s.sip.out_device.name = "spk"; }, {notify::sip_devices}},
        {"both sip devices", [](user_settings& s) { s.sip.in_device.id = s.sip.out_device.id = 3; },
         {notify::sip_devices}},
        {"display time", [](user_settings& s) { s.events.notifications.display_time = 1; },
         {notify::notification_display_time}},
        {"check interval", [](user_settings& s) { s.common.na_camera_check_interval = 1; },
         {notify::na_camera_check_interval}},
        {"camera names", [](user_settings& s) { s.common.always_show_camera_name = false; },
         {notify::always_show_camera_name}},
        {"player buttons", [](user_settings& s) { s.common.always_show_player_buttons = true; },
         {notify::always_show_player_buttons}},
        {"hardware device added", [](user_settings& s) { s.common.hw_devices << settings::hw_device("cuda"); },
         {notify::hw_devices}},
        {"hardware device switched", [](user_settings& s) { s.common.hw_devices[0].enable = true; },
         {notify::hw_devices}},
        {"buffer", [](user_settings& s) { s.common.player_buffer_size = 3; }, {notify::player_buffer_size}},
        {"data timeout", [](user_settings& s) { s.common.stream_data_timeout = 3; }, {notify::stream_data_timeout}},
        {"stream info", [](user_settings& s) { s.common.stream_info = true; }, {notify::stream_info}},
        {"system title bar", [](user_settings& s) { s.common.use_system_title_bar = true; },
         {notify::use_system_title_bar}},
        {"player kind", [](user_settings& s) { s.common.player = 0; }, {}},
        {"ratio", [](user_settings& s) { s.common.ratio = 0; }, {}},
        {"sip sn", [](user_settings& s) { s.sip.sn = "x"; }, {}},
        {"notification sound", [](user_settings& s) { s.events.notifications.sound = "x"; }, {}},
        {"hw_render", [](user_settings& s) { s.common.hw_render = true; }, {}},
        {"views", [](user_settings& s) { s.views.selected.id = 4; }, {}},
    };
    return cases;
}

// The current record of the cases: one alarm monitor and one hardware device.
user_settings current_record()
{
    user_settings s;
    s.alarm_monitors << common::alarm_monitor();
    s.common.hw_devices << settings::hw_device(QStringLiteral("vaapi"));
    return s;
}

} // namespace

class notifier_user_test : public QObject
{
    Q_OBJECT

private slots:
    void kinds_of_one_change_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < kind_cases().size(); ++i)
            QTest::newRow(kind_cases().at(i).name) << i;
    }
    void kinds_of_one_change()
    {
        QFETCH(int, row);
        const kind_case& c = kind_cases().at(row);
        const user_settings current = current_record();
        user_settings next = current;
        c.apply(next);
        settings::notifier n(nullptr);
        n.diff_user(next, current);
        QCOMPARE(n.queued(), c.expected);
    }

    void every_kind_in_fixed_order_and_once()
    {
        const user_settings current = current_record();
        user_settings next = current;
        next.common.use_system_title_bar = true;
        next.common.stream_info = true;
        next.common.stream_data_timeout = 9;
        next.common.player_buffer_size = 2;
        next.common.hw_devices.clear();
        next.common.always_show_player_buttons = true;
        next.common.always_show_camera_name = false;
        next.common.na_camera_check_interval = 2;
        next.events.notifications.display_time = 3;
        next.sip.out_device.name = QStringLiteral("spk");
        next.sip.enable = !next.sip.enable;
        next.alarm_monitors.clear();

        QList<QList<notify>> fired;
        settings::notifier n([&](const QList<notify>& kinds) { fired << kinds; });
        n.add(notify::stream_info);
        n.diff_user(next, current);
        n.diff_user(next, current);
        n.fire();
        const QList<notify> expected = {
            notify::stream_info,
            notify::alarm_monitors,
            notify::sip_enable,
            notify::sip_devices,
            notify::notification_display_time,
            notify::na_camera_check_interval,
            notify::always_show_camera_name,
            notify::always_show_player_buttons,
            notify::hw_devices,
            notify::player_buffer_size,
            notify::stream_data_timeout,
            notify::use_system_title_bar,
        };
        QCOMPARE(fired, QList<QList<notify>>{expected});

        // Equal records raise nothing, so nothing fires.
        n.diff_user(current, current);
        n.fire();
        QCOMPARE(fired.size(), 1);
    }
};

VELUNAR_TEST(notifier_user_test)
#include "test_notifier_user.moc"
