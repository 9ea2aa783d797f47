// The guard-zone emergency routine: while a guard user's event stream is down, the
// zones of that server are polled on the manager's clock and made-up events go
// through the manager's stream handler.
#include "sse_fixture.h"

#include "api/client.h"
#include "core/logs/journal.h"
#include "core/utils/manual_clock.h"
#include "db/events/manager.h"
#include "db/events/zone_control.h"
#include "db/server.h"
#include "db/servers.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

using db::events::manager;
using ssetest::holds;
using ssetest::journal_since;

namespace {

QString zone(int id, const QString& status, int armed)
{
    return QStringLiteral(R"({"ID": %1, "IsArmed": %2, "Name": "Zone %1", "SchemaIDs": [], "Status": "%3"})")
        .arg(id)
        .arg(armed)
        .arg(status);
}

// A guard user "guard" / "g" whose stream is the server's own, two cameras, subject
// 435 with the given cameras, and the zones.
bool write_fixture(const testsupport::temp_dir& dir, const QString& cameras_435, const QString& zones)
{
    const QJsonObject settings{{"EventSourceAddress", "self"}, {"IsGuardUser", 1}};
    const QJsonArray users{QJsonObject{{"Login", "guard"}, {"Password", "g"}, {"UserID", 3}, {"Settings", settings}}};
    return dir.write("users.json", QJsonDocument(users).toJson())
           && dir.write("cameras.json", R"([{"CameraID": 1, "Name": "One"}, {"CameraID": 2, "Name": "Two"}])")
           && dir.write("event_subjects.json",
                        QStringLiteral(R"([{"ID": 435, "Name": "Тревога", "CameraIDs": %1},
                                           {"ID": 422, "Name": "Зона", "CameraIDs": []}])")
                            .arg(cameras_435)
                            .toUtf8())
           && dir.write("guard_zones.json", zones.toUtf8());
}

} // namespace

