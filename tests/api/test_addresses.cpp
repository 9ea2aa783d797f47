// Stream, clip and snapshot addresses: what the client sends for a moment of the
// archive, and how it reads the server's answer.
#include "api_fixture.h"

#include "core/logs/journal.h"
#include "core/logs/record.h"
#include "support/test_support.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QUrlQuery>
#include <QtTest/QtTest>

using apitest::body_rule;
using apitest::find_containing;
using apitest::journal_lines_since;

namespace {

// In the error column: any non-empty text (the transport's own).
const QString transport_error = QStringLiteral("(transport error)");
// In address columns: replaced by the server's "http://127.0.0.1:PORT".
const QString base = QStringLiteral("{base}");

// Server offset of the fixture (time.json) and the instant 2024-03-05 09:00 UTC.
constexpr int server_offset = 10800;
const QString march_5_noon_at_server = QStringLiteral("1709629200");

QDateTime at(const QString& text, int offset_s)
{
    QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    time.setOffsetFromUtc(offset_s);
    return time;
}

// The cameras of the fixture: 7 plain; 8 answers "Error" with "URL"; 9 a "URL"
// that is a message, for streams and clips; 10 only "Error" for clips.
QByteArray cameras_fixture()
{
    const QJsonArray cameras{
        QJsonObject{{"CameraID", 7}, {"Name", "Склад"}},
        QJsonObject{{"CameraID", 8},
                    {"Name", "Ворота"},
                    {"TranslationError", "Архив недоступен"},
                    {"TranslationURL", "http://127.0.0.1:9/media/8/h264"}},
        QJsonObject{{"CameraID", 9},
                    {"Name", "Двор"},
                    {"TranslationURL", "Камера отключена"},
                    {"DownloadURL", "Запись не найдена"}},
        QJsonObject{{"CameraID", 10}, {"Name", "Крыльцо"}, {"DownloadError", "Нет записи"}},
    };
    return QJsonDocument(cameras).toJson();
}

QStringList transport_items(const QString& session_id)
{
    return {"SessionID=" + session_id, "bits=x64", "UserAgentVersion=2"};
}

} // namespace

