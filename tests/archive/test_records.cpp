#include "api/client.h"
#include "archive/VPlayerTimeline.h"
#include "archive/VTimeline.h"
#include "db/records.h"
#include "db/servers.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtTest/QtTest>

namespace {

constexpr int offset = 10800;
// 2024-03-05 12:00:00 at +03:00.
constexpr qint64 first_ts = 1709629200;
constexpr int interval_count = 250;

bool write_fixtures(const testsupport::temp_dir& dir)
{
    const QDir shared(QStringLiteral(VELUNAR_TEST_DATA_DIR));
    for (const QString& name : shared.entryList(QDir::Files)) {
        QFile file(shared.filePath(name));
        if (!file.open(QIODevice::ReadOnly) || !dir.write(name, file.readAll()))
            return false;
    }
    QJsonArray records;
    for (int i = 0; i < interval_count; ++i)
        records.append(QJsonObject{{"CameraID", 5}, {"TS", double(first_ts + i * 60)}, {"Duration", 60}});
    return dir.write(QStringLiteral("records.json"), QJsonDocument(records).toJson())
           && dir.write(QStringLiteral("time.json"), QByteArray("{\"TimeOffset\": ") + QByteArray::number(offset) + "}");
}

QDateTime at(int hour, int minute = 0)
{
    return QDateTime(QDate(2024, 3, 5), QTime(hour, minute), Qt::OffsetFromUTC, offset);
}

QList<testsupport::logged_request> records_requests(testsupport::test_server& server)
{
    QList<testsupport::logged_request> found;
    for (const auto& r : server.requests()) {
        if (r.path == QLatin1String("/api/GetRecords"))
            found << r;
    }
    return found;
}

} // namespace

class records_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QVERIFY(write_fixtures(fixtures));
        QVERIFY2(server.start(fixtures.path()), qPrintable(server.error_text()));
        QString error;
        QVERIFY2(db::servers::instance()->add(QStringLiteral("main"), server.address(), QStringLiteral("op"),
                                              QStringLiteral("p&ss w+rd%"), error, {}, {}, 5000),
                 qPrintable(error));
    }

    void init() { QVERIFY(server.clear_requests()); }

    // The empty map at once, then every interval beyond the server's limit of 100.
    void all_intervals_reach_the_timeline()
    {
        VTimeline timeline;
        db::records::connect_widget(&timeline);
        QList<int> sizes_at_hand_out;
        connect(db::records::instance(), &db::records::onSortedRecordsGot, &timeline,
                [&](common::camera::ident, db::sorted_objects* map, QDateTime, QDateTime) { sizes_at_hand_out << map->size(); },
                Qt::DirectConnection);
        const common::camera::ident camera(QString(), 5);
        emit timeline.need_records(camera, at(11), at(18));
        QTRY_VERIFY_WITH_TIMEOUT(timeline.records(), testsupport::event_deadline_ms);
        QCOMPARE(sizes_at_hand_out, QList<int>{0});
        QCOMPARE(timeline.records_camera(), camera);
        QTRY_COMPARE_WITH_TIMEOUT(timeline.records()->size(), interval_count, testsupport::event_deadline_ms);
        QCOMPARE(timeline.records()->firstKey(), static_cast<unsigned long long>(first_ts));
        QCOMPARE(db::records::instance()->entry_of(camera)->from, at(11));
        QCOMPARE(db::records::instance()->entry_of(camera)->to, at(18));
        const auto requests = records_requests(server);
        QVERIFY(requests.size() > 2);
        QVERIFY(requests.size() < 10);
        for (const auto& r : requests) {
            QCOMPARE(r.value("Limit"), QStringLiteral("100"));
            QVERIFY(!r.value("From").isEmpty());
        }
        QCOMPARE(requests.at(0).value("From"), QStringLiteral("2024-03-05 11:00:00"));

        // Inside the known range: answered from the map alone.
        QVERIFY(server.clear_requests());
        emit timeline.need_records(camera, at(12), at(13));
        QTRY_COMPARE_WITH_TIMEOUT(sizes_at_hand_out.size(), 2, testsupport::event_deadline_ms);
        QCOMPARE(records_requests(server).size(), 0);
        disconnect(db::records::instance(), &db::records::onSortedRecordsGot, &timeline, nullptr);
    }

    // A camera whose answers held nothing asks for the whole range again.
    void entry_without_records_asks_the_whole_range()
    {
        VPlayerTimeline timeline;
        db::records::connect_widget(&timeline);
        const common::camera::ident camera(QString(), 7);
        emit timeline.need_records(camera, at(9), at(10));
        QTRY_VERIFY_WITH_TIMEOUT(timeline.records(), testsupport::event_deadline_ms);
        QTRY_COMPARE_WITH_TIMEOUT(records_requests(server).size(), 1, testsupport::event_deadline_ms);
        emit timeline.need_records(camera, at(9, 30), at(10, 30));
        QTRY_COMPARE_WITH_TIMEOUT(records_requests(server).size(), 2, testsupport::event_deadline_ms);
        const auto second = records_requests(server).at(1);
        QCOMPARE(second.value("From"), QStringLiteral("2024-03-05 09:30:00"));
        QCOMPARE(second.value("To"), QStringLiteral("2024-03-05 10:30:00"));
        QVERIFY(timeline.records()->isEmpty());
    }

    void camera_zero_and_other_widgets_get_nothing()
    {
        VTimeline timeline;
        QWidget other;
        db::records::connect_widget(&timeline);
        db::records::connect_widget(&other);
        QSignalSpy handed(db::records::instance(), &db::records::onSortedRecordsGot);
        emit timeline.need_records(common::camera::ident(QString(), 0), at(9), at(10));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(handed.size(), 0);
        QVERIFY(!timeline.records());
    }

private:
    testsupport::temp_dir fixtures;
    testsupport::test_server server;
};

VELUNAR_TEST(records_test)
#include "test_records.moc"
