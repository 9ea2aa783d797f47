#include "api_fixture.h"

#include "api/form_encoding.h"
#include "core/logs/record.h"
#include "db/events/event.h"
#include "db/events/ident.h"
#include "support/test_support.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtTest/QtTest>

using apitest::items;

namespace {

// A fixture folder: the shared users and cameras, with events and records.
bool write_fixtures(const testsupport::temp_dir& dir)
{
    const QDir shared(QStringLiteral(VELUNAR_TEST_DATA_DIR));
    for (const QString& name : shared.entryList(QDir::Files)) {
        QFile file(shared.filePath(name));
        if (!file.open(QIODevice::ReadOnly) || !dir.write(name, file.readAll()))
            return false;
    }
    QJsonArray events;
    for (int id = 1; id <= 6; ++id) {
        events.append(QJsonObject{{"ID", id},
                                  {"CameraID", id % 2 ? 5 : 12},
                                  {"EventSubjectID", id <= 3 ? 121 : 215},
                                  {"CTS", 1709600000 + id},
                                  {"Name", QStringLiteral("e%1").arg(id)}});
    }
    QJsonArray records;
    for (int i = 0; i < 150; ++i)
        records.append(QJsonObject{{"CameraID", 5}, {"TS", 1709600000 + i * 10}, {"Duration", 10}});
    const QJsonArray subjects{QJsonObject{{"ID", 121}, {"Name", "Движение"}, {"CameraIDs", QJsonArray{5, 12}}}};
    return dir.write(QStringLiteral("events.json"), QJsonDocument(events).toJson())
           && dir.write(QStringLiteral("records.json"), QJsonDocument(records).toJson())
           && dir.write(QStringLiteral("event_subjects.json"), QJsonDocument(subjects).toJson())
           && dir.write(QStringLiteral("time.json"), R"({"TimeOffset": 10800})");
}

QList<quint64> ids_of(const QJsonArray& events)
{
    QList<quint64> ids;
    for (const QJsonValue& e : events)
        ids << db::events::event_number(e.toObject().value(QStringLiteral("ID")));
    return ids;
}

} // namespace

