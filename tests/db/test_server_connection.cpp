// One server's staged connection, its camera accessors and its clock, against test
// servers over fixture folders written here.
#include "db_fixture.h"

#include "api/client.h"
#include "core/logs/journal.h"
#include "db/server.h"

#include <QtCore/QJsonDocument>
#include <QtTest/QtTest>

#include <memory>
#include <stdexcept>

namespace {

using stage = db::server::progress_cbs::stage;

// Every progress report as "(stage,total,item,count)", and the stages begun.
struct progress_log {
    QStringList reports;
    QList<int> stages;

    db::server::progress_cbs::progress_cb progress()
    {
        return [this](stage s, uint total, uint item, quint64 count) {
            reports << QStringLiteral("(%1,%2,%3,%4)").arg(static_cast<int>(s)).arg(total).arg(item).arg(count);
        };
    }
    db::server::progress_cbs::stage_cb stages_begun()
    {
        return [this](stage s) { stages << static_cast<int>(s); };
    }
};

QStringList texts(std::initializer_list<const char*> reports)
{
    QStringList out;
    for (const char* r : reports)
        out << QString::fromLatin1(r);
    return out;
}

// The cameras of the accessor table: two objects of camera 5 (the earlier with PTZ,
// speaker, analytics "a" and an intercom device with SIP login "door"; the later
// with sound), an unnamed camera, camera 0 and camera 8 sharing the SIP login
// "shared", a SIP login that is a number, and an intercom.
QJsonArray table_cameras()
{
    const auto parse = [](const char* text) { return QJsonDocument::fromJson(QByteArray(text)).array(); };
    return parse(R"([
        {"CameraID": 5, "Name": "Вход", "Sound": 0, "PTZ": 1, "IsSpeakerCamera": 1,
         "Analytics": {"Modules": ["a"]}, "Devices": [{"TypeID": 39, "SipLogin": "door"}]},
        {"CameraID": 5, "Name": "Вход, второй", "Sound": 1, "PTZ": 0, "IsSpeakerCamera": 0,
         "Analytics": {"Modules": ["b"]}, "Devices": []},
        {"CameraID": 6, "Name": "", "IsScreenRecord": 1},
        {"CameraID": 0, "Name": "Нулевая", "Devices": [{"SipLogin": "shared"}]},
        {"CameraID": 8, "Name": "Калитка", "IsScreenRecord": 1, "Devices": [{"TypeID": 2}, {"SipLogin": "shared"}]},
        {"CameraID": 9, "Name": "Число", "Devices": [{"SipLogin": 42}]},
        {"CameraID": 10, "Name": "Домофон", "IsIntercom": 1, "Devices": [{"TypeID": 39}]}
    ])");
}

// The device entries of device mode: camera 0 and 8 share "shared", camera 5 has a
// device whose SIP login is the empty text, camera 11 is an intercom the camera list
// does not have.
QJsonArray table_devices()
{
    return QJsonDocument::fromJson(QByteArray(R"([
        {"CameraID": 0, "Devices": [{"SipLogin": "shared"}]},
        {"CameraID": 5, "IsSpeakerCamera": 0, "Devices": [{"TypeID": 39, "SipLogin": ""}]},
        {"CameraID": 8, "IsSpeakerCamera": 1, "Devices": [{"SipLogin": "shared"}]},
        {"CameraID": 10, "IsIntercom": 1, "Devices": []},
        {"CameraID": 11, "IsIntercom": 1, "Devices": []}
    ])")).array();
}

