#include "sse_fixture.h"

#include "api/client.h"
#include "core/logs/record.h"
#include "core/utils/manual_clock.h"
#include "console/interpreter.h"
#include "db/events/manager.h"
#include "db/events/sse_connection.h"
#include "db/servers.h"
#include "support/qt_output.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtGui/QImage>
#include <QtTest/QtTest>

#include <atomic>
#include <memory>

using db::events::manager;
using ssetest::holds;
using ssetest::journal_since;

namespace {

const QString op_password = QStringLiteral("p&ss w+rd%");

// The shared fixtures, with users op and admin taking their event stream from the
// server itself; admin is a guard user.
bool write_fixtures(const testsupport::temp_dir& dir)
{
    const QDir shared(QStringLiteral(VELUNAR_TEST_DATA_DIR));
    for (const QString& name : shared.entryList(QDir::Files)) {
        QFile file(shared.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QByteArray bytes = file.readAll();
        if (name == QLatin1String("users.json")) {
            QJsonArray users = QJsonDocument::fromJson(bytes).array();
            for (int i = 0; i < users.size(); ++i) {
                QJsonObject user = users.at(i).toObject();
                const QString login = user.value("Login").toString();
                if (login == QLatin1String("op") || login == QLatin1String("admin")) {
                    QJsonObject settings = user.value("Settings").toObject();
                    settings.insert("EventSourceAddress", "self");
                    if (login == QLatin1String("admin"))
                        settings.insert("IsGuardUser", 1);
                    user.insert("Settings", settings);
                    users.replace(i, user);
                }
            }
            bytes = QJsonDocument(users).toJson();
        }
        if (!dir.write(name, bytes))
            return false;
    }
    return dir.write(QStringLiteral("event_subjects.json"),
                     R"([{"ID": 121, "Name": "Движение", "CameraIDs": [1, 2]}, {"ID": 0, "Name": "skipped"}])");
}

QJsonArray page(quint64 from, quint64 to)
{
    QJsonArray events;
    for (quint64 id = from; id >= to && id > 0; --id)
        events.append(QJsonObject{{"ID", double(id)}, {"CameraID", 1}, {"EventSubjectID", 121}});
    return events;
}

QByteArray event_text(quint64 id, int subject = 121)
{
    return QJsonDocument(QJsonObject{{"ID", double(id)}, {"CameraID", 1}, {"EventSubjectID", subject}})
        .toJson(QJsonDocument::Compact);
}

QStringList upper_ids(const QList<testsupport::logged_request>& requests)
{
    QStringList ids;
    for (const auto& r : requests) {
        if (r.path == QLatin1String("/api/getEvents"))
            ids << r.value(QStringLiteral("UpperID"));
    }
    return ids;
}

int stream_requests(const QList<testsupport::logged_request>& requests)
{
    int n = 0;
    for (const auto& r : requests)
        n += r.path.startsWith(QLatin1String("/events/")) ? 1 : 0;
    return n;
}

} // namespace

class event_manager_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QVERIFY(write_fixtures(fixtures));
        QVERIFY2(server.start(fixtures.path()), qPrintable(server.error_text()));
        QString error;
        QVERIFY2(db::servers::instance()->add(QStringLiteral("main"), server.address(), QStringLiteral("op"), op_password,
                                              error, {}, {}, 5000),
                 qPrintable(error));
    }

    void init()
    {
        QVERIFY(server.clear_requests());
        clock = std::make_unique<utils::manual_clock>();
        events = std::make_unique<manager>(clock.get());
        events->set_page_pause([this](int ms) {
            pauses += ms;
            return true;
        });
        pauses = 0;
    }

    void cleanup()
    {
        events.reset();
        server.events_close();
        server.events_mode(true, 200);
        QVERIFY(server.reset());
        QString error;
        // reset() ends the sessions: sign the registry's server in again.
        QVERIFY(db::servers::instance()->find(QString())->api()->login(QStringLiteral("op"), op_password, error));
    }

    // --- History ---

    void history_pages_down_to_the_end()
    {
        QVERIFY(server.add_rule(testsupport::rule("/api/getEvents").form("UpperID", "0").body(QJsonDocument(page(30, 21)).toJson())));
        QVERIFY(server.add_rule(testsupport::rule("/api/getEvents").form("UpperID", "20").body(QJsonDocument(page(20, 11)).toJson())));
        QSignalSpy fetched(events.get(), &manager::fetchSortedEvents);
        const common::camera::ident camera(QString(), 1);
        const QDateTime from(QDate(2024, 3, 5), QTime(10, 0));
        const QDateTime to(QDate(2024, 3, 5), QTime(11, 0));
        events->getEvents({camera}, from, to);
        QCOMPARE(fetched.size(), 1); // the empty map at once
        QTRY_COMPARE_WITH_TIMEOUT(fetched.size(), 2, testsupport::event_deadline_ms);
        const auto* map = fetched.at(1).at(1).value<db::sorted_objects*>();
        // The camera whole, so that receivers tell servers apart.
        QVERIFY(fetched.at(1).at(2).value<common::camera::ident>() == camera);
        QList<unsigned long long> expected;
        for (unsigned long long id = 11; id <= 30; ++id)
            expected << id;
        QCOMPARE(map->keys(), expected);
        QCOMPARE(upper_ids(server.requests()), (QStringList{"0", "20", "10"}));
        QCOMPARE(pauses, 2 * db::events::GetEventsTask::page_pause_ms);
        const auto logged = server.requests();
        QCOMPARE(logged.at(0).value("FilterEventSubjectIDList"), QStringLiteral("[121, 126, 215]"));
        QCOMPARE(events->history_of(camera)->lower, from);
        QCOMPARE(events->history_of(camera)->upper, to);

        // Covered now: answered from the history alone.
        QVERIFY(server.clear_requests());
        events->getEvents({camera}, from.addSecs(60), to);
        QCOMPARE(fetched.size(), 3);
        QCOMPARE(server.requests().size(), 0);
        events->getEvents({common::camera::ident(QString(), 0)}, from, to);
        events->getEvents({}, from, to);
        QCOMPARE(fetched.size(), 3);
    }

    // The pause between pages follows the manager's clock, and a paused task ends
    // at once when the manager goes away, whatever its clock says.
    void history_pause_on_the_clock()
    {
        events = std::make_unique<manager>(clock.get()); // the default pause
        QVERIFY(server.add_rule(testsupport::rule("/api/getEvents").form("UpperID", "0").body(QJsonDocument(page(30, 21)).toJson())));
        QVERIFY(server.add_rule(testsupport::rule("/api/getEvents").form("UpperID", "20").body(QJsonDocument(page(20, 11)).toJson())));
        QSignalSpy fetched(events.get(), &manager::fetchSortedEvents);
        const common::camera::ident camera(QString(), 1);
        events->getEvents({camera}, QDateTime(QDate(2024, 3, 5), QTime(10, 0)), QDateTime(QDate(2024, 3, 5), QTime(11, 0)));
        QTRY_COMPARE_WITH_TIMEOUT(upper_ids(server.requests()), QStringList{"0"}, testsupport::event_deadline_ms);
        // The task may not have begun its pause yet: the clock moves on until the
        // next page is asked for.
        const auto sent_after_pause = [&](int count) {
            clock->advance(db::events::GetEventsTask::page_pause_ms);
            return upper_ids(server.requests()).size() >= count;
        };
        QTRY_VERIFY_WITH_TIMEOUT(sent_after_pause(2), testsupport::event_deadline_ms);
        QTRY_VERIFY_WITH_TIMEOUT(sent_after_pause(3), testsupport::event_deadline_ms);
        QTRY_COMPARE_WITH_TIMEOUT(fetched.size(), 2, testsupport::event_deadline_ms);
        QCOMPARE(upper_ids(server.requests()), (QStringList{"0", "20", "10"}));

        // A task paused after its first page; the clock never moves on.
        QVERIFY(server.add_rule(testsupport::rule("/api/getEvents").form("UpperID", "0").body(QJsonDocument(page(30, 21)).toJson())));
        QVERIFY(server.clear_requests());
        events->getEvents({common::camera::ident(QString(), 2)}, QDateTime(QDate(2024, 3, 5), QTime(10, 0)),
                          QDateTime(QDate(2024, 3, 5), QTime(11, 0)));
        QTRY_COMPARE_WITH_TIMEOUT(upper_ids(server.requests()), QStringList{"0"}, testsupport::event_deadline_ms);
        events.reset(); // waits for its pool, which would hang on a pause that cannot be cut short
        QCOMPARE(upper_ids(server.requests()), QStringList{"0"});
    }

    // Paging ends at ID 1 and when a page comes again (the cursor would not fall).
    void history_paging_ends_data()
    {
        QTest::addColumn<QJsonArray>("answer");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<int>("events");
        QTest::newRow("IDs down to 1") << page(3, 1) << QStringList{"0"} << 3;
        QTest::newRow("ID 0 last") << QJsonArray{QJsonObject{{"ID", 5}}, QJsonObject{{"ID", 0}}} << QStringList{"0"} << 2;
        QTest::newRow("a repeated page") << page(9, 5) << QStringList{"0", "4"} << 5;
    }

    void history_paging_ends()
    {
        QFETCH(QJsonArray, answer);
        QFETCH(QStringList, sent);
        QFETCH(int, events);
        QVERIFY(server.add_rule(testsupport::rule("/api/getEvents").count(0).body(QJsonDocument(answer).toJson())));
        QSignalSpy fetched(this->events.get(), &manager::fetchSortedEvents);
        this->events->getEvents({common::camera::ident(QString(), 1)}, QDateTime(QDate(2024, 3, 5), QTime(10, 0)),
                                QDateTime(QDate(2024, 3, 5), QTime(11, 0)));
        QTRY_COMPARE_WITH_TIMEOUT(fetched.size(), 2, testsupport::event_deadline_ms);
        QCOMPARE(fetched.at(1).at(1).value<db::sorted_objects*>()->size(), events);
        QCOMPARE(upper_ids(server.requests()), sent);
    }

    // A deleted or edited event leaves the history and its moment is asked again,
    // from one second before to two after, in the server's time.
    void history_event_refresh()
    {
        constexpr qint64 t = 1709629200;
        const QJsonArray answer{QJsonObject{{"ID", 7}, {"CameraID", 1}, {"EventSubjectID", 215}, {"Time", double(t)}},
                                QJsonObject{{"ID", 6}, {"CameraID", 1}, {"EventSubjectID", 121}, {"TS", double(t - 60)}}};
        QVERIFY(server.add_rule(testsupport::rule("/api/getEvents").form("UpperID", "0").body(QJsonDocument(answer).toJson())));
        QSignalSpy fetched(events.get(), &manager::fetchSortedEvents);
        const common::camera::ident camera(QString(), 1);
        events->getEvents({camera}, QDateTime(QDate(2024, 3, 5), QTime(10, 0)), QDateTime(QDate(2024, 3, 5), QTime(14, 0)));
        QTRY_COMPARE_WITH_TIMEOUT(fetched.size(), 2, testsupport::event_deadline_ms);
        QVERIFY(server.clear_requests());

        QSignalSpy deleted(events.get(), &manager::event_deleted);
        QSignalSpy updated(events.get(), &manager::event_updated);
        events->notify_event_deleted({QString(), 7});
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(fetched.size(), 3);
        QCOMPARE(fetched.at(2).at(1).value<db::sorted_objects*>()->keys(), QList<unsigned long long>{6});
        QTRY_VERIFY_WITH_TIMEOUT(!server.requests().isEmpty(), testsupport::event_deadline_ms);
        const auto sent = server.requests().at(0);
        const auto server_text = [](qint64 seconds) {
            return QDateTime::fromSecsSinceEpoch(seconds, Qt::OffsetFromUTC, 10800).toString("yyyy-MM-dd HH:mm:ss");
        };
        QCOMPARE(sent.value("LowerDate"), server_text(t - 1));
        QCOMPARE(sent.value("UpperDate"), server_text(t + 2));

        // Without "Time" the record's "TS" tells the moment.
        QVERIFY(server.clear_requests());
        events->notify_event_updated({QString(), 6}, QStringLiteral("new text"));
        QCOMPARE(updated.size(), 1);
        QCOMPARE(updated.at(0).at(1).toString(), QStringLiteral("new text"));
        QTRY_VERIFY_WITH_TIMEOUT(!server.requests().isEmpty(), testsupport::event_deadline_ms);
        QCOMPARE(server.requests().at(0).value("LowerDate"), server_text(t - 61));
        QVERIFY(!events->refresh_history_event({QString(), 6}));
    }

    // The manager follows the registry: an added server gets its stream, a
    // removed one loses it.
    void registry_notices()
    {
        testsupport::test_server second;
        QVERIFY2(second.start(fixtures.path()), qPrintable(second.error_text()));
        QSignalSpy subjects_updated(events.get(), &manager::event_subjects_updated);
        QString error;
        const qint64 mark = testsupport::journal_mark();
        QVERIFY2(db::servers::instance()->add(QStringLiteral("second"), second.address(), QStringLiteral("admin"),
                                              QStringLiteral("admin-pass"), error, {}, {}, 5000),
                 qPrintable(error));
        // A guard user's server brings the guard-zone routine.
        QVERIFY(holds(journal_since(mark, logs::category::events),
                      QStringLiteral("Registered emergency routine \"guard_zones\"")));
        const QString ident = db::servers::instance()->idents().value(1);
        QVERIFY(!ident.isEmpty());
        QCOMPARE(subjects_updated.size(), 1);
        QCOMPARE(events->sse_servers(), QStringList{ident});
        QTRY_VERIFY_WITH_TIMEOUT(events->is_sse_connected(ident), testsupport::event_deadline_ms);
        QCOMPARE(events->event_subjects().value(121).cameras.size(), 4); // both servers' cameras
        db::servers::instance()->remove(ident);
        QCOMPARE(subjects_updated.size(), 2);
        QVERIFY(events->sse_servers().isEmpty());
        QVERIFY(!events->is_sse_allowed());
        second.events_close();
    }

    // --- Journal queries ---

    void filtered_query_per_server()
    {
        QSignalSpy ready(events.get(), &manager::eventsReadyFilter);
        db::events::event_filter filter;
        filter.add_camera(common::camera::ident(QString(), 1));
        filter.add_camera(common::camera::ident(QStringLiteral("{not-registered}"), 2));
        filter.count = 50;
        filter.upper_id = 77;
        events->getFilteredEvents(filter);
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 2, testsupport::event_deadline_ms);
        QCOMPARE(ready.at(0).at(1).toString(), QString());
        QCOMPARE(ready.at(1).at(1).toString(), QStringLiteral("{not-registered}"));
        QVERIFY(ready.at(1).at(2).toJsonArray().isEmpty());
        const auto logged = server.requests();
        QCOMPARE(logged.size(), 1);
        QCOMPARE(logged.at(0).value("SortOrder"), QStringLiteral("DESC"));
        QCOMPARE(logged.at(0).value("UpperID"), QStringLiteral("77"));
        QCOMPARE(logged.at(0).value("Count"), QStringLiteral("50"));
    }

    // A failed request (an error answer, an HTTP error) is reported as a failure of
    // its server, not as an empty list; an empty list stays a reply.
    void filtered_query_failure_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("fails");
        QTest::newRow("error object") << "error" << true;
        QTest::newRow("HTTP 500") << "500" << true;
        QTest::newRow("empty list") << "[]" << false;
    }

    void filtered_query_failure()
    {
        QFETCH(QString, answer);
        QFETCH(bool, fails);
        testsupport::rule rule(QStringLiteral("/api/getEvents"));
        if (answer == QLatin1String("error"))
            rule.error_code(5);
        else if (answer == QLatin1String("500"))
            rule.status(500);
        else
            rule.body(answer.toUtf8());
        QVERIFY(server.add_rule(rule));
        QSignalSpy ready(events.get(), &manager::eventsReadyFilter);
        QSignalSpy failed(events.get(), &manager::eventsFailedFilter);
        db::events::event_filter filter;
        filter.add_camera(common::camera::ident(QString(), 1));
        filter.count = 50;
        events->getFilteredEvents(filter);
        QTRY_COMPARE_WITH_TIMEOUT(ready.size() + failed.size(), 1, testsupport::event_deadline_ms);
        QCOMPARE(failed.size(), fails ? 1 : 0);
        if (fails)
            QCOMPARE(failed.first().at(1).toString(), QString());
        else
            QVERIFY(ready.first().at(2).toJsonArray().isEmpty());
    }

    // A reply of about 1 MB of events reaches the journal whole, while the Qt debug
    // output gets a bounded line.
    void filtered_reply_debug_output_is_bounded()
    {
        QJsonArray big;
        const QString description(4000, QLatin1Char('x'));
        for (int id = 1; id <= 250; ++id)
            big.append(QJsonObject{{"ID", id}, {"CameraID", 1}, {"EventSubjectID", 121}, {"Message2", description}});
        const QByteArray body = QJsonDocument(big).toJson(QJsonDocument::Compact);
        QVERIFY(body.size() > 1000000 && body.size() < 1024 * 1024);
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/api/getEvents")).body(body)));
        testsupport::qt_output output;
        QSignalSpy ready(events.get(), &manager::eventsReadyFilter);
        db::events::event_filter filter;
        filter.add_camera(common::camera::ident(QString(), 1));
        filter.count = 250;
        events->getFilteredEvents(filter);
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, testsupport::event_deadline_ms);
        QCOMPARE(ready.first().at(2).toJsonArray().size(), 250);
        int longest = 0;
        for (const QString& line : output.lines(QtDebugMsg))
            longest = qMax(longest, line.size());
        qInfo() << "longest debug line" << longest << "of a reply of" << body.size() << "bytes";
        QVERIFY2(longest > 0 && longest <= db::events::GetFilteredEventsTask::max_debug_chars + 100, qPrintable(QString::number(longest)));
    }

    void subjects()
    {
        QSignalSpy updated(events.get(), &manager::event_subjects_updated);
        events->reload_event_subjects();
        QCOMPARE(updated.size(), 1);
        QCOMPARE(events->event_subjects().keys(), QList<int>{121});
        QCOMPARE(events->event_subjects().value(121).cameras.size(), 2);
    }

    // --- Cache ---

    void cache_limits()
    {
        const qint64 mark = testsupport::journal_mark();
        events->set_max_count(1001);
        events->set_max_count(-1);
        events->set_max_lifecycle(121);
        QCOMPARE(events->get_max_count(), qint64(-1));
        const QStringList journal = journal_since(mark, logs::category::events);
        QVERIFY(holds(journal, QStringLiteral("Invalid max count: 1001")));
        QVERIFY(holds(journal, QStringLiteral("Invalid max count: -1")) || events->get_max_count() == -1);
        QVERIFY(holds(journal, QStringLiteral("Invalid minute count: 121")));
        events->set_max_count(1000);
        QCOMPARE(events->get_max_count(), qint64(1000));
    }

    // Events come over the server's stream into the cache and the signal.
    void stream_into_cache()
    {
        events->set_max_count(3);
        QSignalSpy allowed(events.get(), &manager::sse_allowed);
        QSignalSpy streamed(events.get(), &manager::sse_event);
        QSignalSpy connected(events.get(), &manager::sse_connection);
        events->add_sse_server(db::servers::instance()->find(QString()));
        QCOMPARE(allowed.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 1, testsupport::event_deadline_ms);
        QCOMPARE(connected.at(0).at(1).toBool(), true);
        QVERIFY(events->is_sse_connected(QString()));
        QTRY_COMPARE_WITH_TIMEOUT(server.events_open(), 1, testsupport::event_deadline_ms);
        // The second 4 was seen before: cached once, not passed on again.
        for (quint64 id : {1, 2, 3, 4, 4, 5})
            QCOMPARE(server.events_push("data: " + event_text(id) + "\n\n"), 1);
        QTRY_COMPARE_WITH_TIMEOUT(streamed.size(), 5, testsupport::event_deadline_ms);
        QCOMPARE(streamed.at(4).at(1).value<db::events::event_ptr>()->id, quint64(5));
        QCOMPARE(events->count(), qint64(3));
        QVERIFY(!events->cached_event({QString(), 2}));
        QVERIFY(events->cached_event({QString(), 4}));
        QVERIFY(events->cached_event({QString(), 3}));

        events->set_enabled(false);
        QCOMPARE(events->count(), qint64(0));
        events->set_enabled(true);
        QCOMPARE(server.events_push("data: " + event_text(6) + "\n\n"), 1);
        QTRY_COMPARE_WITH_TIMEOUT(streamed.size(), 6, testsupport::event_deadline_ms);
        QCOMPARE(events->count(), qint64(1));

        events->remove_sse_server(QString());
        QCOMPARE(allowed.size(), 2);
        QCOMPARE(allowed.at(1).at(0).toBool(), false);
    }

    // The cache is bounded by its pictures' memory as well as by its count: the
    // oldest entries go first.
    void cache_bounded_by_picture_bytes()
    {
        QImage image(1920, 1080, QImage::Format_Grayscale8);
        image.fill(100);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(image.save(&buffer, "JPEG", 30));
        const QString picture = QString::fromLatin1(jpeg.toBase64());

        events->set_max_count(1000);
        QSignalSpy streamed(events.get(), &manager::sse_event);
        QSignalSpy connected(events.get(), &manager::sse_connection);
        events->add_sse_server(db::servers::instance()->find(QString()));
        QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 1, testsupport::event_deadline_ms);
        QTRY_COMPARE_WITH_TIMEOUT(server.events_open(), 1, testsupport::event_deadline_ms);
        const auto push = [&](quint64 id) {
            const QJsonObject object{{"ID", double(id)},
                                     {"CameraID", 1},
                                     {"EventSubjectID", db::events::subject::object_detected},
                                     {"Param", QJsonObject{{"ClassName", "car"}, {"Image", picture}}}};
            return server.events_push("data: " + QJsonDocument(object).toJson(QJsonDocument::Compact) + "\n\n");
        };
        QCOMPARE(push(1), 1);
        QTRY_COMPARE_WITH_TIMEOUT(streamed.size(), 1, testsupport::event_deadline_ms);
        const qint64 each = events->cached_picture_bytes();
        QVERIFY(each > 0);
        const int fitting = static_cast<int>(manager::max_cache_bytes / each);
        QVERIFY(fitting < 200);
        const int pushed = fitting + 5;
        for (int id = 2; id <= pushed; ++id)
            QCOMPARE(push(quint64(id)), 1);
        QTRY_COMPARE_WITH_TIMEOUT(streamed.size(), pushed, testsupport::event_deadline_ms);
        QCOMPARE(events->count(), qint64(fitting));
        QCOMPARE(events->cached_picture_bytes(), fitting * each);
        QVERIFY(!events->cached_event({QString(), quint64(pushed - fitting)}));
        QVERIFY(events->cached_event({QString(), quint64(pushed - fitting + 1)}));
        QVERIFY(events->cached_event({QString(), quint64(pushed)}));

        events->set_enabled(false);
        QCOMPARE(events->cached_picture_bytes(), qint64(0));
        events->set_enabled(true);
    }

    // Entries expire on the manager's clock, checked every minute; 0 minutes keeps them.
    void cache_lifetime()
    {
        QSignalSpy connected(events.get(), &manager::sse_connection);
        events->add_sse_server(db::servers::instance()->find(QString()));
        QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 1, testsupport::event_deadline_ms);
        events->set_max_lifecycle(1);
        console::interpreter::instance()->parse(QStringLiteral("sse.create main '{\\\"ID\\\": 5}'"));
        QCOMPARE(events->count(), qint64(1));
        clock->advance(manager::cleanup_interval_ms); // exactly one minute old: kept
        QCOMPARE(events->count(), qint64(1));
        clock->advance(manager::cleanup_interval_ms);
        QCOMPARE(events->count(), qint64(0));

        events->set_max_lifecycle(0);
        console::interpreter::instance()->parse(QStringLiteral("sse.create main '{\\\"ID\\\": 6}'"));
        clock->advance(10 * manager::cleanup_interval_ms);
        QCOMPARE(events->count(), qint64(1));
        QCOMPARE(events->params().value(1).value, QStringLiteral("отключено"));
    }

    // A refused or broken stream is tried again about one second later.
    void stream_retried_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("401") << 401;
        QTest::newRow("301") << 301;
        QTest::newRow("stream ended by the server") << 200;
    }

    void stream_retried()
    {
        QFETCH(int, status);
        QVERIFY(server.events_mode(false, status));
        QSignalSpy connected(events.get(), &manager::sse_connection);
        events->add_sse_server(db::servers::instance()->find(QString()));
        const auto connection = events->connection_of(QString());
        QVERIFY(connection);
        if (status == 200) {
            QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 1, testsupport::event_deadline_ms);
            QTRY_COMPARE_WITH_TIMEOUT(server.events_open(), 1, testsupport::event_deadline_ms);
            // An event too long is only skipped; the server ending the stream is a loss.
            const QByteArray half(int(db::events::sse_framing::max_event_bytes / 2 + 16), 'x');
            QCOMPARE(server.events_push("data: " + half), 1);
            QCOMPARE(server.events_push(half + "\n\n"), 1);
            QCOMPARE(server.events_close(), 1);
            QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 2, testsupport::event_deadline_ms);
        }
        QTRY_COMPARE_WITH_TIMEOUT(events->pending_reconnects(), QStringList{QString()}, testsupport::event_deadline_ms);
        for (const auto& signal : connected)
            QVERIFY(status == 200 || !signal.at(1).toBool());
        QCOMPARE(stream_requests(server.requests()), 1);
        clock->advance(manager::reconnect_interval_ms);
        QCOMPARE(connection->reconnects, quint64(1));
        QTRY_COMPARE_WITH_TIMEOUT(stream_requests(server.requests()), 2, testsupport::event_deadline_ms);
    }

    // --- Console ---

    void console_commands()
    {
        QSignalSpy connected(events.get(), &manager::sse_connection);
        events->add_sse_server(db::servers::instance()->find(QString()));
        QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 1, testsupport::event_deadline_ms);
        QTRY_COMPARE_WITH_TIMEOUT(server.events_open(), 1, testsupport::event_deadline_ms);
        console::interpreter* console = console::interpreter::instance();

        qint64 mark = testsupport::journal_mark();
        console->parse(QStringLiteral("sse.disable main"));
        QCOMPARE(connected.size(), 2);
        QCOMPARE(connected.at(1).at(0).toString(), QString());
        QCOMPARE(connected.at(1).at(1).toBool(), false);
        QVERIFY(holds(journal_since(mark, logs::category::events), QStringLiteral("SSE disconnected for main")));
        QVERIFY(holds(journal_since(mark, logs::category::console), QStringLiteral("Server \"main\" disabled")));
        clock->advance(3 * manager::reconnect_interval_ms);
        QVERIFY(!events->is_sse_connected(QString()));

        console->parse(QStringLiteral("sse.enable main"));
        clock->advance(manager::reconnect_interval_ms);
        QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 3, testsupport::event_deadline_ms);
        QVERIFY(events->is_sse_connected(QString()));
        mark = testsupport::journal_mark();
        console->parse(QStringLiteral("sse.enable main"));
        QVERIFY(holds(journal_since(mark, logs::category::console), QStringLiteral("Server \"main\" already enabled")));

        QSignalSpy streamed(events.get(), &manager::sse_event);
        // Quotes inside an argument are escaped; the time placeholder is filled in.
        console->parse(QStringLiteral("sse.create main '{\\\"ID\\\": 99, \\\"CTS\\\": %%now_ts%%}'"));
        QCOMPARE(streamed.size(), 1);
        QCOMPARE(streamed.at(0).at(1).value<db::events::event_ptr>()->id, quint64(99));
        QCOMPARE(streamed.at(0).at(1).value<db::events::event_ptr>()->time, clock->now());

        mark = testsupport::journal_mark();
        console->parse(QStringLiteral("sse.status"));
        console->parse(QStringLiteral("sse.disable other"));
        const QStringList journal = journal_since(mark, logs::category::console);
        QVERIFY(holds(journal, QStringLiteral("SSE functionality is available | Servers: |   Server \"main\":")));
        QVERIFY(holds(journal, QStringLiteral("Статус подключения:")));
        QVERIFY(holds(journal, QStringLiteral("подключено")));
        QVERIFY(holds(journal, QStringLiteral("Фрагментированная передача:")));
        QVERIFY(holds(journal, QStringLiteral("Server \"other\" not found")));

        QSignalSpy allowed(events.get(), &manager::sse_allowed);
        console->parse(QStringLiteral("sse.switch.off"));
        QVERIFY(!events->is_sse_allowed());
        console->parse(QStringLiteral("sse.switch.on"));
        QVERIFY(events->is_sse_allowed());
        QCOMPARE(allowed.size(), 2);
    }

    void emergency_routines()
    {
        QVERIFY(server.events_mode(true, 401));
        events->add_sse_server(db::servers::instance()->find(QString()));
        QTRY_COMPARE_WITH_TIMEOUT(events->pending_reconnects(), QStringList{QString()}, testsupport::event_deadline_ms);
        QStringList notices;
        QVERIFY(events->register_emergency_routine(QStringLiteral("probe"),
                                                   [&](const QString& s, bool up, manager::deliver_fn deliver) {
                                                       notices << QStringLiteral("%1 %2").arg(s, up ? "up" : "down");
                                                       Q_UNUSED(deliver);
                                                   }));
        QCOMPARE(notices, QStringList{" down"});
        QVERIFY(!events->register_emergency_routine(QStringLiteral("probe"), [](const QString&, bool, manager::deliver_fn) {}));
        QVERIFY(!events->register_emergency_routine(QStringLiteral("empty"), {}));
    }

private:
    testsupport::temp_dir fixtures;
    testsupport::test_server server;
    std::unique_ptr<utils::manual_clock> clock;
    std::unique_ptr<manager> events;
    int pauses = 0;
};

VELUNAR_TEST(event_manager_test)
#include "test_event_manager.moc"
