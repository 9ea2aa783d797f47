// The guard-zone requests: strict reading of the zone list, arming, alarm reset.
#include "api_fixture.h"

#include "api/exceptions.h"
#include "support/test_support.h"

#include <QtCore/QJsonDocument>
#include <QtTest/QtTest>

using apitest::journal_lines_since;

namespace {

QJsonObject text_rule(const QString& path, const QString& body)
{
    return {{"path", path}, {"body", body}};
}

QString state_name(api::guard_zone::zone_state state)
{
    static const QStringList names{"unknown", "alert", "armed", "disarmed", "fault"};
    return names.value(state);
}

// "id name state [schemas]" of each zone.
QStringList describe(const QList<api::guard_zone>& zones)
{
    QStringList out;
    for (const auto& zone : zones) {
        QStringList schemas;
        for (int id : zone.schema_ids)
            schemas.append(QString::number(id));
        out.append(QStringLiteral("%1 %2 %3 [%4]").arg(zone.id).arg(zone.name, state_name(zone.state),
                                                        schemas.join(',')));
    }
    return out;
}

// Runs call and tells how it ended: "execution: text", "operation: text" or "".
template <typename Call>
QString failure_of(Call call)
{
    try {
        call();
    } catch (const api::operation_exception& e) {
        return QStringLiteral("operation: ") + QString::fromUtf8(e.what());
    } catch (const api::execution_exception& e) {
        return QStringLiteral("execution: ") + QString::fromUtf8(e.what());
    }
    return QString();
}

QString zone(int id, const QString& name, const QString& status, int armed, const QString& schemas = "[]")
{
    return QStringLiteral(R"({"ID": %1, "IsArmed": %2, "Name": "%3", "SchemaIDs": %4, "Status": "%5"})")
        .arg(id)
        .arg(armed)
        .arg(name, schemas, status);
}

} // namespace