class api_addresses_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QFile users(QStringLiteral(VELUNAR_TEST_DATA_DIR "/users.json"));
        QVERIFY(users.open(QIODevice::ReadOnly));
        QVERIFY(fixture.write(QStringLiteral("users.json"), users.readAll()));
        QVERIFY(fixture.write(QStringLiteral("cameras.json"), cameras_fixture()));
        QVERIFY(fixture.write(QStringLiteral("time.json"), "{\"TimeOffset\": 10800}"));
        QVERIFY2(server.start(fixture.path()), qPrintable(server.error_text()));
    }

    void translation_data()
    {
        QTest::addColumn<int>("camera");
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("light");
        QTest::addColumn<double>("speed");
        QTest::addColumn<bool>("reverse");
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<QStringList>("sent");    // the method's own items
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("logged");      // the "Camera …" record; empty: none

        const QString path = QStringLiteral("/api/getTranslationURL");
        const QString ts = "TS=" + march_5_noon_at_server;
        const QString tz = QStringLiteral("TZ=10800");

        QTest::newRow("live") << 7 << QDateTime() << "H264" << false << 2.0 << false << QJsonObject()
                              << QStringList{"CameraID=7", "Speed=0", "Format=H264", "LightStream=0"}
                              << base + "/media/7/h264?Speed=0&LightStream=0" << QString() << QString();
        QTest::newRow("live light reverse")
            << 7 << QDateTime() << "RTSP" << true << 1.0 << true << QJsonObject()
            << QStringList{"CameraID=7", "Speed=0", "Format=RTSP", "LightStream=1", "Reverse=1"}
            << base + "/media/7/rtsp?Speed=0&LightStream=1&Reverse=1" << QString() << QString();
        QTest::newRow("archive at the server's offset")
            << 7 << at("2024-03-05 12:00:00", 10800) << "H264" << true << 0.5 << true << QJsonObject()
            << QStringList{"CameraID=7", "Speed=0.5", ts, tz, "Format=H264", "LightStream=1", "Reverse=1"}
            << base + "/media/7/h264?Speed=0.5&TS=" + march_5_noon_at_server + "&TZ=10800&LightStream=1&Reverse=1"
            << QString() << "Camera 7, timestamp 1709629200, tz 10800, speed 0.5";
        QTest::newRow("same wall clock at +05:00")
            << 7 << at("2024-03-05 12:00:00", 18000) << "H264" << false << 16.0 << false << QJsonObject()
            << QStringList{"CameraID=7", "Speed=16", ts, tz, "Format=H264", "LightStream=0"}
            << base + "/media/7/h264?Speed=16&TS=" + march_5_noon_at_server + "&TZ=10800&LightStream=0" << QString()
            << "Camera 7, timestamp 1709629200, tz 10800, speed 16";
        QTest::newRow("same wall clock in UTC")
            << 7 << at("2024-03-05 12:00:00", 0) << "JPG" << true << 1.0 << false << QJsonObject()
            << QStringList{"CameraID=7", "Speed=1", ts, tz, "Format=JPG", "LightStream=1"}
            << base + "/media/7/jpg?Speed=1&TS=" + march_5_noon_at_server + "&TZ=10800&LightStream=1" << QString()
            << "Camera 7, timestamp 1709629200, tz 10800, speed 1";
        QTest::newRow("speed of many digits")
            << 7 << at("2024-03-05 12:00:00", 10800) << "H264" << false << 1.23456789 << false << QJsonObject()
            << QStringList{"CameraID=7", "Speed=1.23457", ts, tz, "Format=H264", "LightStream=0"}
            << base + "/media/7/h264?Speed=1.23457&TS=" + march_5_noon_at_server + "&TZ=10800&LightStream=0"
            << QString() << "Camera 7, timestamp 1709629200, tz 10800, speed 1.23456789";
        // "TS" is unsigned 32-bit arithmetic that wraps around, both ways.
        QTest::newRow("wraps below 1970")
            << 7 << at("1970-01-01 00:00:00", 0) << "H264" << false << -1.0 << false << QJsonObject()
            << QStringList{"CameraID=7", "Speed=-1", "TS=4294956496", tz, "Format=H264", "LightStream=0"}
            << base + "/media/7/h264?Speed=-1&TS=4294956496&TZ=10800&LightStream=0" << QString()
            << "Camera 7, timestamp 4294956496, tz 10800, speed -1";
        QTest::newRow("wraps past 2106")
            << 7 << at("2106-02-07 10:28:16", 14400) << "H264" << false << 1.0 << false << QJsonObject()
            << QStringList{"CameraID=7", "Speed=1", "TS=3600", tz, "Format=H264", "LightStream=0"}
            << base + "/media/7/h264?Speed=1&TS=3600&TZ=10800&LightStream=0" << QString()
            << "Camera 7, timestamp 3600, tz 10800, speed 1";

        // Answers: the camera's keys in the fixture, or one-off rules.
        const QStringList live_8{"CameraID=8", "Speed=0", "Format=H264", "LightStream=0"};
        const QStringList live_7{"CameraID=7", "Speed=0", "Format=H264", "LightStream=0"};
        QTest::newRow("Error with URL") << 8 << QDateTime() << "H264" << false << 1.0 << false << QJsonObject()
                                        << live_8 << QString() << "Архив недоступен" << QString();
        QTest::newRow("URL without scheme")
            << 9 << QDateTime() << "H264" << false << 1.0 << false << QJsonObject()
            << QStringList{"CameraID=9", "Speed=0", "Format=H264", "LightStream=0"} << QString() << "Камера отключена"
            << QString();
        QTest::newRow("Error with URL, one-off")
            << 7 << QDateTime() << "H264" << false << 1.0 << false
            << body_rule(path, {{"URL", "rtsp://127.0.0.1:9/live"}, {"Error", "Поток занят"}}) << live_7 << QString()
            << "Поток занят" << QString();
        QTest::newRow("URL without scheme, one-off")
            << 7 << QDateTime() << "H264" << false << 1.0 << false << body_rule(path, {{"URL", "Нет архива"}})
            << live_7 << QString() << "Нет архива" << QString();
        QTest::newRow("address from a rule")
            << 7 << QDateTime() << "H264" << false << 1.0 << false
            << body_rule(path, {{"URL", "rtsp://127.0.0.1:9/live"}}) << live_7 << "rtsp://127.0.0.1:9/live"
            << QString() << QString();
        QTest::newRow("empty object") << 7 << QDateTime() << "H264" << false << 1.0 << false
                                      << body_rule(path, {}) << live_7 << QString() << QString() << QString();
        QTest::newRow("neither key") << 7 << QDateTime() << "H264" << false << 1.0 << false
                                     << body_rule(path, {{"Result", 1}}) << live_7 << QString() << QString()
                                     << QString();
        QTest::newRow("unknown camera") << 99 << QDateTime() << "H264" << false << 1.0 << false << QJsonObject()
                                        << QStringList{"CameraID=99", "Speed=0", "Format=H264", "LightStream=0"}
                                        << QString() << "Camera not found" << QString();
        QTest::newRow("connection closed")
            << 7 << QDateTime() << "H264" << false << 1.0 << false
            << QJsonObject(testsupport::rule(path).close().count(0)) << live_7 << QString() << transport_error << QString();
    }

    void translation()
    {
        QFETCH(int, camera);
        QFETCH(QDateTime, time);
        QFETCH(QString, format);
        QFETCH(bool, light);
        QFETCH(double, speed);
        QFETCH(bool, reverse);
        QFETCH(QJsonObject, rule);
        QFETCH(QStringList, sent);
        QFETCH(QString, address);
        QFETCH(QString, error);
        QFETCH(QString, logged);

        auto client = prepare(rule);
        QVERIFY(client);
        const qint64 since = testsupport::journal_mark();

        QString got_error = QStringLiteral("stale");
        const QString got = client->getTranslationURL(camera, time, format, light, speed, got_error, reverse);

        QCOMPARE(got, QString(address).replace(base, server.base_url().toString()));
        check_error(got_error, error);
        check_sent(QStringLiteral("/api/getTranslationURL"), sent + transport_items(client->getSessionID()),
                   error == transport_error);

        const QString record = find_containing(journal_lines_since(since), QStringLiteral("getTranslationURL Camera "));
        QCOMPARE(record, logged.isEmpty() ? QString() : "getTranslationURL " + logged);
    }

    void download_data()
    {
        QTest::addColumn<int>("camera");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("error");

        const QString path = QStringLiteral("/api/getDownloadURL");
        const QDateTime noon = at("2024-03-05 12:00:00", 10800);
        const QString ts = "TS=" + march_5_noon_at_server;
        const auto sent = [&ts](int camera) {
            return QStringList{"CameraID=" + QString::number(camera), ts, "TZ=10800", "Duration=10", "Container=mp4"};
        };

        QTest::newRow("clip") << 7 << noon << QJsonObject() << sent(7)
                              << base + "/media/7/clip.mp4?TS=" + march_5_noon_at_server + "&TZ=10800&Duration=10"
                              << QString();
        // "Error" is not read: alone it leaves the error empty, beside "URL" the URL counts.
        QTest::newRow("only Error") << 10 << noon << QJsonObject() << sent(10) << QString() << QString();
        QTest::newRow("only Error, one-off") << 7 << noon << body_rule(path, {{"Error", "Нет записи"}}) << sent(7)
                                             << QString() << QString();
        QTest::newRow("Error with URL")
            << 7 << noon << body_rule(path, {{"Error", "Нет записи"}, {"URL", "http://127.0.0.1:9/clip.mp4"}}) << sent(7)
            << "http://127.0.0.1:9/clip.mp4" << QString();
        QTest::newRow("URL without scheme") << 9 << noon << QJsonObject() << sent(9) << QString()
                                            << "Запись не найдена";
        QTest::newRow("empty object") << 7 << noon << body_rule(path, {}) << sent(7) << QString() << QString();
        QTest::newRow("connection reset") << 7 << noon << QJsonObject(testsupport::rule(path).reset().count(0)) << sent(7)
                                          << QString() << transport_error;
    }

    void download()
    {
        QFETCH(int, camera);
        QFETCH(QDateTime, start);
        QFETCH(QJsonObject, rule);
        QFETCH(QStringList, sent);
        QFETCH(QString, address);
        QFETCH(QString, error);

        auto client = prepare(rule);
        QVERIFY(client);
        QString got_error = QStringLiteral("stale");
        const QString got = client->getDownloadURL(camera, start, 10, QStringLiteral("mp4"), got_error);

        QCOMPARE(got, QString(address).replace(base, server.base_url().toString()));
        check_error(got_error, error);
        check_sent(QStringLiteral("/api/getDownloadURL"), sent + transport_items(client->getSessionID()),
                   error == transport_error);
    }

    // A moment that does not exist (a null clip start, a date-time that is not
    // valid) is refused with a reason, and nothing is sent for it.
    void refuses_an_invalid_moment()
    {
        auto client = prepare(QJsonObject());
        QVERIFY(client);
        const QDateTime invalid(QDate(2024, 2, 30), QTime(12, 0));
        QVERIFY(!invalid.isNull() && !invalid.isValid());
        QString error;
        QCOMPARE(client->getTranslationURL(7, invalid, QStringLiteral("H264"), false, 1.0, error, false), QString());
        QVERIFY(!error.isEmpty());
        for (const QDateTime& start : {invalid, QDateTime()}) {
            error.clear();
            QCOMPARE(client->getDownloadURL(7, start, 10, QStringLiteral("mp4"), error), QString());
            QVERIFY(!error.isEmpty());
        }
        QVERIFY(client->GetCameraArchiveImage(7, invalid).isEmpty());
        for (const testsupport::logged_request& request : server.requests())
            QVERIFY2(!request.path.contains(QLatin1String("URL"), Qt::CaseInsensitive)
                         && !request.path.contains(QLatin1String("ArchiveImage"), Qt::CaseInsensitive),
                     qPrintable(request.path));
    }

    void close_translation_data()
    {
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<QString>("warning"); // empty: none

        const QString path = QStringLiteral("/api/StopTranslation");
        QTest::newRow("Result 1") << QJsonObject() << QString();
        QTest::newRow("empty object") << body_rule(path, {}) << "Empty response object";
        QTest::newRow("no Result") << body_rule(path, {{"Stopped", 1}}) << "No result element";
        QTest::newRow("Result 0") << body_rule(path, {{"Result", 0}}) << "Bad result: QJsonValue(double, 0)";
        QTest::newRow("Result true") << body_rule(path, {{"Result", true}}) << "Bad result: QJsonValue(bool, true)";
        QTest::newRow("Result text") << body_rule(path, {{"Result", "1"}}) << "Bad result: QJsonValue(string, \"1\")";
        QTest::newRow("connection closed") << QJsonObject(testsupport::rule(path).close().count(0)) << QString();
    }

    void close_translation()
    {
        QFETCH(QJsonObject, rule);
        QFETCH(QString, warning);

        auto client = prepare(rule);
        QVERIFY(client);
        const qint64 since = testsupport::journal_mark();
        const QString url = server.base_url().toString() + QStringLiteral("/media/7/jpg?Speed=-1&TS=1&LightStream=1");
        client->close_translation(url);

        check_sent(QStringLiteral("/api/StopTranslation"), QStringList{"URL=" + url} + transport_items(client->getSessionID()),
                   rule.contains(QStringLiteral("fault")));

        QStringList warnings;
        for (const logs::record& r : testsupport::journal_records_since(since, logs::category::api)) {
            if (r.function != QLatin1String("close_translation"))
                continue;
            QCOMPARE(r.level, logs::message_level::warning);
            QCOMPARE(r.source, QString());
            warnings.append(r.lines.join(QLatin1Char('\n')));
        }
        QCOMPARE(warnings, warning.isEmpty() ? QStringList() : QStringList{warning});
    }

    void archive_image_data()
    {
        QTest::addColumn<int>("camera");
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QStringList>("moment"); // the items after "SessionID"
        QTest::addColumn<bool>("picture");       // a JPEG comes back; else the server's error object

        QTest::newRow("at a moment") << 7 << at("2024-03-05 14:00:00", 18000)
                                     << QStringList{"TS=1709636400", "TZ=10800"} << true;
        QTest::newRow("null time") << 7 << QDateTime() << QStringList() << true;
        QTest::newRow("unknown camera") << 99 << QDateTime() << QStringList() << false;
    }

    void archive_image()
    {
        QFETCH(int, camera);
        QFETCH(QDateTime, time);
        QFETCH(QStringList, moment);
        QFETCH(bool, picture);

        auto client = prepare(QJsonObject());
        QVERIFY(client);
        const QByteArray data = client->GetCameraArchiveImage(camera, time);

        if (picture) {
            QVERIFY2(data.startsWith("\xFF\xD8\xFF") && data.endsWith("\xFF\xD9"), data.left(64).toHex().constData());
        } else {
            QCOMPARE(QJsonDocument::fromJson(data).object().value("ErrorCode").toInt(), 4);
        }
        const auto requests = server.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().path, QStringLiteral("/api/GetCameraArchiveImage"));
        const QStringList expected = QStringList{"CameraID=" + QString::number(camera),
                                                 "SessionID=" + client->getSessionID()}
                                     + moment + QStringList{"bits=x64", "UserAgent=Windows", "UserAgentVersion=2"};
        QCOMPARE(apitest::items(requests.first()), expected);
    }

    void online_image_data()
    {
        QTest::addColumn<uint>("quality");
        QTest::addColumn<bool>("qscale");

        QTest::newRow("31") << 31U << true;
        QTest::newRow("1") << 1U << true;
        QTest::newRow("0") << 0U << false;
        QTest::newRow("32") << 32U << false;
    }

    void online_image()
    {
        QFETCH(uint, quality);
        QFETCH(bool, qscale);

        auto client = prepare(QJsonObject());
        QVERIFY(client);
        const qint64 since = testsupport::journal_mark();
        const api::url_request request = client->getCameraOnlineImage(7, quality);

        const QString url = server.base_url().toString() + QStringLiteral("/api/GetCameraOnlineImage");
        QCOMPARE(request.url.toString(), url);
        QStringList expected{"bits=x64", "CameraID=7", "SessionID=" + client->getSessionID(), "UserAgent=Windows",
                             "UserAgentVersion=2"};
        if (qscale)
            expected.append("Qscale=" + QString::number(quality));
        QStringList items;
        for (const auto& item : request.query.queryItems(QUrl::FullyDecoded))
            items.append(item.first + QLatin1Char('=') + item.second);
        QCOMPARE(items, expected);
        QVERIFY(server.requests().isEmpty()); // formed, not sent
        QVERIFY(!find_containing(journal_lines_since(since), "getCameraOnlineImage_v2 Formed URL \"" + url + "\"")
                     .isEmpty());
    }