// One accessor's answer as JSON.
QJsonValue ask(const db::server& s, const QString& accessor, const QString& argument)
{
    const int id = argument.toInt();
    if (accessor == QLatin1String("camera"))
        return s.camera(id);
    if (accessor == QLatin1String("camera_name"))
        return s.camera_name(id);
    if (accessor == QLatin1String("camera_sound"))
        return s.camera_sound(id);
    if (accessor == QLatin1String("camera_analytics"))
        return s.camera_analytics(id);
    if (accessor == QLatin1String("camera_ptz"))
        return s.camera_ptz(id);
    if (accessor == QLatin1String("camera_devices"))
        return s.camera_devices(id);
    if (accessor == QLatin1String("is_speaker_camera"))
        return s.is_speaker_camera(id);
    if (accessor == QLatin1String("camera_by_sip_login"))
        return s.camera_by_sip_login(argument);
    if (accessor == QLatin1String("has_intercoms"))
        return s.has_intercoms();
    if (accessor == QLatin1String("intercom_cameras")) {
        QJsonArray shown;
        for (const QJsonValue& v : s.intercom_cameras()) {
            const QJsonObject o = v.toObject();
            shown.append(QStringLiteral("%1:%2").arg(o.value(QStringLiteral("CameraID")).toInt()).arg(o.value(QStringLiteral("Name")).toString()));
        }
        return shown;
    }
    if (accessor == QLatin1String("screen_record_cameras")) {
        QJsonArray ids;
        for (int camera : s.screen_record_cameras())
            ids.append(camera);
        return ids;
    }
    return QJsonValue(QStringLiteral("no accessor ") + accessor);
}

QJsonValue json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

} // namespace

class server_connection_test : public QObject
{
    Q_OBJECT

private:
    dbtest::server_over_fixture table_server;
    std::unique_ptr<db::server> plain;
    std::unique_ptr<db::server> devices;

private slots:
    void initTestCase()
    {
        dbtest::fixture files;
        files.cameras = table_cameras();
        files.devices = table_devices();
        QVERIFY2(table_server.start(files), qPrintable(table_server.error_text()));
        QString error;
        plain = std::make_unique<db::server>(QString());
        QVERIFY2(plain->connect(table_server.address(), QStringLiteral("op"), dbtest::op_password, error, {}, {}, 5000),
                 qPrintable(error));
        devices = std::make_unique<db::server>(QStringLiteral("{devices}"));
        QVERIFY2(devices->connect(table_server.address(), QStringLiteral("dev"), dbtest::dev_password, error, {}, {}, 5000),
                 qPrintable(error));
        QVERIFY(!plain->device_mode());
        QVERIFY(devices->device_mode());
    }

    // Three cameras: every stage reports its start, each item and its end; the SIP
    // and analytics stages keep the total of 5.
    void progress_of_a_connection()
    {
        dbtest::server_over_fixture fixture;
        dbtest::fixture files;
        files.cameras = dbtest::numbered_cameras(3);
        QVERIFY2(fixture.start(files), qPrintable(fixture.error_text()));

        progress_log log;
        db::server s{QString()};
        QString error;
        const qint64 mark = testsupport::journal_mark();
        QVERIFY2(s.connect(fixture.address(), QStringLiteral("op"), dbtest::op_password, error, log.stages_begun(),
                           log.progress(), 5000),
                 qPrintable(error));
        QCOMPARE(log.reports, texts({"(1,5,0,1)", "(1,5,1,1)", "(2,5,0,1)", "(2,5,1,1)", "(3,5,0,1)", "(3,5,1,1)",
                                     "(4,5,0,3)", "(4,5,1,3)", "(4,5,2,3)", "(4,5,3,3)", "(4,5,3,3)", "(7,5,0,1)",
                                     "(7,5,1,1)", "(8,5,0,1)", "(8,5,1,1)"}));
        QCOMPARE(log.stages, (QList<int>{1, 2, 3, 4, 7, 8}));
        QCOMPARE(s.cameras().size(), 3);
        QCOMPARE(s.camera_name(2), QStringLiteral("Камера 2"));
        QVERIFY(!fixture.paths().contains(QStringLiteral("/api/getCamerasDevices")));

        // Each stage leaves one record, rewritten with its time when it is done.
        QStringList stage_texts;
        for (const logs::record& r : testsupport::journal_records_since(mark, logs::category::server)) {
            if (r.function == QLatin1String("operator ()"))
                stage_texts << r.lines.join(QLatin1Char('\n'));
        }
        QCOMPARE(stage_texts.size(), 6);
        for (const QString& text : stage_texts)
            QVERIFY2(text.startsWith(QStringLiteral("Progress, stage ")) && text.contains(QStringLiteral(" —  = "))
                         && text.endsWith(QStringLiteral(" ms.")),
                     qPrintable(text));
    }

