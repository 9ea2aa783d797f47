#include "support/test_server.h"
#include "support/test_support.h"

#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QSslSocket>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

#include <memory>
#include <vector>

#include <zlib.h>
#include <vector>

namespace {

// The test server's "ErrorCode" values (tools/testserver/README.md).
constexpr int bad_login = 1;
constexpr int session_expired = 2;
constexpr int password_change_required = 3;
constexpr int not_found = 4;
constexpr int access_denied = 5;
constexpr int bad_parameters = 6;
constexpr int no_ptz = 7;

QJsonDocument json_of(const testsupport::http_result& r)
{
    return QJsonDocument::fromJson(r.body);
}

// POSTs items (already form-encoded) with the session id appended as the client does.
QJsonDocument call(testsupport::test_server& server, const QString& path, const QString& session,
                   const QByteArray& items = QByteArray())
{
    QByteArray body = items;
    if (!session.isEmpty())
        body += (body.isEmpty() ? "" : "&") + QByteArray("SessionID=") + session.toUtf8();
    body += "&bits=x64&UserAgentVersion=2";
    return json_of(server.post(path, body));
}

int error_code(const QJsonDocument& doc)
{
    return doc.object().value(QStringLiteral("ErrorCode")).toInt();
}

// A form POST as plain bytes; the server closes the connection after its answer.
QByteArray post_bytes(const QByteArray& path, const QByteArray& body = "bits=x64")
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// A connection to 127.0.0.1:port that has sent bytes.
std::unique_ptr<QTcpSocket> open_connection(int port, const QByteArray& bytes)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    if (!socket->waitForConnected(testsupport::event_deadline_ms))
        return nullptr;
    socket->write(bytes);
    if (!socket->waitForBytesWritten(testsupport::event_deadline_ms))
        return nullptr;
    return socket;
}

// The raw listener's record of the connection with this id, once it has ended.
testsupport::raw_connection ended_connection(testsupport::test_server& server, int id)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < testsupport::event_deadline_ms) {
        for (const testsupport::raw_connection& c : server.raw_connections()) {
            if (c.id == id && !c.open)
                return c;
        }
        QTest::qWait(20);
    }
    return {};
}

using ending = testsupport::raw_reply::ending;

// The bytes of one gzip member unpacked; null when they are none.
QByteArray gunzip(const QByteArray& packed)
{
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        return QByteArray();
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    stream.avail_in = static_cast<uInt>(packed.size());
    QByteArray out;
    int result = Z_OK;
    while (result == Z_OK) {
        char piece[65536];
        stream.next_out = reinterpret_cast<Bytef*>(piece);
        stream.avail_out = sizeof(piece);
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(piece, int(sizeof(piece) - stream.avail_out));
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END ? out : QByteArray();
}

} // namespace

