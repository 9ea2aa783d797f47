#include "../app/startup/modal_answers.h"
#include "../grid/recorded_opens.h"
#include "alarm_monitor_fixture.h"
#include "core/logs/journal.h"
#include "core/logs/record.h"
#include "core/utils/constants.h"
#include "db/events/manager.h"
#include "db/servers.h"
#include "events/VAlarmMonitorPanel.h"
#include "grid/VGridPlayer.h"
#include "grid/VGridView.h"
#include "settings/manager.h"
#include "settings/structures/floating_window.h"
#include "settings/user_settings.h"
#include "support/test_support.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QtTest>

#include <malloc.h>
#include <memory>
#include <vector>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

using alarmtest::alarm_event;
using alarmtest::filter;
using alarmtest::monitor;
using alarmtest::screen;
using filter_list = common::alarm_monitor::filter_list;

Q_DECLARE_METATYPE(common::alarm_monitor::filter_list)

namespace {

// Subject 100 on cameras 1 to 12 at high priority, with the given exceptions.
filter_list all_cameras(const QMap<uint, int>& priorities = {})
{
    filter_list filters;
    for (uint camera = 1; camera <= 12; ++camera)
        filters.append(filter(100, camera, true, priorities.value(camera, 0)));
    return filters;
}

// The (display time, grid side) of every monitor record found in a settings file.
void collect_monitors(const QJsonValue& value, QMap<int, QPair<int, int>>& out)
{
    if (value.isArray()) {
        for (const QJsonValue& item : value.toArray())
            collect_monitors(item, out);
        return;
    }
    if (!value.isObject())
        return;
    const QJsonObject object = value.toObject();
    if (object.contains("grid_side") && object.contains("valid_time"))
        out.insert(object.value("id").toInt(), qMakePair(object.value("display_time").toInt(),
                                                         object.value("grid_side").toInt()));
    for (const QJsonValue& item : object)
        collect_monitors(item, out);
}

QMap<int, QPair<int, int>> stored_monitors(const QJsonObject& file)
{
    QMap<int, QPair<int, int>> out;
    collect_monitors(file, out);
    return out;
}

// The process's resident memory now, in bytes, after handing freed memory back.
qint64 resident_bytes()
{
    malloc_trim(0);
    return testsupport::reset_peak_resident_kb() * 1024;
}

QStringList warnings_since(qint64 mark)
{
    return alarmtest::warnings_since(mark, logs::category::events);
}

} // namespace

class alarm_monitor_test : public QObject
{
    Q_OBJECT