private:
    // A fresh server state, a client signed in as "op" that knows the server's
    // offset, the rule added and the request log emptied.
    std::unique_ptr<api::client> prepare(const QJsonObject& rule)
    {
        if (!server.reset())
            return nullptr;
        auto client = apitest::signed_in(server, QStringLiteral("op"), apitest::op_password);
        if (!client || !client->getCurrentTime().isValid() || client->getTimeOffset() != server_offset)
            return nullptr;
        if (!rule.isEmpty() && !server.add_rule(rule))
            return nullptr;
        if (!server.clear_requests())
            return nullptr;
        return client;
    }

    // One request to path with these items; where the server dropped the connection,
    // also the one resend that Qt's network access makes of an unanswered request.
    void check_sent(const QString& path, const QStringList& items, bool dropped)
    {
        const auto requests = server.requests();
        QVERIFY2(requests.size() == 1 || (dropped && requests.size() == 2), qPrintable(QString::number(requests.size())));
        for (const auto& request : requests) {
            QCOMPARE(request.path, path);
            QCOMPARE(apitest::items(request), items);
        }
    }

    static void check_error(const QString& got, const QString& expected)
    {
        if (expected == transport_error)
            QVERIFY2(!got.isEmpty() && got != QLatin1String("stale"), qPrintable(got));
        else
            QCOMPARE(got, expected);
    }

    testsupport::temp_dir fixture;
    testsupport::test_server server;
};

VELUNAR_TEST(api_addresses_test)
#include "test_addresses.moc"