    // Device mode: the cameras come without devices, the device lists follow, and
    // stages 5 to 8 count 7.
    void progress_in_device_mode()
    {
        dbtest::server_over_fixture fixture;
        dbtest::fixture files;
        files.cameras = dbtest::numbered_cameras(3);
        files.devices = QJsonArray{QJsonObject{{QStringLiteral("CameraID"), 1}, {QStringLiteral("Devices"), QJsonArray()}},
                                   QJsonObject{{QStringLiteral("CameraID"), 2}, {QStringLiteral("Devices"), QJsonArray()}}};
        QVERIFY2(fixture.start(files), qPrintable(fixture.error_text()));

        progress_log log;
        db::server s(QStringLiteral("{d}"));
        QString error;
        QVERIFY2(s.connect(fixture.address(), QStringLiteral("dev"), dbtest::dev_password, error, {}, log.progress(), 5000),
                 qPrintable(error));
        QCOMPARE(log.reports.mid(11), texts({"(5,7,0,1)", "(5,7,1,1)", "(6,7,0,2)", "(6,7,1,2)", "(6,7,2,2)", "(6,7,2,2)",
                                             "(7,7,0,1)", "(7,7,1,1)", "(8,7,0,1)", "(8,7,1,1)"}));
        QCOMPARE(log.reports.mid(6, 5), texts({"(4,5,0,3)", "(4,5,1,3)", "(4,5,2,3)", "(4,5,3,3)", "(4,5,3,3)"}));

        const QList<testsupport::logged_request> requests = fixture.server().requests();
        int cameras_at = -1;
        for (int i = 0; i < requests.size(); ++i) {
            if (requests.at(i).path == QLatin1String("/api/getCameras"))
                cameras_at = i;
        }
        QVERIFY(cameras_at >= 0 && cameras_at + 1 < requests.size());
        QCOMPARE(requests.at(cameras_at).value(QStringLiteral("SkipDevices")), QStringLiteral("1"));
        QCOMPARE(requests.at(cameras_at + 1).path, QStringLiteral("/api/getCamerasDevices"));
    }

    // Nothing listens on the port: the probe stage fails with the connection error.
    void unreachable_address()
    {
        progress_log log;
        db::server s{QString()};
        QString error;
        QVERIFY(!s.connect(dbtest::silent_address(), QStringLiteral("op"), dbtest::op_password, error, {}, log.progress(), 5000));
        QCOMPARE(error, QStringLiteral("Ошибка подключения"));
        QCOMPARE(log.reports, texts({"(1,5,0,1)"}));
        QVERIFY(!s.server_time().isValid());
    }