class guard_zones_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        client = apitest::signed_in(server, QStringLiteral("op"), apitest::op_password);
        QVERIFY(client);
    }

    void zone_list_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("zones");
        QTest::addColumn<QString>("logged"); // a get_guard_zones record, or none at all
        QTest::addColumn<QString>("failure");

        QTest::newRow("alarm while disarmed") << "[" + zone(1, "Hall", "ALARM", 0) + "]"
                                              << QStringList{"1 Hall disarmed []"} << QString() << QString();
        QTest::newRow("alarm while armed") << "[" + zone(1, "Hall", "ALARM", 1) + "]" << QStringList{"1 Hall alert []"}
                                           << QString() << QString();
        QTest::newRow("ok, fault, unknown")
            << "[" + zone(1, "A", "OK", 1) + "," + zone(2, "B", "OK", 0) + "," + zone(3, "C", "FAULT", 1) + "," +
                   zone(4, "D", "UNKNOWN", 0) + "]"
            << QStringList{"1 A armed []", "2 B disarmed []", "3 C fault []", "4 D unknown []"} << QString()
            << QString();
        QTest::newRow("lower-case status") << "[" + zone(1, "A", "ok", 1) + "," + zone(2, "B", "OK", 1) + "]"
                                           << QStringList{"2 B armed []"}
                                           << "Element 1 has unknown status value: ok" << QString();
        QTest::newRow("repeated schema ids") << "[" + zone(5, "A", "OK", 1, "[3, 3, 5, 3]") + "]"
                                             << QStringList{"5 A armed [3,5]"} << QString() << QString();
        QTest::newRow("schema ids not an array") << "[" + zone(5, "A", "OK", 1, "7") + "]"
                                                 << QStringList{"5 A armed []"} << QString() << QString();
        QTest::newRow("second without Name")
            << "[" + zone(1, "A", "OK", 1) +
                   R"(, {"ID": 2, "IsArmed": 1, "SchemaIDs": [], "Status": "OK"}, )" + zone(3, "C", "OK", 0) + "]"
            << QStringList{"1 A armed []", "3 C disarmed []"} << "Element 2 of array is missing element Name"
            << QString();
        QTest::newRow("first missing key wins") << R"([{"Name": "x", "Status": "OK"}])" << QStringList()
                                                << "Element 1 of array is missing element ID" << QString();
        QTest::newRow("element not an object") << "[7, " + zone(1, "A", "OK", 1) + "]"
                                               << QStringList{"1 A armed []"}
                                               << "Element 1 of array is not an object" << QString();
        QTest::newRow("empty array") << "[]" << QStringList() << QString() << QString();
        QTest::newRow("object") << "{}" << QStringList() << QString() << "execution: Expected array";
    }

    void zone_list()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, zones);
        QFETCH(QString, logged);
        QFETCH(QString, failure);

        QVERIFY(server.add_rule(text_rule("/api/GetGuardZones", body)));
        const qint64 before = testsupport::journal_mark();
        QList<api::guard_zone> result;
        QCOMPARE(failure_of([&] { result = client->get_guard_zones(); }), failure);
        QCOMPARE(describe(result), zones);

        QStringList records;
        for (const QString& line : journal_lines_since(before)) {
            if (line.startsWith(QStringLiteral("get_guard_zones ")))
                records.append(line.mid(16));
        }
        if (failure.isEmpty())
            QCOMPARE(records, logged.isEmpty() ? QStringList() : QStringList{logged});
    }

    void failed_request()
    {
        QVERIFY(server.add_rule(QJsonObject{{"path", "/api/GetGuardZones"}, {"status", 500}}));
        QCOMPARE(failure_of([&] { client->get_guard_zones(); }), QStringLiteral("execution: Request failed"));
    }

    void change_data()
    {
        QTest::addColumn<bool>("arm");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("failure");

        QTest::newRow("arm, server says disarmed") << true << R"({"Status": 1, "IsArmed": 0})" << "disarmed" << QString();
        QTest::newRow("disarm, server says armed") << false << R"({"Status": 1, "IsArmed": 1})" << "armed" << QString();
        QTest::newRow("refused") << true << R"({"Status": 0, "IsArmed": 1})" << QString()
                                 << "operation: Status is false";
        QTest::newRow("boolean status") << true << R"({"Status": true, "IsArmed": 1})" << QString()
                                        << "operation: Status is false";
        QTest::newRow("IsArmed missing first") << false << R"({})" << QString()
                                               << "execution: Object is missing element IsArmed";
        QTest::newRow("Status missing") << false << R"({"IsArmed": 1})" << QString()
                                        << "execution: Object is missing element Status";
        QTest::newRow("array") << true << "[]" << QString() << "execution: Expected object";
    }

    void change()
    {
        QFETCH(bool, arm);
        QFETCH(QString, body);
        QFETCH(QString, state);
        QFETCH(QString, failure);

        const QString path = arm ? QStringLiteral("/api/ArmGuardZone") : QStringLiteral("/api/DisarmGuardZone");
        QVERIFY(server.add_rule(text_rule(path, body)));
        QVERIFY(server.clear_requests());
        QString result;
        QCOMPARE(failure_of([&] { result = state_name(arm ? client->arm_guard_zone(12) : client->disarm_guard_zone(12)); }),
                 failure);
        QCOMPARE(result, state);
        const auto requests = server.requests();
        QCOMPARE(apitest::paths(requests), QStringList{path});
        QCOMPARE(apitest::items(requests.first()).first(), QStringLiteral("ID=12"));
    }

    void reset_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("failure");

        QTest::newRow("accepted") << R"({"Status": 1})" << QString();
        QTest::newRow("boolean true counts as 0") << R"({"Status": true})" << "operation: Status is false";
        QTest::newRow("no Status") << R"({"Result": 1})" << "execution: Object is missing element Status";
        QTest::newRow("array") << "[1]" << "execution: Expected object";
    }

    void reset()
    {
        QFETCH(QString, body);
        QFETCH(QString, failure);

        QVERIFY(server.add_rule(text_rule("/api/ResetGuardAlarm", body)));
        QCOMPARE(failure_of([&] { client->reset_guard_alarm(); }), failure);
    }

    // The test server keeps its zones: arming and disarming change what it lists.
    void zones_of_the_server()
    {
        testsupport::temp_dir dir;
        const QJsonArray users{QJsonObject{{"Login", "guard"}, {"Password", "g"}, {"UserID", 5}, {"Settings", QJsonObject()}}};
        QVERIFY(dir.write("users.json", QJsonDocument(users).toJson()));
        QVERIFY(dir.write("guard_zones.json", ("[" + zone(4, "Склад", "ALARM", 1, "[2]") + "]").toUtf8()));
        testsupport::test_server own;
        QVERIFY2(own.start(dir.path()), qPrintable(own.error_text()));
        const auto guard = apitest::signed_in(own, "guard", "g");
        QVERIFY(guard);

        QCOMPARE(describe(guard->get_guard_zones()), QStringList{"4 Склад alert [2]"});
        QCOMPARE(guard->disarm_guard_zone(4), api::guard_zone::disarmed);
        QCOMPARE(describe(guard->get_guard_zones()), QStringList{"4 Склад disarmed [2]"});
        QCOMPARE(guard->arm_guard_zone(4), api::guard_zone::armed);
        QCOMPARE(describe(guard->get_guard_zones()), QStringList{"4 Склад alert [2]"});
        guard->reset_guard_alarm();
        QCOMPARE(describe(guard->get_guard_zones()), QStringList{"4 Склад armed [2]"});
        QCOMPARE(failure_of([&] { guard->arm_guard_zone(9); }), QStringLiteral("execution: Object is missing element IsArmed"));
    }

private:
    testsupport::test_server server;
    std::unique_ptr<api::client> client;
};

VELUNAR_TEST(guard_zones_test)
#include "test_guard_zones.moc"