class zone_control_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        // Subject 435 lists camera 2 on both servers: each server's alarms name only
        // its own cameras.
        QVERIFY(write_fixture(dir_a, "[1, 2, 2]", "[" + zone(4, "ALARM", 1) + "]"));
        QVERIFY(write_fixture(dir_b, "[2, 7]", "[" + zone(6, "OK", 1) + "]"));
        QVERIFY2(a.start(dir_a.path()), qPrintable(a.error_text()));
        QVERIFY2(b.start(dir_b.path()), qPrintable(b.error_text()));
        QString error;
        auto* registry = db::servers::instance();
        QVERIFY2(registry->add("Alpha", a.address(), "guard", "g", error, {}, {}, 5000), qPrintable(error));
        QVERIFY2(registry->add("Beta", b.address(), "guard", "g", error, {}, {}, 5000), qPrintable(error));
        ident_b = registry->idents().value(1);
        QVERIFY(!ident_b.isEmpty());
        name_a = registry->find(QString())->display_name();
        name_b = registry->find(ident_b)->display_name();
    }

    void init()
    {
        clock = std::make_unique<utils::manual_clock>();
        events = std::make_unique<manager>(clock.get());
        events->reload_event_subjects();
        spy = std::make_unique<QSignalSpy>(events.get(), &manager::sse_event);
        QVERIFY(a.clear_requests());
        QVERIFY(b.clear_requests());
    }

    void cleanup()
    {
        spy.reset();
        events.reset();
        for (testsupport::test_server* s : {&a, &b}) {
            s->events_close();
            QVERIFY(s->events_mode(true, 200));
            QVERIFY(s->reset());
        }
        QString error;
        for (const QString& ident : db::servers::instance()->idents())
            QVERIFY(db::servers::instance()->find(ident)->api()->login("guard", "g", error));
    }

    // One server fails and comes back; alarms follow the zone's changes.
    void one_server_fails()
    {
        qint64 mark = testsupport::journal_mark();
        QVERIFY(a.events_mode(true, 401));
        start_streams();
        QTRY_VERIFY_WITH_TIMEOUT(routine() && routine()->is_running(), testsupport::event_deadline_ms);
        QStringList journal = journal_since(mark, logs::category::events);
        QVERIFY(holds(journal, "Zone Control Routine | operator () | Server \"" + name_a + "\" failed"));
        QVERIFY(holds(journal, "Zone Control Routine | operator () | Started emergency routine"));
        QVERIFY(!holds(journal, "Server \"" + name_b + "\" failed"));

        // The first poll: one zone update, and an alarm per camera of this server.
        QCOMPARE(tick(), (QStringList{"A 422 0 100000001 z0", "A 435 1 100000002 z4", "A 435 2 100000003 z4"}));
        QCOMPARE(count(b, "/api/GetGuardZones"), 0);
        const auto alarm = spy->at(1).at(1).value<db::events::event_ptr>();
        QCOMPARE(alarm->time, db::servers::instance()->find(QString())->to_server_time(clock->now()));
        // Still in alert: no alarm.
        QCOMPARE(tick(), QStringList{"A 422 0 100000004 z0"});
        // Armed, then in alert again.
        QVERIFY(a.add_rule(QJsonObject{{"path", "/api/GetGuardZones"}, {"body", QString("[" + zone(4, "OK", 1) + "]")}}));
        QCOMPARE(tick(), QStringList{"A 422 0 100000005 z0"});
        QCOMPARE(tick(), (QStringList{"A 422 0 100000006 z0", "A 435 1 100000007 z4", "A 435 2 100000008 z4"}));
        QCOMPARE(count(a, "/api/GetGuardZones"), 4);

        // The stream comes back: the routine stops.
        mark = testsupport::journal_mark();
        QVERIFY(a.events_mode(true, 200));
        QTRY_VERIFY_WITH_TIMEOUT(reconnected(QString()), testsupport::event_deadline_ms);
        journal = journal_since(mark, logs::category::events);
        QVERIFY(holds(journal, "Zone Control Routine | operator () | Server \"" + name_a + "\" restored"));
        QVERIFY(holds(journal, "Zone Control Routine | operator () | Stopped emergency routine"));
        QVERIFY(!routine()->is_running());
        QVERIFY(tick().isEmpty());

        // Failing again with the zone still in alert: the kept states hold no change.
        QVERIFY(a.events_mode(true, 401));
        a.events_close();
        QTRY_VERIFY_WITH_TIMEOUT(routine()->is_running(), testsupport::event_deadline_ms);
        QCOMPARE(tick(), QStringList{"A 422 0 100000009 z0"});
    }

    // Two failed servers: two zone updates per tick with consecutive ids; one
    // server's failing request leaves the other polled.
    void two_servers_fail()
    {
        // A fails first, then B: the routine polls them in that order.
        QVERIFY(a.events_mode(true, 401));
        start_streams();
        QTRY_COMPARE_WITH_TIMEOUT(routine() ? routine()->failed_servers().size() : 0, 1,
                                  testsupport::event_deadline_ms);
        QVERIFY(b.events_mode(true, 401));
        b.events_close();
        QTRY_COMPARE_WITH_TIMEOUT(routine()->failed_servers().size(), 2, testsupport::event_deadline_ms);
        // B's zone is armed: its cameras get no alarm.
        QCOMPARE(tick(), (QStringList{"A 422 0 100000001 z0", "A 435 1 100000002 z4", "A 435 2 100000003 z4",
                                      "B 422 0 100000004 z0"}));
        QCOMPARE(tick(), (QStringList{"A 422 0 100000005 z0", "B 422 0 100000006 z0"}));

        const qint64 mark = testsupport::journal_mark();
        QVERIFY(a.add_rule(QJsonObject{{"path", "/api/GetGuardZones"}, {"status", 500}}));
        QCOMPARE(tick(), QStringList{"B 422 0 100000007 z0"});
        QVERIFY(holds(journal_since(mark, logs::category::events),
                      "Zone Control Routine | operator () | Routine failed to call API, continuing…"));
    }

    void no_alarm_subject()
    {
        for (testsupport::test_server* s : {&a, &b})
            QVERIFY(s->add_rule(QJsonObject{{"path", "/api/GetFilterEventSubjectIDsWithCameraIDs"}, {"body", "[]"}}));
        events->reload_event_subjects();
        QVERIFY(a.events_mode(true, 401));
        start_streams();
        QTRY_VERIFY_WITH_TIMEOUT(routine() && routine()->is_running(), testsupport::event_deadline_ms);
        const qint64 mark = testsupport::journal_mark();
        QCOMPARE(tick(), QStringList{"A 422 0 100000001 z0"});
        QVERIFY(holds(journal_since(mark, logs::category::events),
                      "Zone Control Routine | operator () | Subject list does not have event with ID 435"));
    }

    // A zone in alert with thousands of cameras: the alarms go out in slices, one
    // per turn of the event loop, every one of them, in order, with consecutive ids.
    void alarms_are_delivered_in_slices()
    {
        using routine_t = db::events::emergency_routines::zone_control;
        const int cameras = 2 * routine_t::max_slice_events + 500;
        QJsonArray ids;
        for (int i = 1; i <= cameras; ++i)
            ids.append(i);
        const QJsonArray table{QJsonObject{{"ID", 435}, {"Name", "Тревога"}, {"CameraIDs", ids}}};
        QVERIFY(a.add_rule(QJsonObject{{"path", "/api/GetFilterEventSubjectIDsWithCameraIDs"},
                                       {"body", QString::fromUtf8(QJsonDocument(table).toJson())}}));
        events->reload_event_subjects();
        QVERIFY(a.events_mode(true, 401));
        start_streams();
        QTRY_VERIFY_WITH_TIMEOUT(routine() && routine()->is_running(), testsupport::event_deadline_ms);

        QStringList delivered = tick();
        QCOMPARE(delivered.size(), 1 + routine_t::max_slice_events);
        QCOMPARE(delivered.first(), QStringLiteral("A 422 0 100000001 z0"));
        QCOMPARE(routine()->pending_alarms(), qint64(cameras - routine_t::max_slice_events));
        while (routine()->pending_alarms() > 0) {
            spy->clear();
            // One turn for the routine's own posted call: how many turns a bare
            // processEvents() makes depends on the event dispatcher.
            QCoreApplication::sendPostedEvents(routine(), QEvent::MetaCall);
            QVERIFY(!spy->isEmpty());
            QVERIFY(spy->size() <= routine_t::max_slice_events);
            delivered += tick_events();
        }
        QCOMPARE(delivered.size(), 1 + cameras);
        for (int i = 1; i <= cameras; ++i)
            QCOMPARE(delivered.at(i), QStringLiteral("A 435 %1 %2 z4").arg(i).arg(100000001 + i));
    }

    // A thousand zones newly in alert with a thousand cameras each, from the
    // server's reply: one poll raises max_poll_alarms alarms, the first zones'
    // first, and one warning names the million less those as left out.
    void a_poll_of_a_million_alarms()
    {
        using routine_t = db::events::emergency_routines::zone_control;
        constexpr int zones = 1000;
        constexpr int cameras = 1000;
        QJsonArray ids;
        for (int i = 1; i <= cameras; ++i)
            ids.append(i);
        const QJsonArray table{QJsonObject{{"ID", 435}, {"Name", "Тревога"}, {"CameraIDs", ids}}};
        QVERIFY(a.add_rule(QJsonObject{{"path", "/api/GetFilterEventSubjectIDsWithCameraIDs"},
                                       {"body", QString::fromUtf8(QJsonDocument(table).toJson())}}));
        QStringList alert;
        for (int z = 1; z <= zones; ++z)
            alert.append(zone(z, "ALARM", 1));
        QVERIFY(a.add_rule(QJsonObject{{"path", "/api/GetGuardZones"}, {"body", QString("[" + alert.join(",") + "]")}}));
        events->reload_event_subjects();
        QVERIFY(a.events_mode(true, 401));
        start_streams();
        QTRY_VERIFY_WITH_TIMEOUT(routine() && routine()->is_running(), testsupport::event_deadline_ms);

        const qint64 mark = testsupport::journal_mark();
        tick();
        const QStringList journal = journal_since(mark, logs::category::events);
        const qint64 left_out = qint64(zones) * cameras - routine_t::max_poll_alarms;
        qInfo("alarms raised by the poll: %lld", routine()->pending_alarms() + spy->size() - 1);
        QCOMPARE(routine()->pending_alarms() + spy->size() - 1, routine_t::max_poll_alarms);
        const QString warning = QStringLiteral("Zone Control Routine | operator () | Alarms of one poll limited to %1, %2 left out")
                                    .arg(routine_t::max_poll_alarms)
                                    .arg(left_out);
        QCOMPARE(journal.filter(warning).size(), 1);
        qint64 delivered = spy->size() - 1;
        int last_zone = 0;
        while (routine()->pending_alarms() > 0) {
            spy->clear();
            QCoreApplication::sendPostedEvents(routine(), QEvent::MetaCall);
            QVERIFY(!spy->isEmpty());
            delivered += spy->size();
            const auto event = spy->last().at(1).value<db::events::event_ptr>();
            last_zone = dynamic_cast<const db::events::event_zone*>(event.get())->sensor_zone_id;
        }
        QCOMPARE(delivered, routine_t::max_poll_alarms);
        QCOMPARE(last_zone, int(routine_t::max_poll_alarms / cameras));
        // Still in alert at the next poll: nothing new, no warning.
        const qint64 again = testsupport::journal_mark();
        QCOMPARE(tick().size(), 1);
        QVERIFY(!holds(journal_since(again, logs::category::events), "left out"));
    }

    // The poll's request waits in a nested event loop, where the timer comes due
    // twice: those ticks are left out, not run inside the poll.
    void tick_during_a_poll()
    {
        QVERIFY(a.events_mode(true, 401));
        start_streams();
        QTRY_VERIFY_WITH_TIMEOUT(routine() && routine()->is_running(), testsupport::event_deadline_ms);
        QVERIFY(a.add_rule(QJsonObject{{"path", "/api/GetGuardZones"}, {"delay_ms", 400}}));
        QTimer::singleShot(100, [this] {
            clock->advance(db::events::emergency_routines::zone_control::poll_interval_ms);
            clock->advance(db::events::emergency_routines::zone_control::poll_interval_ms);
        });
        QCOMPARE(tick().size(), 3);
        QCOMPARE(count(a, "/api/GetGuardZones"), 1);
    }

    // A failed server taken out of the registry is dropped at the next tick, which
    // then stops the routine. Last: the server is gone for good.
    void removed_server()
    {
        QVERIFY(b.events_mode(true, 401));
        start_streams();
        QTRY_VERIFY_WITH_TIMEOUT(routine() && routine()->is_running(), testsupport::event_deadline_ms);
        QCOMPARE(routine()->failed_servers(), QStringList{ident_b});
        db::servers::instance()->remove(ident_b);
        const qint64 mark = testsupport::journal_mark();
        QVERIFY(tick().isEmpty());
        QVERIFY(!routine()->is_running());
        QVERIFY(routine()->failed_servers().isEmpty());
        QVERIFY(holds(journal_since(mark, logs::category::events), "Zone Control Routine | operator () | Stopped emergency routine"));
        QCOMPARE(count(b, "/api/GetGuardZones"), 0);
    }