    alarmtest::servers servers;

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(servers.start(error), qPrintable(error));
    }

    void init()
    {
        alarmtest::played_sounds().clear();
        alarmtest::store_monitors({monitor(5), monitor(6)});
    }

    void construction()
    {
        screen s(monitor(5), false);
        VAlarmMonitor& m = s.monitor;
        QCOMPARE(m.objectName(), QStringLiteral("alarm_monitor"));
        QCOMPARE(m.accessibleName(), QStringLiteral("Тревожный мониторинг"));
        QCOMPARE(m.grid()->objectName(), QStringLiteral("grid"));
        QCOMPARE(m.panel()->accessibleName(), QStringLiteral("Панель управления мониторингом"));
        QCOMPARE(m.bucket_sizes(), (QList<int>{0, 0, 0}));
        QCOMPARE(s.cameras(), (QList<uint>{0, 0, 0, 0}));
        QCOMPARE(m.panel()->grid_size_box()->currentText(), QStringLiteral("2 × 2"));
        QCOMPARE(m.panel()->display_time_box()->currentText(), QStringLiteral("10 секунд"));

        // Unconfigured: everything is dropped.
        VAlarmMonitor bare(nullptr, &s.clock);
        bare.sse_event(QString(), alarm_event(1, 1));
        QCOMPARE(bare.queued_count(), qint64(0));
        QVERIFY(bare.shown_view().cells.isEmpty());
    }

    void admission_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<filter_list>("filters");
        QTest::addColumn<int>("subject");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("admitted");
        QTest::addColumn<QStringList>("sounds");
        const QString wav = QStringLiteral("/tmp/тревога.wav");
        const QStringList none;
        QTest::newRow("monitor id 0") << 0 << filter_list() << 100 << true << wav << false << none;
        QTest::newRow("pair without a filter") << 5 << filter_list{filter(100, 2, true, 0)} << 100 << true << wav
                                               << false << none;
        QTest::newRow("disabled filter") << 5 << filter_list{filter(100, 1, false, 0)} << 100 << true << wav << false
                                         << none;
        QTest::newRow("unknown subject") << 5 << filter_list() << 999 << true << wav << false << none;
        QTest::newRow("no filters, visible: the file once") << 5 << filter_list() << 100 << true << wav << true
                                                            << QStringList{wav};
        QTest::newRow("enabled filter, hidden: silent") << 5 << filter_list{filter(100, 1, true, 0)} << 100 << false
                                                        << wav << true << none;
        QTest::newRow("empty file: the built-in sound") << 5 << filter_list() << 100 << true << QString() << true
                                                        << QStringList{utils::alarm_sound_path};
    }

    // The monitor, the filters and the event manager decide; a visible screen plays
    // its sound once per admitted event. Dropped events leave no trace.
    void admission()
    {
        QFETCH(int, id);
        QFETCH(filter_list, filters);
        QFETCH(int, subject);
        QFETCH(bool, visible);
        QFETCH(QString, file);
        QFETCH(bool, admitted);
        QFETCH(QStringList, sounds);
        common::alarm_monitor config = monitor(id, 2, 10, 60, filters);
        config.sound.file = file;
        screen s(config, visible);
        const qint64 mark = testsupport::journal_mark();
        s.monitor.sse_event(QString(), alarm_event(1, 1, subject));
        QCOMPARE(alarmtest::played_sounds(), sounds);
        if (visible) {
            QCOMPARE(s.cameras().first(), admitted ? 1u : 0u);
            QCOMPARE(s.monitor.queued_count(), qint64(0));
        } else {
            QCOMPARE(s.monitor.bucket_sizes(), (QList<int>{admitted ? 1 : 0, 0, 0}));
        }
        QVERIFY(warnings_since(mark).isEmpty());
    }

    void queue_count_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("admissions shown, a tick") << QStringList{"admit 1", "admit 2", "admit 3", "admit 4", "admit 5",
                                                                 "admit 6", "tick", "tick"};
        QTest::newRow("admissions hidden, then shown and a tick")
            << QStringList{"hide", "admit 1", "admit 2", "show", "tick", "admit 3"};
        QTest::newRow("grid change") << QStringList{"admit 1", "admit 2", "admit 3", "admit 4", "admit 5",
                                                    "grid 1", "grid 3"};
        QTest::newRow("next events") << QStringList{"admit 1", "admit 2", "admit 3", "admit 4", "admit 5",
                                                    "admit 6", "next", "next", "next"};
        QTest::newRow("closed player") << QStringList{"admit 1", "admit 2", "admit 3", "admit 4", "admit 5",
                                                      "close 2", "close 0"};
        QTest::newRow("clearing") << QStringList{"admit 1", "admit 2", "admit 3", "admit 4", "admit 5", "admit 6",
                                                 "clear"};
    }

    // After every step the label reads the sum of the buckets, hidden at 0.
    void queue_count()
    {
        QFETCH(QStringList, steps);
        screen s(monitor(5, 2, 600, 0));
        quint64 id = 0;
        for (const QString& step : steps) {
            const QStringList words = step.split(QLatin1Char(' '));
            const int arg = words.value(1).toInt();
            if (words.first() == QLatin1String("admit")) {
                s.monitor.sse_event(QString(), alarm_event(++id, uint(arg)));
            } else if (words.first() == QLatin1String("hide")) {
                s.monitor.hide();
            } else if (words.first() == QLatin1String("show")) {
                s.monitor.show();
            } else if (words.first() == QLatin1String("tick")) {
                s.advance_s(1);
            } else if (words.first() == QLatin1String("grid")) {
                emit s.monitor.panel()->grid_changed(size_t(arg));
            } else if (words.first() == QLatin1String("next")) {
                s.monitor.panel()->next_events_button()->click();
            } else if (words.first() == QLatin1String("close")) {
                emit s.player(arg)->closed();
            } else if (words.first() == QLatin1String("clear")) {
                startup_test::modal_answers answers({"yes"});
                s.monitor.panel()->clear_events_button()->click();
                QCOMPARE(answers.seen.size(), 1);
            }
            QVERIFY2(s.label_follows_queue(), qPrintable(step));
        }
    }

    // A low-priority event queued before a high one loses the next freed slot to it.
    void high_priority_first()
    {
        screen s(monitor(5, 2, 600, 0, all_cameras({{5, 2}})));
        for (uint camera = 1; camera <= 4; ++camera)
            s.monitor.sse_event(QString(), alarm_event(camera, camera));
        s.monitor.sse_event(QString(), alarm_event(5, 5));
        s.monitor.sse_event(QString(), alarm_event(6, 6));
        QCOMPARE(s.monitor.bucket_sizes(), (QList<int>{1, 0, 1}));
        emit s.player(2)->closed();
        QCOMPARE(s.cameras(), (QList<uint>{1, 2, 6, 4}));
        QCOMPARE(s.monitor.bucket_sizes(), (QList<int>{0, 0, 1}));
    }

    // A second event of a camera shown live renews its overlay and time in place,
    // even with every slot busy; shown from the archive, it takes another slot.
    void same_camera_again()
    {
        screen s(monitor(5, 2, 600, 0));
        s.monitor.sse_event(QString(), alarm_event(1, 1));
        for (uint camera = 2; camera <= 4; ++camera)
            s.monitor.sse_event(QString(), alarm_event(camera, camera));
        const QDateTime first_shown = s.monitor.slot_list().at(0).shown_at;
        QVERIFY(s.overlay_text(0).contains(QStringLiteral("Событие 1")));
        s.advance_s(5);
        s.monitor.sse_event(QString(), alarm_event(7, 1));
        QCOMPARE(s.cameras(), (QList<uint>{1, 2, 3, 4}));
        QCOMPARE(s.monitor.queued_count(), qint64(0));
        QCOMPARE(first_shown.secsTo(s.monitor.slot_list().at(0).shown_at), 5);
        QVERIFY(s.overlay_text(0).contains(QStringLiteral("Событие 7")));

        screen archive(monitor(5, 2, 600, 0));
        archive.monitor.sse_event(QString(), alarm_event(1, 1, 100, 30));
        QVERIFY(!archive.monitor.slot_list().at(0).online);
        archive.monitor.sse_event(QString(), alarm_event(2, 1, 100, 20));
        QCOMPARE(archive.cameras(), (QList<uint>{1, 1, 0, 0}));
    }

    // A burst from the event stream in one pass of the event loop: every event of the
    // cameras shown live renews its slot and none stays queued, as a refresh after
    // each would; each slot shows its last event.
    void a_burst_in_one_pass()
    {
        screen s(monitor(5, 2, 600, 0));
        for (uint camera = 1; camera <= 4; ++camera)
            s.monitor.sse_event(QString(), alarm_event(camera, camera));
        QCOMPARE(s.cameras(), (QList<uint>{1, 2, 3, 4}));
        db::events::manager* events = db::events::manager::instance();
        for (quint64 id = 100; id < 2100; ++id)
            emit events->sse_event(QString(), alarm_event(id, uint(1 + id % 4)));
        QTRY_COMPARE_WITH_TIMEOUT(s.monitor.queued_count(), qint64(0), testsupport::event_deadline_ms);
        QCOMPARE(s.cameras(), (QList<uint>{1, 2, 3, 4}));
        QTRY_VERIFY_WITH_TIMEOUT(s.overlay_text(0).contains(QStringLiteral("Событие 2096")),
                                 testsupport::event_deadline_ms);
        QVERIFY(s.overlay_text(3).contains(QStringLiteral("Событие 2099")));
    }

    // display_time 10: a slot placed at t frees at the first tick at t + 11 s and
    // takes the next queued event in that tick.
    void display_time_expiry()
    {
        screen s(monitor(5, 2, 10, 0));
        for (uint camera = 1; camera <= 5; ++camera)
            s.monitor.sse_event(QString(), alarm_event(camera, camera));
        QCOMPARE(s.monitor.queued_count(), qint64(1));
        s.advance_s(10);
        QCOMPARE(s.cameras(), (QList<uint>{1, 2, 3, 4}));
        s.advance_s(1);
        QCOMPARE(s.cameras(), (QList<uint>{5, 0, 0, 0}));
        QCOMPARE(s.monitor.queued_count(), qint64(0));
        QVERIFY(s.label_follows_queue());
    }

    void valid_time_expiry_data()
    {
        QTest::addColumn<int>("valid_time");
        QTest::addColumn<int>("waited");
        QTest::addColumn<qint64>("left");
        QTest::newRow("59 s of 60") << 60 << 59 << qint64(1);
        QTest::newRow("60 s of 60") << 60 << 60 << qint64(0);
        QTest::newRow("no limit") << 0 << 600 << qint64(1);
    }

    void valid_time_expiry()
    {
        QFETCH(int, valid_time);
        QFETCH(int, waited);
        QFETCH(qint64, left);
        screen s(monitor(5, 2, 6000, valid_time));
        for (uint camera = 1; camera <= 5; ++camera)
            s.monitor.sse_event(QString(), alarm_event(camera, camera));
        s.advance_s(waited);
        QCOMPARE(s.monitor.queued_count(), left);
        QVERIFY(s.label_follows_queue());
    }

    // One cell shown alone: nothing frees or fills, the queue still expires.
    void focus_mode()
    {
        screen s(monitor(5, 2, 10, 30));
        s.monitor.sse_event(QString(), alarm_event(1, 1));
        s.monitor.grid()->enter_focus_mode(s.player(0));
        QVERIFY(s.monitor.grid()->in_focus_mode());
        s.monitor.sse_event(QString(), alarm_event(2, 2));
        s.advance_s(20);
        QCOMPARE(s.cameras(), (QList<uint>{1, 0, 0, 0}));
        QCOMPARE(s.monitor.queued_count(), qint64(1));
        s.advance_s(11);
        QCOMPARE(s.monitor.queued_count(), qint64(0));
        QCOMPARE(s.cameras(), (QList<uint>{1, 0, 0, 0}));
    }

    // Queued while hidden, placed by the first tick after the show: high priority
    // first, each bucket in arrival order.
    void hidden_then_shown()
    {
        screen s(monitor(5, 2, 600, 0, all_cameras({{1, 2}, {3, 1}})), false);
        s.monitor.sse_event(QString(), alarm_event(1, 1));
        s.monitor.sse_event(QString(), alarm_event(2, 3));
        s.monitor.sse_event(QString(), alarm_event(3, 2));
        s.monitor.sse_event(QString(), alarm_event(4, 4));
        QCOMPARE(s.monitor.bucket_sizes(), (QList<int>{2, 1, 1}));
        s.monitor.show();
        QCOMPARE(s.cameras(), (QList<uint>{0, 0, 0, 0}));
        s.advance_s(1);
        QCOMPARE(s.cameras(), (QList<uint>{2, 4, 3, 1}));
        QCOMPARE(s.monitor.queued_count(), qint64(0));
    }

    void live_or_archive_data()
    {
        QTest::addColumn<int>("lag");
        QTest::addColumn<bool>("online");
        QTest::newRow("9 s behind the server") << 9 << true;
        QTest::newRow("11 s behind the server") << 11 << false;
    }

    // Live when at most 10 s behind the server's clock, else from the archive at
    // the event's server time less 3 s.
    void live_or_archive()
    {
        QFETCH(int, lag);
        QFETCH(bool, online);
        QCOMPARE(db::servers::instance()->server_time(QString()).offsetFromUtc(), alarmtest::server_offset_s);
        screen s(monitor(5));
        const db::events::event_ptr e = alarm_event(1, 1, 100, lag);
        s.monitor.sse_event(QString(), e);
        QCOMPARE(s.monitor.slot_list().at(0).online, online);
        const QDateTime start = s.player(0)->player_data().start_time;
        if (online) {
            QVERIFY(start.isNull());
        } else {
            QCOMPARE(start.toMSecsSinceEpoch(), e->time.addSecs(-3).toMSecsSinceEpoch());
            QCOMPARE(start.offsetFromUtc(), alarmtest::server_offset_s);
        }
    }

    void next_events()
    {
        screen s(monitor(5, 2, 600, 0, all_cameras({{6, 2}})));
        for (uint camera = 1; camera <= 4; ++camera)
            s.monitor.sse_event(QString(), alarm_event(camera, camera));
        s.monitor.panel()->next_events_button()->click();
        QCOMPARE(s.cameras(), (QList<uint>{1, 2, 3, 4}));
        s.monitor.sse_event(QString(), alarm_event(6, 6));
        s.monitor.sse_event(QString(), alarm_event(5, 5));
        emit s.monitor.panel()->next_events();
        QCOMPARE(s.cameras(), (QList<uint>{5, 6, 0, 0}));
        QCOMPARE(s.monitor.queued_count(), qint64(0));
    }

    void clearing_data()
    {
        QTest::addColumn<int>("queued");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("asked");
        QTest::addColumn<qint64>("left");
        QTest::newRow("empty queue: no question") << 0 << "" << 0 << qint64(0);
        QTest::newRow("answered No") << 2 << "no" << 1 << qint64(2);
        QTest::newRow("answered Yes") << 2 << "yes" << 1 << qint64(0);
    }

    void clearing()
    {
        QFETCH(int, queued);
        QFETCH(QString, answer);
        QFETCH(int, asked);
        QFETCH(qint64, left);
        screen s(monitor(5, 2, 600, 0));
        for (uint camera = 1; camera <= uint(4 + queued); ++camera)
            s.monitor.sse_event(QString(), alarm_event(camera, camera));
        startup_test::modal_answers answers(answer.isEmpty() ? QStringList() : QStringList{answer});
        QMetaObject::invokeMethod(s.monitor.panel(), "clear_events");
        QCOMPARE(answers.seen.size(), asked);
        if (asked) {
            QCOMPARE(answers.seen.first().title, QStringLiteral("Очередь событий"));
            QCOMPARE(answers.seen.first().text, QStringLiteral("Очистить очередь событий?"));
            QCOMPARE(answers.seen.first().buttons, int(QMessageBox::Yes | QMessageBox::No));
        }
        QCOMPARE(s.monitor.queued_count(), left);
        QCOMPARE(s.monitor.bucket_sizes().size(), 3);
        QVERIFY(s.label_follows_queue());
        QCOMPARE(s.cameras(), (QList<uint>{1, 2, 3, 4}));
    }

    // Side 3 → 1: the nine shown events go, the single slot takes the head of the
    // highest non-empty bucket.
    void side_three_to_one()
    {
        alarmtest::store_monitors({monitor(5, 3, 600, 0, all_cameras({{10, 2}, {11, 1}}))});
        screen s(monitor(5, 3, 600, 0, all_cameras({{10, 2}, {11, 1}})));
        for (uint camera = 1; camera <= 9; ++camera)
            s.monitor.sse_event(QString(), alarm_event(camera, camera));
        s.monitor.sse_event(QString(), alarm_event(10, 10));
        s.monitor.sse_event(QString(), alarm_event(11, 11));
        QCOMPARE(s.cameras().size(), 9);
        emit s.monitor.panel()->grid_changed(1);
        QCOMPARE(s.cameras(), (QList<uint>{11}));
        QCOMPARE(s.monitor.bucket_sizes(), (QList<int>{0, 0, 1}));
        QCOMPARE(s.monitor.panel()->grid_size_box()->currentText(), QStringLiteral("1 камера"));
    }

    // Each choice is stored for this monitor alone; the notice that follows changes
    // nothing. A monitor gone from the settings gets the box.
    void storing_choices()
    {
        screen s(monitor(5, 2, 10, 0));
        s.monitor.sse_event(QString(), alarm_event(1, 1));
        emit s.monitor.panel()->display_time_changed(45);
        emit s.monitor.panel()->grid_changed(3);
        settings::user_settings user = settings::manager::instance()->user_settings();
        QCOMPARE(user.alarm_monitors.at(0).display_time, 45);
        QCOMPARE(user.alarm_monitors.at(0).grid_side, 3);
        QCOMPARE(user.alarm_monitors.at(1), monitor(6));
        QCOMPARE(s.monitor.alarm_monitor(), user.alarm_monitors.at(0));
        s.monitor.sse_event(QString(), alarm_event(2, 2));
        QCOMPARE(s.cameras(), (QList<uint>{2, 0, 0, 0, 0, 0, 0, 0, 0}));
        QCoreApplication::processEvents();
        QCOMPARE(s.cameras(), (QList<uint>{2, 0, 0, 0, 0, 0, 0, 0, 0}));

        // The settings file holds it too.
        QFile file(settings::manager::instance()->user_file_path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QMap<int, QPair<int, int>> stored = stored_monitors(QJsonDocument::fromJson(file.readAll()).object());
        QCOMPARE(stored.value(5), qMakePair(45, 3));
        QCOMPARE(stored.value(6), qMakePair(10, 2));
    }

    void monitor_gone()
    {
        screen s(monitor(9));
        startup_test::modal_answers answers({"ok", "ok"});
        emit s.monitor.panel()->display_time_changed(45);
        emit s.monitor.panel()->grid_changed(3);
        QCOMPARE(answers.seen.size(), 2);
        QCOMPARE(answers.seen.first().title, QStringLiteral("Ошибка"));
        QCOMPARE(answers.seen.first().text, QStringLiteral("Тревожный экран недоступен"));
        QCOMPARE(s.monitor.alarm_monitor(), monitor(9));
        QCOMPARE(s.cameras().size(), 4);
        QCOMPARE(settings::manager::instance()->user_settings().alarm_monitors,
                 (QList<common::alarm_monitor>{monitor(5), monitor(6)}));
    }

    void configuration_and_window()
    {
        screen s(monitor(5));
        s.monitor.set_alarm_monitor(monitor(6, 4));
        QCOMPARE(s.monitor.alarm_monitor(), monitor(5));
        QCOMPARE(s.cameras().size(), 4);
        const ::settings::structures::floating_window saved = s.monitor.save();
        QCOMPARE(saved.type, int(::settings::structures::floating_window::alarm_monitor));
        QCOMPARE(saved.ident, QStringLiteral("tag:alarm_monitor:5"));
    }

    // Closing in full screen only leaves it; closing then tells the owner. The
    // floating window's full-screen request changes only a different state.
    void closing_and_full_screen()
    {
        screen s(monitor(5));
        int closed = 0;
        s.monitor.set_close_callback([&closed] { ++closed; });
        s.monitor.set_fullscreen(true);
        QVERIFY(s.monitor.is_fullscreen());
        QVERIFY(s.monitor.panel()->fullscreen_button()->isChecked());
        s.monitor.set_fullscreen(true);
        QVERIFY(s.monitor.is_fullscreen());
        s.monitor.close();
        QVERIFY(!s.monitor.is_fullscreen());
        QVERIFY(!s.monitor.panel()->fullscreen_button()->isChecked());
        QCOMPARE(closed, 0);
        s.monitor.close();
        QCOMPARE(closed, 1);
        QVERIFY(!s.monitor.is_refresh_timer_active());
    }

    // The settings button hands the runner the body, the page, the id and the page
    // list; without a runner it does nothing.
    void settings_button()
    {
        screen s(monitor(5));
        QList<QVariantList> calls;
        const VAlarmMonitor::settings_runner previous = VAlarmMonitor::set_settings_runner(
            [&calls](QWidget* parent, int page, const QVariant& data, const QList<int>& pages) {
                calls.append({QVariant::fromValue(static_cast<void*>(parent)), page, data, QVariant::fromValue(pages)});
                return 1;
            });
        s.monitor.panel()->settings_button()->click();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().at(0).value<void*>(), static_cast<void*>(s.monitor.body()));
        QCOMPARE(calls.first().at(1).toInt(), 3);
        QCOMPARE(calls.first().at(2).toInt(), 5);
        QCOMPARE(calls.first().at(3).value<QList<int>>(), QList<int>{3});

        VAlarmMonitor::set_settings_runner(nullptr);
        const qint64 mark = testsupport::journal_mark();
        s.monitor.panel()->settings_button()->click();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(warnings_since(mark).size(), 1);
        VAlarmMonitor::set_settings_runner(previous);
    }

    // Events and ticks that arrive while a player opens in a nested event loop
    // neither hang the screen nor get lost.
    void nested_open()
    {
        screen s(monitor(5, 2, 600, 0));
        int nested = 0;
        s.monitor.grid()->set_player_thread_factory([&](const common::camera::ident& camera, QLabel*) {
            if (nested++ == 0) {
                emit db::events::manager::instance()->sse_event(QString(), alarm_event(2, 2));
                s.clock.advance(1000);
                QCoreApplication::processEvents();
            }
            return new grid_test::idle_thread(camera);
        });
        // Another side: new cells, made with the factory above.
        s.monitor.set_alarm_monitor(monitor(5, 3, 600, 0));
        s.monitor.sse_event(QString(), alarm_event(1, 1));
        QCoreApplication::processEvents();
        const QList<uint> placed{1, 2, 0, 0, 0, 0, 0, 0, 0};
        QCOMPARE(s.cameras(), placed);
        QCOMPARE(s.monitor.queued_count(), qint64(0));
        QVERIFY(s.label_follows_queue());
        s.advance_s(2);
        QCOMPARE(s.cameras(), placed);
    }

    void priority_out_of_range_data()
    {
        QTest::addColumn<int>("priority");
        QTest::addColumn<QList<int>>("buckets");
        QTest::addColumn<int>("bucket");
        QTest::newRow("7: low") << 7 << QList<int>{0, 0, 1} << 2;
        QTest::newRow("-1: high") << -1 << QList<int>{1, 0, 0} << 0;
    }

    void priority_out_of_range()
    {
        QFETCH(int, priority);
        QFETCH(QList<int>, buckets);
        QFETCH(int, bucket);
        screen s(monitor(5, 2, 600, 0, {filter(100, 3, true, priority)}), false);
        const qint64 mark = testsupport::journal_mark();
        s.monitor.sse_event(QString(), alarm_event(1, 3));
        QCOMPARE(s.monitor.bucket_sizes(), buckets);
        const QStringList warnings = warnings_since(mark);
        QCOMPARE(warnings.size(), 1);
        for (const QString& part : {QStringLiteral("Monitor 5"), QStringLiteral("priority %1").arg(priority),
                                    QStringLiteral("subject 100"), common::camera::ident(QString(), 3).to_string(),
                                    QStringLiteral("queued as %1").arg(bucket)})
            QVERIFY2(warnings.first().contains(part), qPrintable(warnings.first()));
    }

    // A flood from the server's stream on three screens whose queues keep events an
    // hour: each queue holds at most its bound, the oldest going first, the panel
    // tells how many were dropped, and the screens cost the process far less than
    // the events they were sent: the same flood is sent without screens and with
    // them, after a first one that brings the rest of the program (the manager's
    // memory of seen events, the journal) to its bounds.
    void queues_bounded_under_a_flood()
    {
        // The program's journal keeps its newest records, as it does from start-up on.
        logs::journal* journal = logs::journal::instance();
        const qint64 journal_count = journal->get_max_count();
        journal->set_max_count(settings::user_settings().logging.max_records);
        db::events::manager* manager = db::events::manager::instance();
        manager->add_sse_server(db::servers::instance()->find(QString()));
        QTRY_VERIFY_WITH_TIMEOUT(servers.a.events_open() >= 1, testsupport::event_deadline_ms);
        int handled = 0;
        QObject counter;
        connect(manager, &db::events::manager::sse_event, &counter,
                [&handled](QString, db::events::event_ptr) { ++handled; });
        const qint64 stamp = QDateTime::currentSecsSinceEpoch();
        quint64 next_id = 3000000;
        const auto flood = [&](int count) {
            constexpr int chunk_events = 5000;
            const int start = handled;
            for (int sent = 0; sent < count; sent += chunk_events) {
                QByteArray chunk;
                chunk.reserve(chunk_events * 100);
                for (int i = 0; i < chunk_events; ++i, ++next_id) {
                    const QJsonObject object{{"ID", double(next_id)},
                                             {"CameraID", int(1 + next_id % 12)},
                                             {"EventSubjectID", 100},
                                             {"CTS", double(stamp)}};
                    chunk += "data: " + QJsonDocument(object).toJson(QJsonDocument::Compact) + "\n\n";
                }
                if (servers.a.events_push(chunk) < 1)
                    return false;
                // Paced a little, as a server's stream is: the sockets' buffers stay small.
                if (!QTest::qWaitFor([&] { return handled >= start + sent; }, 60000))
                    return false;
            }
            if (!QTest::qWaitFor([&] { return handled == start + count; }, 120000))
                return false;
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            alarmtest::played_sounds().clear();
            return true;
        };
        QVERIFY(flood(120000));
        // The same flood without screens, then with three: what the screens cost.
        constexpr int sent = 200000;
        qint64 before = resident_bytes();
        QVERIFY(flood(sent));
        const qint64 without = resident_bytes() - before;

        std::vector<std::unique_ptr<screen>> screens;
        for (int id : {5, 6, 7})
            screens.push_back(std::make_unique<screen>(monitor(id, 2, 600, 3600, all_cameras())));
        QCoreApplication::processEvents();
        before = resident_bytes();
        QVERIFY(flood(sent));
        const qint64 with = resident_bytes() - before;
        // The event cache, whose count no one set here (as before a main window),
        // keeps its bound too.
        const qint64 cached = manager->count();
        manager->remove_sse_server(QString());
        journal->set_max_count(journal_count);
        const qint64 grown = with - without;
        qInfo("%d events: the process grew by %lld MB without screens, %lld MB with three; %lld events cached", sent,
              without / (1024 * 1024), with / (1024 * 1024), cached);

        for (const auto& s : screens) {
            const qint64 queued = s->monitor.queued_count();
            const qint64 dropped = s->monitor.dropped_count();
            qInfo("monitor %d: %lld queued, %lld dropped", s->monitor.alarm_monitor().id, queued, dropped);
            QVERIFY2(queued <= VAlarmMonitor::max_queued_events, qPrintable(QString::number(queued)));
            // The rest went to the slots.
            QVERIFY(queued + dropped <= sent);
            QVERIFY(dropped >= sent - 2 * VAlarmMonitor::max_queued_events);
            QLabel* told = s->monitor.panel()->dropped_label();
            QVERIFY(!told->isHidden());
            QCOMPARE(told->text(), QStringLiteral("Отброшено событий: %1").arg(dropped));
            QVERIFY(s->label_follows_queue());
        }
        QVERIFY2(grown < 50LL * 1024 * 1024, qPrintable(QString::number(grown)));
        QVERIFY2(cached <= db::events::manager::max_cache_count, qPrintable(QString::number(cached)));
    }

    // Of two servers, one lost and then the other restored: the mark stays lost
    // until both are connected.
    void connection_of_every_server()
    {
        QString error;
        QVERIFY2(servers.add_b(error), qPrintable(error));
        db::events::manager* manager = db::events::manager::instance();
        manager->add_sse_server(db::servers::instance()->find(QString()));
        manager->add_sse_server(db::servers::instance()->find(servers.b_ident));
        screen s(monitor(5));
        QLabel* mark = s.monitor.panel()->sse_label();
        QTRY_VERIFY_WITH_TIMEOUT(manager->all_sse_connected(), testsupport::event_deadline_ms);
        QTRY_VERIFY_WITH_TIMEOUT(mark->property("online").toBool(), testsupport::event_deadline_ms);

        // Both lost; then the second one comes back while the main one stays down.
        QVERIFY(servers.a.events_mode(true, 503));
        QVERIFY(servers.b.events_mode(true, 503));
        QVERIFY(servers.a.events_close() >= 1);
        QVERIFY(servers.b.events_close() >= 1);
        QTRY_VERIFY_WITH_TIMEOUT(!manager->is_sse_connected(QString()) && !manager->is_sse_connected(servers.b_ident),
                                 testsupport::event_deadline_ms);
        QTRY_VERIFY_WITH_TIMEOUT(!mark->property("online").toBool(), testsupport::event_deadline_ms);
        QVERIFY(servers.b.events_mode(true, 200));
        QTRY_VERIFY_WITH_TIMEOUT(manager->is_sse_connected(servers.b_ident), testsupport::event_deadline_ms);
        QCoreApplication::processEvents();
        QVERIFY(!mark->property("online").toBool());

        QVERIFY(servers.a.events_mode(true, 200));
        QTRY_VERIFY_WITH_TIMEOUT(manager->all_sse_connected(), testsupport::event_deadline_ms);
        QTRY_VERIFY_WITH_TIMEOUT(mark->property("online").toBool(), testsupport::event_deadline_ms);
        manager->remove_sse_server(servers.b_ident);
        manager->remove_sse_server(QString());
    }
};

VELUNAR_TEST(alarm_monitor_test)
#include "test_alarm_monitor.moc"