class api_event_queries_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(write_fixtures(fixtures));
        QVERIFY2(server.start(fixtures.path()), qPrintable(server.error_text()));
        client = apitest::signed_in(server, QStringLiteral("op"), apitest::op_password);
        QVERIFY(client);
    }

    void init() { QVERIFY(server.clear_requests()); }

    void events_items_in_order()
    {
        const qint64 mark = testsupport::journal_mark();
        const QDateTime upper(QDate(2024, 3, 5), QTime(12, 0), Qt::OffsetFromUTC, 3 * 3600);
        const QJsonArray reply = client->getEvents({{QString(), 5}, {QString(), 12}}, upper, 0, QDateTime(), 0, 100,
                                                   QStringLiteral("DESC"), {121, 126});
        QCOMPARE(ids_of(reply), (QList<quint64>{3, 2, 1}));
        const auto logged = server.requests();
        QCOMPARE(logged.size(), 1);
        QCOMPARE(logged.at(0).path, QStringLiteral("/api/getEvents"));
        const QStringList expected{"UserAgent=Windows", "CameraIDList=[5, 12]", "UpperDate=2024-03-05 12:00:00",
                                   "UpperID=0", "LowerID=0", "Count=100", "SortOrder=DESC",
                                   "FilterEventSubjectIDList=[121, 126]"};
        QCOMPARE(items(logged.at(0)).mid(0, expected.size()), expected);
        QVERIFY(logged.at(0).has(QStringLiteral("SessionID")));
        QVERIFY(!apitest::find_containing(apitest::journal_lines_since(mark), QStringLiteral("Subject IDs: [121, 126]"))
                     .isEmpty());
    }

    void events_without_bounds_send_no_dates()
    {
        const qint64 mark = testsupport::journal_mark();
        const QJsonArray reply = client->getEvents({}, QDateTime(), 5, QDateTime(), 0, 2, QString(), {});
        QCOMPARE(ids_of(reply), (QList<quint64>{5, 4})); // newest first from the upper id
        const QStringList sent = items(server.requests().value(0));
        QCOMPARE(sent.mid(0, 5), (QStringList{"UserAgent=Windows", "CameraIDList=[0]", "UpperID=5", "LowerID=0",
                                              "Count=2"}));
        QVERIFY(!sent.contains(QStringLiteral("SortOrder=")));
        for (const QString& item : sent) {
            QVERIFY2(!item.startsWith("UpperDate") && !item.startsWith("LowerDate") && !item.startsWith("SortOrder")
                         && !item.startsWith("FilterEventSubjectIDList"),
                     qPrintable(item));
        }
        QVERIFY(apitest::find_containing(apitest::journal_lines_since(mark), QStringLiteral("Subject IDs")).isEmpty());
    }

    void one_event_by_ident()
    {
        const db::events::event_ptr found = client->event({QString(), 4});
        QVERIFY(found);
        QCOMPARE(found->id, quint64(4));
        QCOMPARE(found->subject_id, 215);
        QVERIFY(dynamic_cast<db::events::event_archive_bookmark*>(found.get()));
        const QStringList sent = items(server.requests().value(0));
        QVERIFY(sent.contains("CameraIDList=[0]"));
        QVERIFY(sent.contains("UpperID=4"));
        QVERIFY(sent.contains("LowerID=4"));
        QVERIFY(sent.contains("Count=1"));
        QVERIFY(!client->event({QString(), 40}));
    }

    void subjects_and_records()
    {
        const QJsonArray subjects = client->GetFilterEventSubjectIDsWithCameraIDs();
        QCOMPARE(subjects.size(), 1);
        QCOMPARE(subjects.at(0).toObject().value("ID").toInt(), 121);

        // 2024-03-05 04:53:20 UTC is 1709614400; the server reads its own offset.
        const QDateTime from(QDate(2024, 3, 5), QTime(3, 0), Qt::OffsetFromUTC, 10800);
        const QDateTime to(QDate(2024, 3, 6), QTime(0, 0), Qt::OffsetFromUTC, 10800);
        const QJsonArray records = client->GetRecords(5, from, to);
        QCOMPARE(records.size(), api::client::max_records_per_answer);
        QCOMPARE(items(server.requests().value(1)).mid(0, 4),
                 (QStringList{"CameraID=5", "From=2024-03-05 03:00:00", "To=2024-03-06 00:00:00", "Limit=100"}));
    }

    // A camera list past the body bound goes out in parts, each within it; their
    // events come back as one list by "ID" (newest first, "ASC" oldest first), cut to
    // the count; one failed part fails the whole.
    void long_camera_lists_in_parts()
    {
        common::camera::ident_list cameras;
        for (uint id = 10000; id < 12000; ++id)
            cameras << common::camera::ident(QString(), id);
        cameras << common::camera::ident(QString(), 5) << common::camera::ident(QString(), 12);
        QJsonArray reply = client->getEvents(cameras, QDateTime(), 0, QDateTime(), 0, 4, QStringLiteral("DESC"), {});
        QCOMPARE(ids_of(reply), (QList<quint64>{6, 5, 4, 3}));
        const auto logged = server.requests();
        QVERIFY2(logged.size() > 1, qPrintable(QString::number(logged.size())));
        int listed = 0;
        for (const testsupport::logged_request& request : logged) {
            const QString ids = request.value(QStringLiteral("CameraIDList"));
            QVERIFY(api::percent_encoded(ids).size() <= api::client::max_event_camera_list_bytes);
            listed += ids.count(QLatin1Char(',')) + 1;
        }
        QCOMPARE(listed, cameras.size());
        QCOMPARE(ids_of(client->getEvents(cameras, QDateTime(), 0, QDateTime(), 0, 3, QStringLiteral("ASC"), {})),
                 (QList<quint64>{1, 2, 3}));

        QVERIFY(server.add_rule(testsupport::rule("/api/getEvents").count(1).status(500)));
        api::client::list_fault fault = api::client::list_fault::none;
        reply = client->getEvents(cameras, QDateTime(), 0, QDateTime(), 0, 4, QStringLiteral("DESC"), {}, &fault);
        QVERIFY(reply.isEmpty());
        QCOMPARE(fault, api::client::list_fault::request);
    }

    void failed_requests_give_empty_arrays()
    {
        QVERIFY(server.add_rule(testsupport::rule("*").count(3).status(500)));
        QVERIFY(client->getEvents({}, QDateTime(), 0, QDateTime(), 0, 1, QString(), {}).isEmpty());
        QVERIFY(client->GetFilterEventSubjectIDsWithCameraIDs().isEmpty());
        QVERIFY(!client->event({QString(), 4}));
    }

private:
    testsupport::temp_dir fixtures;
    testsupport::test_server server;
    std::unique_ptr<api::client> client;
};

VELUNAR_TEST(api_event_queries_test)
#include "test_event_queries.moc"