private:
    db::events::emergency_routines::zone_control* routine() const { return events->zone_routine(); }

    void start_streams()
    {
        for (const QString& ident : db::servers::instance()->idents())
            events->add_sse_server(db::servers::instance()->find(ident));
    }

    bool reconnected(const QString& server)
    {
        clock->advance(manager::reconnect_interval_ms);
        return events->is_sse_connected(server);
    }

    // One interval of the routine; the events it delivered as "A|B subject camera id z<zone>".
    QStringList tick()
    {
        spy->clear();
        clock->advance(db::events::emergency_routines::zone_control::poll_interval_ms);
        return tick_events();
    }

    // The events delivered since the spy was cleared, as tick() gives them.
    QStringList tick_events()
    {
        QStringList out;
        for (const QList<QVariant>& call : *spy) {
            const auto event = call.at(1).value<db::events::event_ptr>();
            const auto* zone = dynamic_cast<const db::events::event_zone*>(event.get());
            out.append(QStringLiteral("%1 %2 %3 %4 z%5")
                           .arg(call.at(0).toString().isEmpty() ? "A" : "B")
                           .arg(event->subject_id)
                           .arg(event->camera.id)
                           .arg(event->id)
                           .arg(zone ? zone->sensor_zone_id : -1));
        }
        return out;
    }

    static int count(testsupport::test_server& server, const QString& path)
    {
        int n = 0;
        for (const auto& r : server.requests())
            n += r.path.compare(path, Qt::CaseInsensitive) == 0 ? 1 : 0;
        return n;
    }

    testsupport::temp_dir dir_a;
    testsupport::temp_dir dir_b;
    testsupport::test_server a;
    testsupport::test_server b;
    QString ident_b;
    QString name_a;
    QString name_b;
    std::unique_ptr<utils::manual_clock> clock;
    std::unique_ptr<manager> events;
    std::unique_ptr<QSignalSpy> spy;
};

VELUNAR_TEST(zone_control_test)
#include "test_zone_control.moc"