class testserver_test : public QObject
{
    Q_OBJECT

private slots:
    void starts_answers_and_stops()
    {
        testsupport::test_server server;
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        QVERIFY(server.port() > 0);

        QNetworkAccessManager manager;
        QNetworkReply* reply = manager.get(QNetworkRequest(server.base_url().resolved(QUrl(QStringLiteral("/health")))));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(testsupport::event_deadline_ms));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("status")).toString(),
                 QStringLiteral("ok"));
        reply->deleteLater();

        QVERIFY(server.stop());
        QVERIFY(!server.is_running());
    }

    void refuses_bad_start_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("users_json");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QString>("message");

        QTest::newRow("other address") << QStringList{QStringLiteral("--host"), QStringLiteral("0.0.0.0")} << QByteArray()
                                       << 2 << QStringLiteral("only loopback");
        QTest::newRow("certificate without key")
            << QStringList{QStringLiteral("--tls-cert"), QStringLiteral("cert.pem")} << QByteArray() << 2
            << QStringLiteral("go together");
        QTest::newRow("unreadable certificate")
            << QStringList{QStringLiteral("--tls-cert"), QStringLiteral("/nonexistent/cert.pem"), QStringLiteral("--tls-key"),
                           QStringLiteral("/nonexistent/key.pem")}
            << QByteArray() << 1 << QStringLiteral("TLS certificate");
        QTest::newRow("fixture not JSON") << QStringList() << QByteArray("[{\"Login\": ") << 1
                                          << QStringLiteral("users.json: ");
        QTest::newRow("fixture of the wrong kind") << QStringList() << QByteArray("{}") << 1
                                                   << QStringLiteral("users.json: expected a JSON array");
        QTest::newRow("user without password") << QStringList() << QByteArray("[{\"Login\": \"x\"}]") << 1
                                               << QStringLiteral("users.json: element 0");
        QTest::newRow("repeated login")
            << QStringList() << QByteArray("[{\"Login\":\"x\",\"Password\":\"\"},{\"Login\":\"x\",\"Password\":\"\"}]") << 1
            << QStringLiteral("repeats the login");
    }

    void refuses_bad_start()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, users_json);
        QFETCH(int, exit_code);
        QFETCH(QString, message);

        testsupport::temp_dir dir;
        if (!users_json.isEmpty())
            QVERIFY(dir.write(QStringLiteral("users.json"), users_json));
        QProcess p;
        p.start(QStringLiteral(VELUNAR_TESTSERVER_PATH),
                QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), dir.path()} + args);
        QVERIFY(p.waitForFinished(testsupport::process_deadline_ms));
        QCOMPARE(p.exitCode(), exit_code);
        QVERIFY2(p.readAllStandardError().contains(message.toUtf8()), qPrintable(message));
    }

    void login_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("user_id");
        QTest::addColumn<QJsonValue>("change_flag");
        QTest::addColumn<QString>("refusal");

        // The client percent-encodes the password itself; the server decodes the form once.
        QTest::newRow("client's encoding") << QByteArray("Login=op&Password=p%26ss%20w%2Brd%25&bits=x64&UserAgentVersion=2")
                                           << 0 << 7 << QJsonValue(false) << QString();
        QTest::newRow("wrong password") << QByteArray("Login=op&Password=p%26ss") << bad_login << 0 << QJsonValue()
                                        << QString();
        QTest::newRow("unknown user") << QByteArray("Login=nobody&Password=x") << bad_login << 0 << QJsonValue()
                                      << QString();
        QTest::newRow("login differs in case") << QByteArray("Login=OP&Password=p%26ss%20w%2Brd%25") << bad_login << 0
                                               << QJsonValue() << QString();
        QTest::newRow("no password item") << QByteArray("Login=op") << bad_parameters << 0 << QJsonValue() << QString();
        QTest::newRow("change required") << QByteArray("Login=newbie&Password=first-pass") << 0 << 12 << QJsonValue(true)
                                         << QString();
        QTest::newRow("change refused") << QByteArray("Login=fixed&Password=fixed-pass") << 0 << 13 << QJsonValue(false)
                                        << QStringLiteral("Смена пароля запрещена администратором");
    }

    void login()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        QFETCH(int, user_id);
        QFETCH(QJsonValue, change_flag);
        QFETCH(QString, refusal);

        testsupport::test_server server;
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        const QJsonObject reply = server.post(QStringLiteral("/api/login"), body).json();
        QCOMPARE(reply.value(QStringLiteral("ErrorCode")).toInt(), code);
        if (code != 0) {
            QVERIFY(!reply.contains(QStringLiteral("SessionID")));
            QVERIFY(!reply.value(QStringLiteral("Error")).toString().isEmpty());
            return;
        }
        QCOMPARE(reply.value(QStringLiteral("SessionID")).toString().size(), 32);
        QCOMPARE(reply.value(QStringLiteral("UserID")).toInt(), user_id);
        QCOMPARE(reply.value(QStringLiteral("ChangePasswordAtNextLogin")), change_flag);
        QCOMPARE(reply.value(QStringLiteral("ChangePasswordNotAllowedMessage")).toString(), refusal);
    }

    void sessions_are_required_and_expire()
    {
        testsupport::test_server server;
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        const QString path = QStringLiteral("/api/getCameras");

        QCOMPARE(error_code(call(server, path, QString())), session_expired);
        QCOMPARE(error_code(call(server, path, QStringLiteral("0123456789abcdef0123456789abcdef"))), session_expired);
        // Open methods answer without a session.
        QVERIFY(call(server, QStringLiteral("/api/settings"), QString()).isObject());
        QCOMPARE(call(server, QStringLiteral("/api/uploadWinClientFeedback"), QString(), "message=report")
                     .object()
                     .value(QStringLiteral("Result")),
                 QJsonValue(true));

        const QString first = server.login(QStringLiteral("op"), QStringLiteral("p&ss w+rd%"));
        const QString second = server.login(QStringLiteral("admin"), QStringLiteral("admin-pass"));
        QVERIFY(!first.isEmpty() && first != second);
        QCOMPARE(call(server, path, first).array().size(), 4);
        // Method names are matched in any letter case.
        QCOMPARE(call(server, QStringLiteral("/API/GETCAMERAS"), second).array().size(), 4);

        QVERIFY(server.expire_sessions());
        QCOMPARE(error_code(call(server, path, first)), session_expired);
        QCOMPARE(error_code(call(server, path, second)), session_expired);
        const QString renewed = server.login(QStringLiteral("op"), QStringLiteral("p&ss w+rd%"));
        QCOMPARE(call(server, path, renewed).array().size(), 4);
    }

    void password_change()
    {
        testsupport::test_server server;
        QVERIFY2(server.start(), qPrintable(server.error_text()));

        // A session that must change its password gets code 3 until it does.
        const QString session = server.login(QStringLiteral("newbie"), QStringLiteral("first-pass"));
        QVERIFY(!session.isEmpty());
        QCOMPARE(error_code(call(server, QStringLiteral("/api/getCameras"), session)), password_change_required);
        QCOMPARE(error_code(call(server, QStringLiteral("/api/GetUserSettings"), session)), password_change_required);
        QCOMPARE(call(server, QStringLiteral("/api/setnewpassword"), session, "Password=")
                     .object()
                     .value(QStringLiteral("Result")),
                 QJsonValue(false));
        QCOMPARE(call(server, QStringLiteral("/api/setnewpassword"), session, "Password=n%26w%20one")
                     .object()
                     .value(QStringLiteral("Result")),
                 QJsonValue(true));
        QCOMPARE(call(server, QStringLiteral("/api/getCameras"), session).array().size(), 4);
        QVERIFY(server.login(QStringLiteral("newbie"), QStringLiteral("first-pass")).isEmpty());
        const QString again = server.login(QStringLiteral("newbie"), QStringLiteral("n&w one"));
        QCOMPARE(call(server, QStringLiteral("/api/GetUserSettings"), again).object().value(QStringLiteral("IsAccountUserAdmin")),
                 QJsonValue(0));

        // A refused change answers the refusal text.
        const QString fixed = server.login(QStringLiteral("fixed"), QStringLiteral("fixed-pass"));
        const QJsonObject refused = call(server, QStringLiteral("/api/setnewpassword"), fixed, "Password=x").object();
        QCOMPARE(refused.value(QStringLiteral("Result")), QJsonValue(false));
        QCOMPARE(refused.value(QStringLiteral("Error")).toString(), QStringLiteral("Смена пароля запрещена администратором"));

        // Reset brings the fixture password back.
        QVERIFY(server.reset());
        QVERIFY(!server.login(QStringLiteral("newbie"), QStringLiteral("first-pass")).isEmpty());
    }

    void forced_answers_data()
    {
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");   // exact body expected; empty: not checked
        QTest::addColumn<int>("code");          // "ErrorCode" expected; -1: body is not JSON
        QTest::addColumn<int>("min_ms");

        const auto rule = [](const char* path) { return QJsonObject{{QStringLiteral("path"), QLatin1String(path)}}; };
        QJsonObject r = rule("/api/getCameras");
        r.insert(QStringLiteral("error_code"), 5);
        r.insert(QStringLiteral("error"), QStringLiteral("Сбой"));
        QTest::newRow("error code") << r << QStringLiteral("/api/getCameras") << 200
                                    << QByteArray(R"({"Error":"Сбой","ErrorCode":5})") << 5 << 0;
        r = rule("/API/GETCAMERAS");
        r.insert(QStringLiteral("error_code"), 2);
        QTest::newRow("path in other case") << r << QStringLiteral("/api/getCameras") << 200 << QByteArray() << 2 << 0;
        r = rule("*");
        r.insert(QStringLiteral("error_code"), 2);
        QTest::newRow("every path, login too") << r << QStringLiteral("/api/login") << 200 << QByteArray() << 2 << 0;
        r = rule("/api/getCameras");
        r.insert(QStringLiteral("status"), 500);
        r.insert(QStringLiteral("error_code"), 9);
        QTest::newRow("status with error body") << r << QStringLiteral("/api/getCameras") << 500 << QByteArray() << 9 << 0;
        r = rule("/api/getCameras");
        r.insert(QStringLiteral("status"), 503);
        QTest::newRow("status alone") << r << QStringLiteral("/api/getCameras") << 503 << QByteArray() << -1 << 0;
        r = rule("/api/getCameras");
        r.insert(QStringLiteral("malformed"), true);
        QTest::newRow("malformed body") << r << QStringLiteral("/api/getCameras") << 200 << QByteArray() << -1 << 0;
        r = rule("/api/settings");
        r.insert(QStringLiteral("body"), QStringLiteral(R"({"APIHost":"127.0.0.1:1"})"));
        QTest::newRow("given body") << r << QStringLiteral("/api/settings") << 200
                                    << QByteArray(R"({"APIHost":"127.0.0.1:1"})") << 0 << 0;
        r = rule("/api/getCameras");
        r.insert(QStringLiteral("delay_ms"), 300);
        QTest::newRow("delay, then the normal answer") << r << QStringLiteral("/api/getCameras") << 200 << QByteArray() << 0
                                                       << 300;
    }

    void forced_answers()
    {
        QFETCH(QJsonObject, rule);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        QFETCH(int, min_ms);

        testsupport::test_server server;
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        const QString session = server.login(QStringLiteral("op"), QStringLiteral("p&ss w+rd%"));
        const QByteArray items = "Login=op&Password=p%26ss%20w%2Brd%25&SessionID=" + session.toUtf8();
        QVERIFY2(server.add_rule(rule), qPrintable(server.error_text()));

        QElapsedTimer clock;
        clock.start();
        const testsupport::http_result forced = server.post(path, items);
        QVERIFY(clock.elapsed() >= min_ms);
        QCOMPARE(forced.status, status);
        if (!body.isEmpty())
            QCOMPARE(forced.body, body);
        if (code < 0)
            QVERIFY(json_of(forced).isNull());
        else
            QCOMPARE(error_code(json_of(forced)), code);

        // A rule answers once by default; the next request is answered normally.
        const testsupport::http_result normal = server.post(path, items);
        QCOMPARE(normal.status, 200);
        QCOMPARE(error_code(json_of(normal)), 0);
        QVERIFY(!json_of(normal).isNull());
    }

    void rule_counts_and_reset()
    {
        testsupport::test_server server;
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        const QString session = server.login(QStringLiteral("op"), QStringLiteral("p&ss w+rd%"));
        const QString path = QStringLiteral("/api/getCameras");

        QVERIFY(server.add_rule({{QStringLiteral("path"), path}, {QStringLiteral("error_code"), 5}, {QStringLiteral("count"), 2}}));
        QCOMPARE(error_code(call(server, path, session)), 5);
        QCOMPARE(error_code(call(server, path, session)), 5);
        QCOMPARE(call(server, path, session).array().size(), 4);

        // count 0 holds until reset; reset also ends the sessions.
        QVERIFY(server.add_rule({{QStringLiteral("path"), path}, {QStringLiteral("error_code"), 5}, {QStringLiteral("count"), 0}}));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(error_code(call(server, path, session)), 5);
        QVERIFY(server.reset());
        QCOMPARE(error_code(call(server, path, session)), session_expired);
        QCOMPARE(call(server, path, server.login(QStringLiteral("op"), QStringLiteral("p&ss w+rd%"))).array().size(), 4);

        // Rules that make no sense are refused with a reason.
        const QList<QJsonObject> bad{
            {{QStringLiteral("path"), path}},
            {{QStringLiteral("path"), QStringLiteral("health")}, {QStringLiteral("error_code"), 5}},
            {{QStringLiteral("path"), QStringLiteral("/_control/requests")}, {QStringLiteral("status"), 500}},
            testsupport::rule(path).header(QStringLiteral("Bad Name"), QStringLiteral("x")),
            testsupport::rule(path).header(QStringLiteral("Location"), QStringLiteral("a\r\nb")),
            testsupport::rule(path).close().header(QStringLiteral("Location"), QStringLiteral("/x")),
            {{QStringLiteral("path"), path}, {QStringLiteral("error_cod"), 5}},
            {{QStringLiteral("path"), path}, {QStringLiteral("delay_ms"), 600000}},
            {{QStringLiteral("path"), path}, {QStringLiteral("status"), 1000}},
            {{QStringLiteral("path"), path}, {QStringLiteral("error_code"), 5}, {QStringLiteral("malformed"), true}},
            {{QStringLiteral("path"), path}, {QStringLiteral("error_code"), 5}, {QStringLiteral("content_type"), "text/plain"}},
            testsupport::rule(path).form(QStringLiteral("CameraID"), QStringLiteral("5")),
            {{QStringLiteral("path"), path}, {QStringLiteral("form"), QJsonObject()}, {QStringLiteral("status"), 500}},
            {{QStringLiteral("path"), path}, {QStringLiteral("form"), QJsonObject{{"CameraID", true}}}, {QStringLiteral("status"), 500}},
            testsupport::rule(path).close().body("{}"),
            testsupport::rule(path).reset().drip(1, 10),
            {{QStringLiteral("path"), path}, {QStringLiteral("fault"), QStringLiteral("explode")}},
            testsupport::rule(path).drip(0, 10),
            testsupport::rule(path).drip(1, 600000),
            {{QStringLiteral("path"), path}, {QStringLiteral("drip"), QJsonObject{{"bytes", 1}}}},
            testsupport::rule(path).body_size(10).body("{}"),
            testsupport::rule(path).body_size(-1),
            testsupport::rule(path).body_size(qint64(5) * 1024 * 1024 * 1024),
            testsupport::rule(path).content_length(-2),
            testsupport::rule(path).body("{}").no_length().content_length(2),
            {{QStringLiteral("path"), path}, {QStringLiteral("no_length"), false}},
            {{QStringLiteral("path"), path}, {QStringLiteral("packed"), false}},
            testsupport::rule(path).close().packed(),
        };
        for (const QJsonObject& rule : bad) {
            QVERIFY(!server.add_rule(rule));
            QVERIFY(server.error_text().contains(QLatin1String("\"error\"")));
        }
        QCOMPARE(server.post(QStringLiteral("/_control/rule"), "not json", "application/json").status, 400);
        QCOMPARE(server.post(QStringLiteral("/_control/nothing"), QByteArray(), "application/json").status, 404);
    }

    void request_log_keeps_items_in_order()
    {
        testsupport::test_server server;
        QVERIFY2(server.start(), qPrintable(server.error_text()));

        const QByteArray body = "b=2&a=%41%20+x&b=3&empty=&flag&&pct=%zz%2";
        server.post(QStringLiteral("/api/getCameras"), body);
        server.get(QStringLiteral("/nowhere?x=1"));
        QVERIFY(server.add_rule({{QStringLiteral("path"), QStringLiteral("*")}, {QStringLiteral("delay_ms"), 1}}));

        QList<testsupport::logged_request> log = server.requests();
        QCOMPARE(log.size(), 2);    // control requests are not logged
        const testsupport::logged_request& first = log.at(0);
        QCOMPARE(first.method, QStringLiteral("POST"));
        QCOMPARE(first.path, QStringLiteral("/api/getCameras"));
        QCOMPARE(first.body, body);
        const QList<QPair<QString, QString>> pairs{{QStringLiteral("b"), QStringLiteral("2")},
                                                   {QStringLiteral("a"), QStringLiteral("A  x")},
                                                   {QStringLiteral("b"), QStringLiteral("3")},
                                                   {QStringLiteral("empty"), QString()},
                                                   {QStringLiteral("flag"), QString()},
                                                   {QStringLiteral("pct"), QStringLiteral("%zz%2")}};
        QCOMPARE(first.pairs, pairs);
        QCOMPARE(first.value(QStringLiteral("b")), QStringLiteral("2"));
        QVERIFY(first.headers.contains({QStringLiteral("Content-Type"), QStringLiteral("application/x-www-form-urlencoded")}));
        QCOMPARE(log.at(1).method, QStringLiteral("GET"));
        QCOMPARE(log.at(1).target, QStringLiteral("/nowhere?x=1"));

        QVERIFY(server.clear_requests());
        QVERIFY(server.requests().isEmpty());
    }

    // GET /update stands in for the update service: its query is logged item by item,
    // and rules give its answer.
    void update_service()
    {
        testsupport::test_server server;
        QVERIFY2(server.start(), qPrintable(server.error_text()));

        testsupport::http_result plain = server.get(QStringLiteral("/update?build=12&os=Linux&server=h%3A1&server=x+y"));
        QCOMPARE(plain.status, 200);
        QCOMPARE(plain.body, QByteArray(R"({"update_available":false})"));

        QVERIFY(server.add_rule({{QStringLiteral("path"), QStringLiteral("/update")},
                                 {QStringLiteral("status"), 202},
                                 {QStringLiteral("body"), QStringLiteral("<html>")},
                                 {QStringLiteral("content_type"), QStringLiteral("text/html")}}));
        const testsupport::http_result forced = server.get(QStringLiteral("/update"));
        QCOMPARE(forced.status, 202);
        QCOMPARE(forced.body, QByteArray("<html>"));
        QCOMPARE(forced.content_type, QStringLiteral("text/html"));
        QCOMPARE(server.get(QStringLiteral("/update")).status, 200);

        const QList<testsupport::logged_request> log = server.requests();
        QCOMPARE(log.size(), 3);
        QCOMPARE(log.at(0).method, QStringLiteral("GET"));
        QCOMPARE(log.at(0).path, QStringLiteral("/update"));
        const QList<QPair<QString, QString>> query{{QStringLiteral("build"), QStringLiteral("12")},
                                                   {QStringLiteral("os"), QStringLiteral("Linux")},
                                                   {QStringLiteral("server"), QStringLiteral("h:1")},
                                                   {QStringLiteral("server"), QStringLiteral("x y")}};
        QCOMPARE(log.at(0).query, query);
        QVERIFY(log.at(1).query.isEmpty());
    }

    void answers_from_fixtures()
    {
        testsupport::test_server server;
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        const QString op = server.login(QStringLiteral("op"), QStringLiteral("p&ss w+rd%"));
        const QString admin = server.login(QStringLiteral("admin"), QStringLiteral("admin-pass"));

        // Cameras with and without their devices.
        const QJsonArray cameras = call(server, QStringLiteral("/api/getCameras"), op).array();
        QCOMPARE(cameras.at(2).toObject().value(QStringLiteral("Devices")).toArray().size(), 1);
        for (const QJsonValue& camera : call(server, QStringLiteral("/api/getCameras"), op, "SkipDevices=1").array())
            QVERIFY(!camera.toObject().contains(QStringLiteral("Devices")));
        QCOMPARE(call(server, QStringLiteral("/api/getCamerasDevices"), op).array().size(), 4);
        QVERIFY(call(server, QStringLiteral("/api/GetAnalyticsModules"), op).object().contains(QStringLiteral("traffic")));
        QCOMPARE(call(server, QStringLiteral("/api/GetAccountGroupCameras"), op).array().size(), 2);
        QVERIFY(call(server, QStringLiteral("/api/GetUserAreaSettings"), op).object().contains(QStringLiteral("PACS")));
        QCOMPARE(call(server, QStringLiteral("/api/GetUnavailableCameras"), op).array().size(), 3);
        QCOMPARE(call(server, QStringLiteral("/api/GetUnavailableCameras"), op, "IncludeNotActiveCameras=1").array().size(), 4);

        // Server clock: the fixture's offset with the current time.
        const QJsonObject time = call(server, QStringLiteral("/api/getCurrentTime"), op).object();
        QCOMPARE(time.value(QStringLiteral("TimeOffset")).toInt(), 10800);
        QVERIFY(QDateTime::fromString(time.value(QStringLiteral("ServerTime")).toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                    .isValid());
        QCOMPARE(call(server, QStringLiteral("/api/GetUserSettings"), admin).object().value(QStringLiteral("IsAccountUserAdmin")),
                 QJsonValue(1));

        // Rename: a numeric "Result"; the new name is served afterwards.
        QCOMPARE(call(server, QStringLiteral("/api/EditCamera"), op, "ID=2&Name=%D0%94%D0%B2%D0%BE%D1%80&Tune=1")
                     .object()
                     .value(QStringLiteral("Result")),
                 QJsonValue(1));
        QCOMPARE(call(server, QStringLiteral("/api/getCameras"), op).array().at(1).toObject().value(QStringLiteral("Name")),
                 QJsonValue(QStringLiteral("Двор")));
        QCOMPARE(error_code(call(server, QStringLiteral("/api/EditCamera"), op, "ID=99&Name=x&Tune=1")), not_found);
        QCOMPARE(error_code(call(server, QStringLiteral("/api/EditCamera"), op, "ID=two&Name=x&Tune=1")), bad_parameters);

        // PTZ: only on a PTZ camera.
        QCOMPARE(call(server, QStringLiteral("/api/PTZ"), op, "Action=MoveUp&CameraID=2").object().value(QStringLiteral("Result")),
                 QJsonValue(1));
        QCOMPARE(error_code(call(server, QStringLiteral("/api/PTZ"), op, "Action=MoveUp&CameraID=1")), no_ptz);
        QVERIFY(call(server, QStringLiteral("/api/getPTZ"), op, "CameraID=2").object().contains(QStringLiteral("ptz")));
        QCOMPARE(error_code(call(server, QStringLiteral("/api/getPTZ"), op, "CameraID=77")), not_found);
    }

    void serves_fixture_files()
    {
        testsupport::test_server server;
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        QFile fixture(QStringLiteral(VELUNAR_TEST_DATA_DIR "/files/velunar-setup.exe"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));

        const testsupport::http_result served = server.get(QStringLiteral("/files/velunar-setup.exe"));
        QCOMPARE(served.status, 200);
        QCOMPARE(served.body, fixture.readAll());
        // Only plain names inside the folder: no way out of it, no hidden files.
        for (const QString& path : {QStringLiteral("/files/..%2Fusers.json"), QStringLiteral("/files/%2E%2E/users.json"),
                                    QStringLiteral("/files/.velunar-setup.exe"), QStringLiteral("/files/missing.bin")})
            QCOMPARE(server.get(path).status, 404);
        const QList<testsupport::logged_request> logged = server.requests();
        QCOMPARE(logged.size(), 5);
        QCOMPARE(logged.first().path, QStringLiteral("/files/velunar-setup.exe"));
    }

    // Rules answer GET paths of any form: fixture files and unknown paths alike.
    void rules_for_other_paths()
    {
        testsupport::test_server server;
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        const QString file = QStringLiteral("/files/velunar-setup.exe");
        QVERIFY(server.add_rule(testsupport::rule(file).status(423).count(2)));
        QVERIFY(server.add_rule(testsupport::rule(file).header(QStringLiteral("Content-Disposition"),
                                                               QStringLiteral("attachment; filename=\"x.exe\""))));
        QCOMPARE(server.get(file).status, 423);
        QCOMPARE(server.get(file).status, 423);
        testsupport::http_result served = server.get(file);
        QCOMPARE(served.status, 200);
        QCOMPARE(served.body.size(), int(QFileInfo(QStringLiteral(VELUNAR_TEST_DATA_DIR "/files/velunar-setup.exe")).size()));
        const testsupport::raw_reply raw = testsupport::raw_exchange(
            server.port(), "GET /Any/Where HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        QVERIFY(raw.head().startsWith("HTTP/1.1 404"));

        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/any/where")).redirect(QUrl(QStringLiteral("http://127.0.0.1:9/x")), 307)));
        const testsupport::raw_reply moved = testsupport::raw_exchange(
            server.port(), "GET /Any/Where HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        QVERIFY(moved.head().startsWith("HTTP/1.1 307"));
        QVERIFY(moved.head().contains("Location: http://127.0.0.1:9/x\r\n"));
        // "*" keeps to the service's own paths.
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("*")).status(500)));
        QCOMPARE(server.get(file).status, 200);
        const QList<testsupport::logged_request> logged = server.requests();
        QCOMPARE(logged.size(), 6);
        QCOMPARE(logged.at(3).path, QStringLiteral("/Any/Where"));
    }

    void saved_views()
    {
        testsupport::test_server server;
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        const QString op = server.login(QStringLiteral("op"), QStringLiteral("p&ss w+rd%"));
        const QString admin = server.login(QStringLiteral("admin"), QStringLiteral("admin-pass"));
        const QString get = QStringLiteral("/api/GetAccountPreset");
        const QString set = QStringLiteral("/api/SetAccountPreset");

        QCOMPARE(call(server, get, op, "IsPublic=0").object().value(QStringLiteral("Value")), QJsonValue(QJsonValue::Null));
        QCOMPARE(call(server, get, op, "IsPublic=1").object().value(QStringLiteral("Value")).toObject().value(QStringLiteral("version")),
                 QJsonValue(3));
        QCOMPARE(error_code(call(server, get, op)), bad_parameters);

        const QByteArray value = QUrl::toPercentEncoding(QStringLiteral(R"({"version":1,"views":[]})"));
        QCOMPARE(error_code(call(server, set, op, "IsPublic=0&Value=" + value)), 0);
        QCOMPARE(call(server, get, op, "IsPublic=0").object().value(QStringLiteral("Value")),
                 QJsonValue(QJsonObject{{QStringLiteral("version"), 1}, {QStringLiteral("views"), QJsonArray()}}));
        // Private views belong to their user.
        QCOMPARE(call(server, get, admin, "IsPublic=0").object().value(QStringLiteral("Value")), QJsonValue(QJsonValue::Null));
        // Public views: administrators only.
        QCOMPARE(error_code(call(server, set, op, "IsPublic=1&Value=" + value)), access_denied);
        QCOMPARE(error_code(call(server, set, admin, "IsPublic=1&Value=" + value)), 0);
        QCOMPARE(call(server, get, op, "IsPublic=1").object().value(QStringLiteral("Value")).toObject().value(QStringLiteral("version")),
                 QJsonValue(1));
        QCOMPARE(error_code(call(server, set, admin, "IsPublic=1&Value=%7Bbroken")), bad_parameters);
    }

    void serves_https()
    {
        testsupport::temp_dir dir;
        testsupport::tls_files files;
        QString error;
        QVERIFY2(testsupport::make_self_signed_certificate(dir.path(), files, &error), qPrintable(error));

        testsupport::test_server server;
        QVERIFY2(server.start_tls(files), qPrintable(server.error_text()));
        QCOMPARE(server.base_url().scheme(), QStringLiteral("https"));

        // An ordinary client refuses the self-signed certificate...
        const testsupport::http_result checked = server.get(QStringLiteral("/health"), false);
        QCOMPARE(checked.network_error, int(QNetworkReply::SslHandshakeFailedError));
        // ...and one told to ignore TLS errors gets through.
        QCOMPARE(server.get(QStringLiteral("/health")).json().value(QStringLiteral("status")).toString(), QStringLiteral("ok"));
        const QString session = server.login(QStringLiteral("op"), QStringLiteral("p&ss w+rd%"));
        QCOMPARE(call(server, QStringLiteral("/api/getCameras"), session).array().size(), 4);
        QCOMPARE(server.requests().size(), 2);

        // Plain HTTP to the HTTPS port gets no API answer.
        QNetworkAccessManager manager;
        QUrl plain = server.base_url();
        plain.setScheme(QStringLiteral("http"));
        QNetworkRequest request(plain.resolved(QUrl(QStringLiteral("/api/settings"))));
        request.setTransferTimeout(3000);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
        QNetworkReply* reply = manager.post(request, QByteArray("bits=x64"));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(testsupport::event_deadline_ms));
        QVERIFY(reply->error() != QNetworkReply::NoError);
        delete reply;
        QVERIFY(server.stop());
    }

    void survives_bad_input()
    {
        testsupport::test_server server;
        QVERIFY2(server.start(), qPrintable(server.error_text()));

        QCOMPARE(server.post(QStringLiteral("/api/login"), QByteArray(5 * 1024 * 1024, 'a')).status, 413);
        QCOMPARE(server.post(QStringLiteral("/api/login"), QByteArray("%%%&=&==&Login=%ff%fe&Password=\0x", 33)).json()
                     .value(QStringLiteral("ErrorCode"))
                     .toInt(),
                 bad_login);
        QCOMPARE(error_code(json_of(server.post(QStringLiteral("/api/noSuchMethod"), QByteArray()))), 8);
        QCOMPARE(server.post(QStringLiteral("/api/getCameras/extra"), QByteArray()).status, 404);
        QCOMPARE(server.get(QStringLiteral("/health")).status, 200);
        QVERIFY(server.stop());
    }

    void stops_during_a_long_delay()
    {
        testsupport::test_server server;
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        QVERIFY(server.add_rule(
            {{QStringLiteral("path"), QStringLiteral("*")}, {QStringLiteral("delay_ms"), 60000}, {QStringLiteral("count"), 0}}));

        // More waiting requests than a client opens at once (6 per host with Qt)
        // times two; the control interface must still answer.
        constexpr int waiting = 12;
        QList<std::shared_ptr<QNetworkAccessManager>> managers;
        QList<QNetworkReply*> replies;
        for (int i = 0; i < waiting; ++i) {
            managers.append(std::make_shared<QNetworkAccessManager>());
            QNetworkRequest request(server.base_url().resolved(QUrl(QStringLiteral("/api/settings"))));
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
            replies.append(managers.last()->post(request, QByteArray("bits=x64")));
        }
        QElapsedTimer clock;
        clock.start();
        // Half the held answers' delay: room for a loaded machine, far from waiting one out.
        constexpr int bound_ms = 30000;
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), waiting, bound_ms);
        QVERIFY(clock.elapsed() < bound_ms);

        clock.restart();
        QVERIFY(server.stop(bound_ms));
        QVERIFY(clock.elapsed() < bound_ms);
        for (QNetworkReply* reply : replies) {
            QSignalSpy finished(reply, &QNetworkReply::finished);
            QVERIFY(reply->isFinished() || finished.wait(bound_ms));
            delete reply;
        }
    }

    // More answers held at once than the server once had worker threads (32): every
    // request still gets a thread of its own, the control interface still answers, and
    // the server still stops at once.
    void control_answers_while_many_answers_are_held()
    {
        testsupport::test_server server;
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/api/settings")).delay(60000).count(0)));
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/api/getCurrentTime")).body_size(100).drip(1, 60000).count(0)));
        QVERIFY(server.add_raw_script(testsupport::raw_script().write("HTTP/1.1 200 OK\r\n\r\n").hold().count(0)));

        constexpr int held = 48;
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        for (int i = 0; i < held; ++i) {
            sockets.push_back(open_connection(server.port(), post_bytes(i % 2 ? "/api/settings" : "/api/getCurrentTime")));
            QVERIFY(sockets.back());
        }
        constexpr int raw_held = 8;
        for (int i = 0; i < raw_held; ++i) {
            sockets.push_back(open_connection(server.raw_port(), "GET /events HTTP/1.1\r\n\r\n"));
            QVERIFY(sockets.back());
        }
        // A request is logged once a thread serves it; the log comes through the control interface.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), held, testsupport::event_deadline_ms);
        QTRY_COMPARE_WITH_TIMEOUT(server.raw_connections().size(), raw_held, testsupport::event_deadline_ms);
        // The dripping answers have begun.
        QTRY_VERIFY_WITH_TIMEOUT(sockets.front()->bytesAvailable() > 0, testsupport::event_deadline_ms);
        QVERIFY(sockets.front()->readAll().startsWith("HTTP/1.1 200 OK\r\n"));
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/api/login")).error_code(1)));

        QVERIFY(server.stop(5000));
        for (const auto& socket : sockets)
            QVERIFY(socket->state() == QAbstractSocket::UnconnectedState || socket->waitForDisconnected(testsupport::event_deadline_ms));
    }

    // More answers held than the server has workers at work (512): a held answer
    // parks its worker, so every request is still served and the control interface
    // answers at once.
    void control_answers_past_the_worker_bound()
    {
        testsupport::test_server server;
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/api/settings")).delay(60000).count(0)));
        constexpr int held = 600;
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        for (int i = 0; i < held; ++i) {
            sockets.push_back(open_connection(server.port(), post_bytes("/api/settings")));
            QVERIFY(sockets.back());
        }
        // A request is logged once a worker serves it; the log comes through the
        // control interface, which would wait behind the held answers otherwise.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), held, 20000);
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/api/login")).error_code(1)));
        QVERIFY(server.stop(5000));
    }

    void rules_match_form_items()
    {
        testsupport::test_server server;
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        const QString session = server.login(QStringLiteral("op"), QStringLiteral("p&ss w+rd%"));
        const QString get_ptz = QStringLiteral("/api/getPTZ");
        QVERIFY(server.add_rule(testsupport::rule(get_ptz).form(QStringLiteral("CameraID"), QStringLiteral("5")).body(R"({"camera":5})").count(0)));
        // An integer in the rule matches its decimal text.
        QVERIFY(server.add_rule({{"path", get_ptz}, {"form", QJsonObject{{"CameraID", 3}}}, {"body", R"({"camera":3})"}}));
        // Every item given must match.
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/api/PTZ"))
                                    .form(QStringLiteral("CameraID"), QStringLiteral("2"))
                                    .form(QStringLiteral("Action"), QStringLiteral("stop"))
                                    .error_code(no_ptz)));
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/update"))
                                    .form(QStringLiteral("channel"), QStringLiteral("beta"))
                                    .body(R"({"update_available":true})")));

        QCOMPARE(call(server, get_ptz, session, "CameraID=5").object(), (QJsonObject{{"camera", 5}}));
        QCOMPARE(call(server, get_ptz, session, "CameraID=%35").object(), (QJsonObject{{"camera", 5}}));
        QCOMPARE(call(server, get_ptz, session, "CameraID=3").object(), (QJsonObject{{"camera", 3}}));
        QVERIFY(call(server, get_ptz, session, "CameraID=2").object().contains(QStringLiteral("ptz")));
        // The first item of a name counts, as the API reads it.
        QVERIFY(call(server, get_ptz, session, "CameraID=2&CameraID=5").object().contains(QStringLiteral("ptz")));
        QCOMPARE(error_code(call(server, get_ptz, session, "CameraID=55")), not_found);
        // The count-1 rule for camera 3 is used up; the one for camera 5 holds.
        QCOMPARE(error_code(call(server, get_ptz, session, "CameraID=3")), no_ptz);
        QCOMPARE(call(server, get_ptz, session, "CameraID=5").object(), (QJsonObject{{"camera", 5}}));

        QCOMPARE(call(server, QStringLiteral("/api/PTZ"), session, "CameraID=2&Action=move").object().value(QStringLiteral("Result")),
                 QJsonValue(1));
        QCOMPARE(error_code(call(server, QStringLiteral("/api/PTZ"), session, "Action=stop&CameraID=2")), no_ptz);

        // URL query items count for GET requests.
        QCOMPARE(server.get(QStringLiteral("/update?build=3")).body, QByteArray(R"({"update_available":false})"));
        QCOMPARE(server.get(QStringLiteral("/update?build=3&channel=beta")).body, QByteArray(R"({"update_available":true})"));
    }

    void transport_faults_data()
    {
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<int>("read_ms");
        QTest::addColumn<int>("end");
        QTest::addColumn<QByteArray>("head_part");   // in the head; empty: no head at all
        QTest::addColumn<QByteArray>("body");        // the exact body; null: see body_size
        QTest::addColumn<qint64>("body_size");       // -1: not checked

        const QString path = QStringLiteral("/api/getCameras");
        const auto rule = [&path] { return testsupport::rule(path); };
        QTest::newRow("close without an answer") << QJsonObject(rule().close()) << 10000 << int(ending::closed) << QByteArray()
                                                 << QByteArray("") << qint64(-1);
        QTest::newRow("reset") << QJsonObject(rule().reset()) << 10000 << int(ending::reset) << QByteArray() << QByteArray("")
                               << qint64(-1);
        QTest::newRow("delay, then reset") << QJsonObject(rule().delay(50).reset()) << 10000 << int(ending::reset) << QByteArray()
                                           << QByteArray("") << qint64(-1);
        QTest::newRow("drip of a given body")
            << QJsonObject(rule().body("0123456789abcdefghij").drip(3, 1)) << 10000 << int(ending::closed)
            << QByteArray("\r\nContent-Length: 20\r\n") << QByteArray("0123456789abcdefghij") << qint64(-1);
        QTest::newRow("drip of the normal answer")
            << QJsonObject(rule().drip(1, 1)) << 10000 << int(ending::closed) << QByteArray("\r\nContent-Type: application/json\r\n")
            << QByteArray(R"({"Error":"Session expired","ErrorCode":2})") << qint64(-1);
        // 100 bytes at one a minute: the reading ends long before.
        QTest::newRow("drip longer than the reading")
            << QJsonObject(rule().body_size(100).drip(1, 60000)) << 3000 << int(ending::open)
            << QByteArray("\r\nContent-Length: 100\r\n") << QByteArray("[") << qint64(-1);
        QTest::newRow("generated body") << QJsonObject(rule().body_size(3 * 1024 * 1024 + 5)) << 10000 << int(ending::closed)
                                        << QByteArray("\r\nContent-Length: 3145733\r\n") << QByteArray() << qint64(3145733);
        QTest::newRow("generated body with a status")
            << QJsonObject(rule().status(500).body_size(2)) << 10000 << int(ending::closed) << QByteArray("HTTP/1.1 500 ")
            << QByteArray("[]") << qint64(-1);
        QTest::newRow("declared length over the body")
            << QJsonObject(rule().body("{}").content_length(100)) << 10000 << int(ending::closed)
            << QByteArray("\r\nContent-Length: 100\r\n") << QByteArray("{}") << qint64(-1);
        QTest::newRow("declared length under the body")
            << QJsonObject(rule().body(R"({"a":1})").content_length(2)) << 10000 << int(ending::closed)
            << QByteArray("\r\nContent-Length: 2\r\n") << QByteArray(R"({"a":1})") << qint64(-1);
        QTest::newRow("declared length 0") << QJsonObject(rule().body("{}").content_length(0)) << 10000 << int(ending::closed)
                                           << QByteArray("\r\nContent-Length: 0\r\n") << QByteArray("{}") << qint64(-1);
        QTest::newRow("no length, the body ends with the connection")
            << QJsonObject(rule().body_size(70000).no_length()) << 10000 << int(ending::closed)
            << QByteArray("\r\nContent-Type: application/json\r\n") << QByteArray() << qint64(70000);
    }

    void transport_faults()
    {
        QFETCH(QJsonObject, rule);
        QFETCH(int, read_ms);
        QFETCH(int, end);
        QFETCH(QByteArray, head_part);
        QFETCH(QByteArray, body);
        QFETCH(qint64, body_size);

        testsupport::test_server server;
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        QVERIFY2(server.add_rule(rule), qPrintable(server.error_text()));
        const testsupport::raw_reply reply = testsupport::raw_exchange(server.port(), post_bytes("/api/getCameras"), read_ms);
        QCOMPARE(int(reply.end), end);
        if (head_part.isEmpty()) {
            QCOMPARE(reply.bytes, QByteArray());
        } else {
            QVERIFY2(reply.head().contains(head_part), reply.head().constData());
            QCOMPARE(reply.head().contains("\r\nContent-Length:"), !rule.contains(QStringLiteral("no_length")));
        }
        if (!body.isNull())
            QCOMPARE(reply.body(), body);
        if (body_size >= 0) {
            const QByteArray got = reply.body();
            QCOMPARE(got.size(), body_size);
            QVERIFY(got.startsWith('[') && got.endsWith(']'));
            QCOMPARE(got.count(' '), int(body_size - 2));
        }
        // The rule is used up: the next request is answered normally, on a new connection.
        QCOMPARE(testsupport::raw_exchange(server.port(), post_bytes("/api/getCameras")).body(),
                 QByteArray(R"({"Error":"Session expired","ErrorCode":2})"));
        QVERIFY(server.stop());
    }

    // A packed body goes as one gzip member with "Content-Encoding: gzip" (though the
    // request asked for none) and its packed length; a generated one unpacks to its size.
    void packed_bodies_data()
    {
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<QByteArray>("body");   // unpacked; null: the generated body of body_size
        QTest::addColumn<qint64>("body_size");
        const QString path = QStringLiteral("/api/getCameras");
        QTest::newRow("given body") << QJsonObject(testsupport::rule(path).body(R"({"a":1})").packed())
                                    << QByteArray(R"({"a":1})") << qint64(7);
        QTest::newRow("normal answer") << QJsonObject(testsupport::rule(path).packed())
                                       << QByteArray(R"({"Error":"Session expired","ErrorCode":2})") << qint64(41);
        QTest::newRow("generated body") << QJsonObject(testsupport::rule(path).body_size(50 * 1024 * 1024).packed())
                                        << QByteArray() << qint64(50 * 1024 * 1024);
    }

    void packed_bodies()
    {
        QFETCH(QJsonObject, rule);
        QFETCH(QByteArray, body);
        QFETCH(qint64, body_size);
        testsupport::test_server server;
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        QVERIFY2(server.add_rule(rule), qPrintable(server.error_text()));
        const testsupport::raw_reply reply = testsupport::raw_exchange(server.port(), post_bytes("/api/getCameras"));
        QVERIFY2(reply.head().contains("\r\nContent-Encoding: gzip\r\n"), reply.head().constData());
        const QByteArray packed = reply.body();
        QVERIFY2(reply.head().contains(QByteArray("\r\nContent-Length: ") + QByteArray::number(packed.size()) + "\r\n"),
                 reply.head().constData());
        QVERIFY(packed.size() < 1024 * 1024);
        const QByteArray unpacked = gunzip(packed);
        QCOMPARE(unpacked.size(), body_size);
        if (!body.isNull()) {
            QCOMPARE(unpacked, body);
        } else {
            QVERIFY(unpacked.startsWith('[') && unpacked.endsWith(']'));
            QCOMPARE(unpacked.count(' '), int(body_size - 2));
        }
        QVERIFY(server.stop());
    }

    void raw_listener_replays_scripts_data()
    {
        QTest::addColumn<QJsonObject>("script");
        QTest::addColumn<QByteArray>("reply");     // what the client gets; for a reset, the most it gets
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("recorded_end");

        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n";
        QTest::newRow("event stream, then close")
            << testsupport::raw_script().expect_head().write(head).drip("data: 1\n\n", 2, 1).wait(20).write("data: 2\n\n").close().json()
            << head + "data: 1\n\ndata: 2\n\n" << int(ending::closed) << QStringLiteral("closed");
        QTest::newRow("binary bytes, closed after the last step")
            << testsupport::raw_script().write(QByteArray("\x00\xff\r\n\x7f", 5)).json() << QByteArray("\x00\xff\r\n\x7f", 5)
            << int(ending::closed) << QStringLiteral("closed");
        QTest::newRow("reset after the head") << testsupport::raw_script().expect_head().write(head).reset().json() << head
                                              << int(ending::reset) << QStringLiteral("reset");
        QTest::newRow("expected bytes that never come")
            << testsupport::raw_script().expect("POST ", 100).write(head).json() << QByteArray() << int(ending::closed)
            << QStringLiteral("expect failed");
    }

    void raw_listener_replays_scripts()
    {
        QFETCH(QJsonObject, script);
        QFETCH(QByteArray, reply);
        QFETCH(int, end);
        QFETCH(QString, recorded_end);

        testsupport::test_server server;
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        QVERIFY(server.raw_port() > 0 && server.raw_port() != server.port());
        const QJsonDocument doc(script);
        QCOMPARE(server.post(QStringLiteral("/_control/raw/script"), doc.toJson(), "application/json").status, 200);

        // A head that an HTTP library would rewrite: lower-case name, odd order, no Host first.
        const QByteArray request = "GET /events?id=1 HTTP/1.1\r\nz-last: 1\r\nA-First:two  \r\nhost: 127.0.0.1\r\n\r\n";
        const testsupport::raw_reply got = testsupport::raw_exchange(server.raw_port(), request);
        QCOMPARE(int(got.end), end);
        if (end == int(ending::reset))
            QVERIFY(reply.startsWith(got.bytes));
        else
            QCOMPARE(got.bytes, reply);

        const testsupport::raw_connection record = ended_connection(server, 1);
        QCOMPARE(record.id, 1);
        QCOMPARE(record.script, 1);
        QCOMPARE(record.end, recorded_end);
        // A script that reads nothing may close before the request has arrived.
        if (script.value(QStringLiteral("steps")).toArray().first().toObject().contains(QStringLiteral("write_base64")))
            QVERIFY(request.startsWith(record.received));
        else
            QCOMPARE(record.received, request);
        QVERIFY(server.stop());
    }

    // On HTTPS the raw listener speaks TLS with the same certificate: a TLS client
    // runs the script, a plain one fails the handshake. Beside it, connects to the
    // hanging port neither complete nor fail.
    void raw_listener_over_tls_and_hanging_port()
    {
        testsupport::temp_dir dir;
        testsupport::tls_files files;
        QString error;
        QVERIFY2(testsupport::make_self_signed_certificate(dir.path(), files, &error), qPrintable(error));
        testsupport::test_server server;
        QVERIFY2(server.start_tls(files), qPrintable(server.error_text()));
        QVERIFY(server.add_raw_script(testsupport::raw_script().expect("ping").write("pong").close()));

        QSslSocket tls;
        connect(&tls, qOverload<const QList<QSslError>&>(&QSslSocket::sslErrors), &tls,
                [&tls](const QList<QSslError>&) { tls.ignoreSslErrors(); });
        tls.connectToHostEncrypted(QStringLiteral("127.0.0.1"), static_cast<quint16>(server.raw_port()));
        QVERIFY(tls.waitForEncrypted(testsupport::event_deadline_ms));
        tls.write("ping");
        QByteArray answer;
        // Until the answer is whole or the server ends the connection.
        QVERIFY(QTest::qWaitFor([&] {
            answer += tls.readAll();
            return answer.size() >= 4 || tls.state() == QAbstractSocket::UnconnectedState;
        }, testsupport::event_deadline_ms));
        QCOMPARE(answer, QByteArray("pong"));
        const testsupport::raw_connection served = ended_connection(server, 1);
        QCOMPARE(served.received, QByteArray("ping"));
        QCOMPARE(served.end, QStringLiteral("closed"));

        QVERIFY(server.add_raw_script(testsupport::raw_script().expect("ping").write("pong").close()));
        const testsupport::raw_reply plain = testsupport::raw_exchange(server.raw_port(), "ping\r\n\r\n");
        QVERIFY(!plain.bytes.contains("pong"));
        const testsupport::raw_connection refused = ended_connection(server, 2);
        QCOMPARE(refused.end, QStringLiteral("handshake failed"));
        QVERIFY(refused.received.isEmpty());

        const int hanging = server.hanging_port();
        QVERIFY(hanging > 0 && hanging != server.port() && hanging != server.raw_port());
        QTcpSocket waiting;
        waiting.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(hanging));
        QVERIFY(!waiting.waitForConnected(500));
        QCOMPARE(waiting.error(), QAbstractSocket::SocketTimeoutError);
        QVERIFY(server.stop());
    }

    void raw_listener_holds_counts_and_clears()
    {
        testsupport::test_server server;
        QVERIFY2(server.start(), qPrintable(server.error_text()));

        // Without a script a connection is recorded and held until the client closes it.
        auto held = open_connection(server.raw_port(), "part one,");
        QVERIFY(held);
        QTRY_COMPARE_WITH_TIMEOUT(server.raw_connections().value(0).received, QByteArray("part one,"),
                                  testsupport::event_deadline_ms);
        held->write(QByteArray(" two\0", 5));
        QVERIFY(held->waitForBytesWritten(testsupport::event_deadline_ms));
        QTRY_COMPARE_WITH_TIMEOUT(server.raw_connections().value(0).received, QByteArray("part one, two\0", 14),
                                  testsupport::event_deadline_ms);
        QVERIFY(server.raw_connections().value(0).open);
        held->disconnectFromHost();
        const testsupport::raw_connection closed = ended_connection(server, 1);
        QCOMPARE(closed.script, 0);
        QCOMPARE(closed.end, QStringLiteral("peer closed"));
        QVERIFY(closed.peer_closed);

        // Scripts serve their count of connections in turn.
        QVERIFY(server.add_raw_script(testsupport::raw_script().write("a").count(2)));
        QVERIFY(server.add_raw_script(testsupport::raw_script().write("b")));
        QCOMPARE(testsupport::raw_exchange(server.raw_port(), "1").bytes, QByteArray("a"));
        QCOMPARE(testsupport::raw_exchange(server.raw_port(), "2").bytes, QByteArray("a"));
        QCOMPARE(testsupport::raw_exchange(server.raw_port(), "3").bytes, QByteArray("b"));
        QCOMPARE(server.raw_connections().size(), 4);

        // Clearing forgets scripts and records, and ends the open connections.
        QVERIFY(server.add_raw_script(testsupport::raw_script().write("never")));
        auto waiting = open_connection(server.raw_port(), "x");
        QVERIFY(waiting);
        // The answer may already sit in the socket's buffer (waiting for the write
        // reads too), so only wait when nothing is there yet.
        QVERIFY(waiting->bytesAvailable() > 0 || waiting->waitForReadyRead(testsupport::event_deadline_ms));
        QCOMPARE(waiting->readAll(), QByteArray("never"));
        QVERIFY(server.add_raw_script(testsupport::raw_script().write("forgotten")));
        QVERIFY(server.add_raw_script(testsupport::raw_script().hold()));
        auto open_one = open_connection(server.raw_port(), "y");
        QVERIFY(open_one);
        QVERIFY(open_one->bytesAvailable() > 0 || open_one->waitForReadyRead(testsupport::event_deadline_ms));
        QVERIFY(server.clear_raw());
        QVERIFY(open_one->state() == QAbstractSocket::UnconnectedState || open_one->waitForDisconnected(testsupport::event_deadline_ms));
        QVERIFY(server.raw_connections().isEmpty());
        const testsupport::raw_reply unscripted = testsupport::raw_exchange(server.raw_port(), "z", 300);
        QCOMPARE(int(unscripted.end), int(ending::open));
        QVERIFY(unscripted.bytes.isEmpty());
        // The control reset clears the raw listener as well.
        QVERIFY(server.add_raw_script(testsupport::raw_script().write("gone")));
        QVERIFY(server.reset());
        QVERIFY(server.raw_connections().isEmpty());
        QVERIFY(testsupport::raw_exchange(server.raw_port(), "w", 300).bytes.isEmpty());

        // Scripts that make no sense are refused with a reason.
        const QList<QJsonObject> bad{
            {{"steps", QJsonArray{QJsonObject{{"jump", true}}}}},
            {{"steps", QJsonArray{QJsonObject{{"close", true}}, QJsonObject{{"write", "late"}}}}},
            {{"steps", QJsonArray{QJsonObject{{"wait_ms", 70000}}}}},
            {{"steps", QJsonArray{QJsonObject{{"write_base64", "not base64!"}}}}},
            {{"steps", QJsonArray{QJsonObject{{"write", "x"}, {"write_base64", "eA=="}}}}},
            {{"steps", QJsonArray{QJsonObject{{"expect", ""}}}}},
            {{"steps", QJsonArray{QJsonObject{{"write", "x"}, {"drip", QJsonObject{{"bytes", 0}, {"every_ms", 1}}}}}}},
            {{"steps", QJsonArray{QJsonObject{{"reset", false}}}}},
            {{"steps", QJsonArray()}, {"count", -1}},
            {{"steps", QJsonArray()}, {"speed", 1}},
            {{"count", 1}},
        };
        for (const QJsonObject& script : bad) {
            const testsupport::http_result r =
                server.post(QStringLiteral("/_control/raw/script"), QJsonDocument(script).toJson(), "application/json");
            QCOMPARE(r.status, 400);
            QVERIFY(!r.json().value(QStringLiteral("error")).toString().isEmpty());
        }
    }

    // The list of unavailable cameras is replaced at run time and comes back with a reset.
    void unavailable_cameras_replaced()
    {
        testsupport::test_server server;
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        const auto listed = [&server] {
            const QString op = server.login(QStringLiteral("op"), QStringLiteral("p&ss w+rd%"));
            QList<int> ids;
            for (const QJsonValue& v : call(server, QStringLiteral("/api/GetUnavailableCameras"), op, "IncludeNotActiveCameras=1").array())
                ids << v.toObject().value(QStringLiteral("CameraID")).toInt();
            return ids;
        };
        QCOMPARE(listed(), (QList<int>{2, 3, 4, 5}));

        const QJsonArray replaced{QJsonObject{{QStringLiteral("CameraID"), 7}, {QStringLiteral("Status"), 0}},
                                  QJsonObject{{QStringLiteral("CameraID"), 1}, {QStringLiteral("Status"), 0}}};
        QVERIFY2(server.set_unavailable_cameras(replaced), qPrintable(server.error_text()));
        QCOMPARE(listed(), (QList<int>{7, 1}));
        QVERIFY(server.set_unavailable_cameras(QJsonArray()));
        QCOMPARE(listed(), QList<int>());

        // Refused: not an array, an entry without a numeric "CameraID"; the list stays.
        for (const QByteArray& bad : {QByteArray("{}"), QByteArray("[{\"CameraID\": \"7\"}]"), QByteArray("[7]")}) {
            const testsupport::http_result r = server.post(QStringLiteral("/_control/unavailable_cameras"), bad, "application/json");
            QCOMPARE(r.status, 400);
            QVERIFY(!r.json().value(QStringLiteral("error")).toString().isEmpty());
        }
        QCOMPARE(listed(), QList<int>());

        QVERIFY(server.reset());
        QCOMPARE(listed(), (QList<int>{2, 3, 4, 5}));
    }

    void demo_data_signs_in()
    {
        testsupport::test_server server;
        QVERIFY2(server.start(QStringLiteral(VELUNAR_DEMO_DATA_DIR)), qPrintable(server.error_text()));
        const QString session = server.login(QStringLiteral("demo"), QStringLiteral("demo"));
        QVERIFY(!session.isEmpty());
        QVERIFY(call(server, QStringLiteral("/api/getCameras"), session).array().size() >= 4);
        const QJsonObject settings = call(server, QStringLiteral("/api/GetUserSettings"), session).object();
        QCOMPARE(settings.value(QStringLiteral("IsAccountUserAdmin")), QJsonValue(1));
        // The SIP server is the relay (tools/demo.sh writes its port into its copy);
        // camera 4's door calls as "door-3".
        QCOMPARE(settings.value(QStringLiteral("SipServerHost")).toString(), QStringLiteral("127.0.0.1"));
        QVERIFY(settings.value(QStringLiteral("SipServerTCPPort")).toInt() > 0);
        QVERIFY(call(server, QStringLiteral("/api/getCameras"), session).toJson().contains("\"door-3\""));
    }

    // The demo's plan "/plans/1" is a page with a picture and its cameras, by GET and
    // by the client's form POST; the demo user's event source is the server itself.
    void demo_data_serves_its_plan_and_events()
    {
        testsupport::test_server server;
        QVERIFY2(server.start(QStringLiteral(VELUNAR_DEMO_DATA_DIR)), qPrintable(server.error_text()));
        const QString session = server.login(QStringLiteral("demo"), QStringLiteral("demo"));
        const QJsonObject settings = call(server, QStringLiteral("/api/GetUserSettings"), session).object();
        QCOMPARE(settings.value(QStringLiteral("EventSourceAddress")).toString(), QStringLiteral("http://") + server.host_port());
        const QJsonArray plans = settings.value(QStringLiteral("Schemas")).toArray();
        QCOMPARE(plans.size(), 1);
        const QString path = plans.first().toObject().value(QStringLiteral("URL")).toString();
        QCOMPARE(path, QStringLiteral("/plans/1"));

        const QJsonArray cameras = call(server, QStringLiteral("/api/getCameras"), session).array();
        QCOMPARE(cameras.size(), 5);
        for (const testsupport::http_result& page : {server.get(path), server.post(path, "x=1")}) {
            QCOMPARE(page.status, 200);
            QCOMPARE(page.content_type, QStringLiteral("text/html; charset=utf-8"));
            const QString text = QString::fromUtf8(page.body);
            QVERIFY(text.contains(QStringLiteral("<svg")));
            for (const QJsonValue& camera : cameras) {
                const QJsonObject c = camera.toObject();
                QVERIFY2(text.contains(c.value(QStringLiteral("Name")).toString()), qPrintable(c.value("Name").toString()));
                QVERIFY(text.contains(QStringLiteral("#CameraID=%1\"").arg(c.value(QStringLiteral("CameraID")).toInt())));
            }
        }
        QCOMPARE(server.get(QStringLiteral("/plans/2")).status, 404);
        QCOMPARE(server.post(QStringLiteral("/plans/2"), "x=1").status, 404);
    }

    // What else the demo shows: a guard user's two zones, a report page of the
    // fixture's "reports/" folder, the fifth camera offline.
    void demo_data_has_zones_reports_and_an_offline_camera()
    {
        testsupport::test_server server;
        QVERIFY2(server.start(QStringLiteral(VELUNAR_DEMO_DATA_DIR)), qPrintable(server.error_text()));
        const QString session = server.login(QStringLiteral("demo"), QStringLiteral("demo"));
        const QJsonObject settings = call(server, QStringLiteral("/api/GetUserSettings"), session).object();
        QCOMPARE(settings.value(QStringLiteral("IsGuardUser")), QJsonValue(1));
        QCOMPARE(call(server, QStringLiteral("/api/GetGuardZones"), session).array().size(), 2);

        const QJsonArray unavailable =
            call(server, QStringLiteral("/api/GetUnavailableCameras"), session, "IncludeNotActiveCameras=1").array();
        QCOMPARE(unavailable.size(), 1);
        QCOMPARE(unavailable.first().toObject().value(QStringLiteral("CameraID")), QJsonValue(5));
        QCOMPARE(unavailable.first().toObject().value(QStringLiteral("Status")), QJsonValue(0));

        const QJsonArray reports = call(server, QStringLiteral("/api/GetUserAreaSettings"), session)
                                       .object().value(QStringLiteral("Analytics")).toObject()
                                       .value(QStringLiteral("Items")).toArray();
        QCOMPARE(reports.size(), 1);
        const QString path = reports.first().toObject().value(QStringLiteral("URL")).toString();
        QCOMPARE(path, QStringLiteral("/reports/1"));
        for (const testsupport::http_result& page : {server.get(path), server.post(path, "x=1")}) {
            QCOMPARE(page.status, 200);
            QCOMPARE(page.content_type, QStringLiteral("text/html; charset=utf-8"));
            QVERIFY(QString::fromUtf8(page.body).contains(QStringLiteral("<table>")));
        }
        QCOMPARE(server.get(QStringLiteral("/reports/2")).status, 404);
        // A fixture folder without reports answers none.
        testsupport::test_server plain;
        QVERIFY2(plain.start(), qPrintable(plain.error_text()));
        QCOMPARE(plain.post(QStringLiteral("/reports/1"), "x=1").status, 404);
    }
};

VELUNAR_TEST(testserver_test)
#include "test_testserver.moc"