    void password_change_required_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("error");
        QTest::newRow("change required") << "newbie" << dbtest::newbie_password << "Необходимо сменить пароль";
        QTest::newRow("change refused") << "fixed" << dbtest::fixed_password << dbtest::fixed_refusal;
    }

    // The sign-in works, but nothing further is loaded.
    void password_change_required()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, error);
        QVERIFY(table_server.server().clear_requests());

        progress_log log;
        db::server s{QString()};
        QString failure;
        QVERIFY(!s.connect(table_server.address(), login, password, failure, {}, log.progress(), 5000));
        QCOMPARE(failure, error);
        QCOMPARE(log.reports, texts({"(1,5,0,1)", "(1,5,1,1)", "(2,5,0,1)", "(2,5,1,1)"}));
        QCOMPARE(table_server.count(QStringLiteral("/api/login")), 1);
        QCOMPARE(table_server.count(QStringLiteral("/api/getCameras")), 0);
        QCOMPARE(table_server.count(QStringLiteral("/api/getCurrentTime")), 0);
        QVERIFY(s.cameras().isEmpty());
    }

    void stage_runner()
    {
        progress_log log;
        db::server::progress_cbs cbs;
        cbs.on_progress = log.progress();
        QVERIFY_EXCEPTION_THROWN(cbs.run_stage(stage::cameras_request, 5, 1, {}), std::invalid_argument);
        QVERIFY(log.reports.isEmpty());

        // A body that fails after one item: no closing report.
        QVERIFY(!cbs.run_stage(stage::devices_index, 7, 4, [](const db::server::progress_cbs::item_progress& done) {
            done(1);
            return false;
        }));
        QCOMPARE(log.reports, texts({"(6,7,0,4)", "(6,7,1,4)"}));
    }

    void camera_accessors_data()
    {
        QTest::addColumn<bool>("device_mode");
        QTest::addColumn<QString>("accessor");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QJsonValue>("expected");

        // Two objects of one camera: the index holds the later, the scans find the earlier.
        QTest::newRow("camera from the later") << false << "camera" << "5"
                                               << json(R"({"CameraID": 5, "Name": "Вход, второй", "Sound": 1, "PTZ": 0,
                                                          "IsSpeakerCamera": 0, "Analytics": {"Modules": ["b"]}, "Devices": []})");
        QTest::newRow("name from the later") << false << "camera_name" << "5" << QJsonValue("Вход, второй");
        QTest::newRow("sound from the later") << false << "camera_sound" << "5" << QJsonValue(true);
        QTest::newRow("analytics from the earlier") << false << "camera_analytics" << "5" << json(R"({"Modules": ["a"]})");
        QTest::newRow("PTZ from the earlier") << false << "camera_ptz" << "5" << QJsonValue(true);
        QTest::newRow("devices from the earlier") << false << "camera_devices" << "5"
                                                  << json(R"([{"TypeID": 39, "SipLogin": "door"}])");
        QTest::newRow("speaker from the earlier") << false << "is_speaker_camera" << "5" << QJsonValue(true);
        QTest::newRow("device mode: name from the later") << true << "camera_name" << "5" << QJsonValue("Вход, второй");
        QTest::newRow("device mode: analytics from the earlier") << true << "camera_analytics" << "5"
                                                                 << json(R"({"Modules": ["a"]})");
        QTest::newRow("device mode: devices of the device entry") << true << "camera_devices" << "5"
                                                                  << json(R"([{"TypeID": 39, "SipLogin": ""}])");
        QTest::newRow("device mode: speaker of the device entry") << true << "is_speaker_camera" << "5" << QJsonValue(false);
        QTest::newRow("device mode: speaker of another entry") << true << "is_speaker_camera" << "8" << QJsonValue(true);

        // Names that are not there.
        QTest::newRow("empty name") << false << "camera_name" << "6" << QJsonValue("Неизвестно");
        QTest::newRow("unknown id: name") << false << "camera_name" << "77" << QJsonValue("Неизвестно");
        QTest::newRow("unknown id: object") << false << "camera" << "77" << QJsonValue(QJsonObject());
        QTest::newRow("unknown id: devices") << true << "camera_devices" << "77" << QJsonValue(QJsonArray());

        // SIP logins.
        QTest::newRow("empty SIP login") << false << "camera_by_sip_login" << "" << QJsonValue(0);
        QTest::newRow("device mode: empty SIP login") << true << "camera_by_sip_login" << "" << QJsonValue(0);
        QTest::newRow("match on camera 0 goes on") << false << "camera_by_sip_login" << "shared" << QJsonValue(8);
        QTest::newRow("device mode: match on camera 0 goes on") << true << "camera_by_sip_login" << "shared" << QJsonValue(8);
        QTest::newRow("SIP login of the earlier object") << false << "camera_by_sip_login" << "door" << QJsonValue(0);
        QTest::newRow("SIP login that is a number") << false << "camera_by_sip_login" << "42" << QJsonValue(0);

        // Intercoms and desktop recording.
        QTest::newRow("intercoms") << false << "has_intercoms" << "" << QJsonValue(true);
        QTest::newRow("intercom cameras, each once") << false << "intercom_cameras" << ""
                                                     << json(R"(["5:Вход", "10:Домофон"])");
        QTest::newRow("device mode: intercom cameras") << true << "intercom_cameras" << ""
                                                       << json(R"(["5:Вход, второй", "10:Домофон", "11:Неизвестно"])");
        QTest::newRow("screen recording cameras") << false << "screen_record_cameras" << "" << json("[6, 8]");
    }

    void camera_accessors()
    {
        QFETCH(bool, device_mode);
        QFETCH(QString, accessor);
        QFETCH(QString, argument);
        QFETCH(QJsonValue, expected);
        const QJsonValue answer = ask(device_mode ? *devices : *plain, accessor, argument);
        QVERIFY2(answer == expected, QJsonDocument(QJsonArray{answer, expected}).toJson(QJsonDocument::Compact).constData());
    }

    // The clock: read at connection, advanced by seconds, read again; an answer
    // without a valid time keeps it.
    void server_clock()
    {
        dbtest::server_over_fixture fixture;
        dbtest::fixture files;
        files.time = QJsonObject{{QStringLiteral("ServerTime"), QStringLiteral("2024-03-05 12:00:00")},
                                 {QStringLiteral("TimeOffset"), 10800}};
        QVERIFY2(fixture.start(files), qPrintable(fixture.error_text()));
        db::server s{QString()};
        QString error;
        QVERIFY2(s.connect(fixture.address(), QStringLiteral("op"), dbtest::op_password, error, {}, {}, 5000), qPrintable(error));

        const QDateTime read = QDateTime(QDate(2024, 3, 5), QTime(12, 0), Qt::OffsetFromUTC, 10800);
        QCOMPARE(s.server_time(), read);
        QCOMPARE(s.server_time().offsetFromUtc(), 10800);
        s.advance_time();
        s.advance_time();
        QCOMPARE(s.server_time(), read.addSecs(2));

        for (const char* bad : {R"({"ServerTime": "later", "TimeOffset": 10800})", R"({"TimeOffset": 18000})"}) {
            QVERIFY(fixture.server().add_rule(testsupport::rule(QStringLiteral("/api/getCurrentTime")).body(bad)));
            s.reload_time();
            QCOMPARE(s.server_time(), read.addSecs(2));
            QCOMPARE(s.api()->getTimeOffset(), 10800);
        }

        QVERIFY(fixture.server().add_rule(testsupport::rule(QStringLiteral("/api/getCurrentTime"))
                                              .body(R"({"ServerTime": "2024-03-05 14:30:00", "TimeOffset": 18000})")));
        s.reload_time();
        const QDateTime reloaded = QDateTime(QDate(2024, 3, 5), QTime(14, 30), Qt::OffsetFromUTC, 18000);
        QCOMPARE(s.server_time(), reloaded);
        const QDateTime converted = s.to_server_time(QDateTime(QDate(2024, 3, 5), QTime(9, 0), Qt::UTC));
        QCOMPARE(converted.offsetFromUtc(), 18000);
        QCOMPARE(converted.time(), QTime(14, 0));
    }

    void display_name()
    {
        QCOMPARE(plain->display_name(), table_server.host_port());
        plain->set_name(QStringLiteral("Офис"));
        QCOMPARE(plain->display_name(), QStringLiteral("Офис"));
        plain->set_name(QString());
    }
};

VELUNAR_TEST(server_connection_test)
#include "test_server_connection.moc"
