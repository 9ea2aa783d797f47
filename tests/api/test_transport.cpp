#include "api_fixture.h"

#include "api/exceptions.h"
#include "api/journal_text.h"
#include "core/logs/journal.h"
#include "settings/manager.h"
#include "support/test_support.h"

#include <QtCore/QJsonArray>
#include <QtTest/QtTest>

using apitest::api_records_since;
using apitest::find_containing;
using apitest::journal_lines_since;
using apitest::op_password;
using apitest::paths;

namespace {

// The values of the request's headers of this name (any letter case), in order.
QStringList header_values(const testsupport::logged_request& request, const QString& name)
{
    QStringList out;
    for (const auto& h : request.headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            out.append(h.second);
    }
    return out;
}

} // namespace

class api_transport_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(server.start(), qPrintable(server.error_text()));
    }

    void init()
    {
        QVERIFY(server.reset());
    }

    void login_sends_the_exact_body_and_logs_no_secret()
    {
        const qint64 since = testsupport::last_journal_id();
        auto client = apitest::client_for(server);
        QVERIFY(client);
        QString error;
        QVERIFY2(client->login(QStringLiteral("op"), op_password, error), qPrintable(error));
        const QString session = client->getSessionID();
        QCOMPARE(session.size(), 32);

        const auto logins = server.requests();
        QCOMPARE(paths(logins), (QStringList{"/api/settings", "/api/login", "/api/GetUserSettings"}));
        QCOMPARE(logins.at(1).body, QByteArray("Login=op&Password=p%26ss%20w%2Brd%25&bits=x64&UserAgentVersion=2"));
        QCOMPARE(logins.at(1).value(QStringLiteral("Password")), op_password);

        const QStringList lines = journal_lines_since(since);
        const QString all = lines.join(QLatin1Char('\n'));
        QVERIFY(all.contains(QStringLiteral("/api/login?Login=op&Password=hidden&bits=x64&UserAgentVersion=2 \u2014 ")));
        for (const QString& secret : {op_password, QStringLiteral("p%26ss%20w%2Brd%25"), session})
            QVERIFY2(!all.contains(secret), qPrintable(secret));
        // The login record ends with the reply body, its session id hidden.
        const QString login_record = find_containing(api_records_since(since), QStringLiteral("/api/login?"));
        QVERIFY2(login_record.contains(QStringLiteral("\"SessionID\":\"hidden\"")), qPrintable(login_record));
        // The session id goes with every later request, hidden in the record.
        QVERIFY(all.contains(QStringLiteral("/api/GetUserSettings?SessionID=hidden&bits=x64&UserAgentVersion=2 \u2014 ")));
    }

    void requests_carry_the_session_and_the_client_items()
    {
        auto client = apitest::client_for(server);
        QVERIFY(client);
        // Signed out: no session item.
        QJsonDocument reply;
        QString error;
        QVERIFY(client->requestPath(QStringLiteral("/api/settings"), {}, reply, error));
        QCOMPARE(apitest::items(server.requests().last()), (QStringList{"bits=x64", "UserAgentVersion=2"}));

        QVERIFY(client->login(QStringLiteral("op"), op_password, error));
        const QString session = client->getSessionID();
        QVERIFY(server.clear_requests());
        const qint64 since = testsupport::last_journal_id();
        QCOMPARE(apitest::camera_count(*client, true), 4);
        QCOMPARE(apitest::items(server.requests().last()),
                 (QStringList{"SkipDevices=1", "SessionID=" + session, "bits=x64", "UserAgentVersion=2"}));

        // The finished record: request line with the time taken, then the reply body.
        const QString record = find_containing(api_records_since(since), QStringLiteral("/api/getCameras?"));
        const QStringList record_lines = record.split(QLatin1Char('\n'));
        QVERIFY2(QRegularExpression(QStringLiteral("^/api/getCameras\\?SkipDevices=1&SessionID=hidden&bits=x64&"
                                                   "UserAgentVersion=2 \u2014 [0-9.e+]+ ms$"))
                     .match(record_lines.first())
                     .hasMatch(),
                 qPrintable(record));
        QVERIFY(record_lines.at(1).startsWith(QLatin1Char('[')));

        // The asynchronous form adds UserAgent between bits and UserAgentVersion.
        const qint64 before_async = testsupport::last_journal_id();
        QJsonObject answer;
        int answered = 0;
        QVERIFY(client->requestPathAsync(QStringLiteral("/api/getPTZ"), {{"CameraID", "2"}},
                                         [&](int id, const QJsonObject& object) {
                                             answered = id;
                                             answer = object;
                                         },
                                         2, error));
        QTRY_COMPARE_WITH_TIMEOUT(answered, 2, testsupport::event_deadline_ms);
        QVERIFY(answer.contains(QStringLiteral("ptz")));
        QCOMPARE(apitest::items(server.requests().last()),
                 (QStringList{"CameraID=2", "SessionID=" + session, "bits=x64", "UserAgent=Windows",
                              "UserAgentVersion=2"}));
        const QString params = find_containing(journal_lines_since(before_async), QStringLiteral("Params: "));
        QVERIFY2(params.contains(QStringLiteral("SessionID=hidden")) && !params.contains(session), qPrintable(params));
    }

    // Every way of sending marks the body as a form.
    void content_type_header()
    {
        auto client = apitest::client_for(server);
        QVERIFY(client);
        QVERIFY(server.clear_requests());
        QJsonDocument reply;
        QString error;
        QVERIFY(client->requestPath(QStringLiteral("/api/settings"), {}, reply, error));
        bool answered = false;
        QVERIFY(client->requestPathAsync(QStringLiteral("/api/settings"), {},
                                         [&](int, const QJsonObject&) { answered = true; }, 1, error));
        QTRY_VERIFY_WITH_TIMEOUT(answered, testsupport::event_deadline_ms);
        QVERIFY(!client->download_data(QStringLiteral("/api/settings"), {}).isEmpty());

        const auto requests = server.requests();
        QCOMPARE(requests.size(), 3);
        for (const auto& request : requests) {
            QCOMPARE(request.method, QStringLiteral("POST"));
            QCOMPARE(header_values(request, QStringLiteral("Content-Type")),
                     QStringList{QStringLiteral("application/x-www-form-urlencoded")});
        }
    }

    // Free text goes out as given: "%41" is not read as an escape.
    void free_text_is_sent_as_given_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("percent escape") << QStringLiteral("100%41");
        QTest::newRow("encoded plus") << QStringLiteral("a%2Bb");
        QTest::newRow("lone percent") << QStringLiteral("100% sure");
        QTest::newRow("form delimiters") << QStringLiteral("a+b c&d=e#f");
        QTest::newRow("escaped UTF-8") << QStringLiteral("%D0%B6 ж");
    }

    void free_text_is_sent_as_given()
    {
        QFETCH(QString, text);
        auto client = apitest::client_for(server);
        QVERIFY(client);
        QVERIFY(server.clear_requests());
        const QString key = QStringLiteral("Comment %41");
        QJsonDocument reply;
        QString error;
        QVERIFY(client->requestPath(QStringLiteral("/api/settings"), {{key, text}}, reply, error));
        bool answered = false;
        QVERIFY(client->requestPathAsync(QStringLiteral("/api/settings"), {{key, text}},
                                         [&](int, const QJsonObject&) { answered = true; }, 1, error));
        QTRY_VERIFY_WITH_TIMEOUT(answered, testsupport::event_deadline_ms);
        QVERIFY(!client->download_data(QStringLiteral("/api/settings"), {{key, text}}).isEmpty());
        QVERIFY(client->api_request(QStringLiteral("/api/settings"), {{key, text}}).isObject());

        const auto requests = server.requests();
        QCOMPARE(requests.size(), 4);
        for (const auto& request : requests)
            QCOMPARE(request.pairs.first(), qMakePair(key, text));
    }

    // A long reply is logged cut, with its size; the caller gets it whole.
    void long_reply_is_logged_cut()
    {
        auto client = apitest::signed_in(server, QStringLiteral("op"), op_password);
        QVERIFY(client);
        QJsonArray cameras;
        for (int i = 0; i < 7000; ++i)
            cameras.append(QJsonObject{{"CameraID", i}, {"Name", QStringLiteral("Camera %1 ").arg(i).repeated(8)}});
        cameras.append(QJsonObject{{"CameraID", 7000}, {"Token", "tail-s3cr3t"}});
        const QByteArray body = QJsonDocument(cameras).toJson(QJsonDocument::Compact);
        QVERIFY(body.size() > 10 * api::max_logged_body_bytes);
        const QString size = QStringLiteral(" \u2026 [%1 bytes in all]").arg(body.size());
        QVERIFY(server.add_rule(apitest::array_body_rule(QStringLiteral("/api/getCameras"), cameras)));
        QVERIFY(server.add_rule(apitest::array_body_rule(QStringLiteral("/api/getPTZ"), cameras)));
        const qint64 since = testsupport::journal_mark();

        QCOMPARE(apitest::camera_count(*client), cameras.size());
        QJsonObject answer{{"unset", true}};
        QString error;
        QVERIFY(client->requestPathAsync(QStringLiteral("/api/getPTZ"), {{"CameraID", "2"}},
                                         [&](int, const QJsonObject& object) { answer = object; }, 2, error));
        QTRY_VERIFY_WITH_TIMEOUT(!answer.contains(QStringLiteral("unset")), testsupport::event_deadline_ms);

        const QStringList records = api_records_since(since);
        const QString sync_record = find_containing(records, QStringLiteral("/api/getCameras?"));
        const QString async_record = find_containing(records, QStringLiteral("NAM downloaded data"));
        for (const QString& record : {sync_record, async_record}) {
            const QStringList lines = record.split(QLatin1Char('\n'));
            QCOMPARE(lines.size(), 2);
            QVERIFY2(lines.at(1).startsWith(QStringLiteral("[{\"CameraID\":0,")), qPrintable(lines.at(1).left(80)));
            QVERIFY2(lines.at(1).endsWith(size), qPrintable(lines.at(1).right(80)));
            QVERIFY(lines.at(1).size() <= api::max_logged_body_bytes + size.size());
        }
        QVERIFY(find_containing(journal_lines_since(since), QStringLiteral("tail-s3cr3t")).isEmpty());
    }

    void error_code_5_is_logged_without_a_login()
    {
        auto client = apitest::signed_in(server, QStringLiteral("op"), op_password);
        QVERIFY(client);
        QVERIFY(server.add_rule({{"path", "/api/getCameras"}, {"error_code", 5}, {"error", "Access denied"}}));
        QVERIFY(server.clear_requests());
        const qint64 since = testsupport::last_journal_id();

        QJsonDocument reply;
        QString error = QStringLiteral("stale");
        QVERIFY(client->requestPath(QStringLiteral("/api/getCameras"), {}, reply, error));
        QVERIFY(error.isEmpty());
        QCOMPARE(reply.object().value(QStringLiteral("ErrorCode")).toInt(), 5);

        const QString record = find_containing(api_records_since(since), QStringLiteral("API error: code 5"));
        QVERIFY2(record.endsWith(QStringLiteral("\nAPI error: code 5, message \"Access denied\"")), qPrintable(record));
        QVERIFY(record.startsWith(QStringLiteral("/api/getCameras?SessionID=hidden&bits=x64&UserAgentVersion=2")));
        QCOMPARE(paths(server.requests()), QStringList{"/api/getCameras"});
    }

    void expired_session_signs_in_again_once()
    {
        auto client = apitest::signed_in(server, QStringLiteral("op"), op_password);
        QVERIFY(client);
        const QString first = client->getSessionID();
        QVERIFY(server.expire_sessions());
        QVERIFY(server.clear_requests());
        const qint64 since = testsupport::last_journal_id();

        // The refused request is not repeated: its caller gets the error reply.
        QVERIFY(apitest::camera_count(*client) == 0);
        QCOMPARE(paths(server.requests()), (QStringList{"/api/getCameras", "/api/login", "/api/GetUserSettings"}));
        QVERIFY(client->getSessionID() != first);
        QVERIFY(find_containing(api_records_since(since), QStringLiteral("go to login\n/api/getCameras")).size() > 0);
        QCOMPARE(apitest::camera_count(*client), 4);
    }

    // Without an "Error" text there is no API error record, but the session is renewed.
    void code_2_without_error_text()
    {
        auto client = apitest::signed_in(server, QStringLiteral("op"), op_password);
        QVERIFY(client);
        QVERIFY(server.add_rule(apitest::body_rule(QStringLiteral("/api/getCameras"), {{"ErrorCode", 2}})));
        QVERIFY(server.clear_requests());
        const qint64 since = testsupport::last_journal_id();
        QCOMPARE(apitest::camera_count(*client), 0);
        QCOMPARE(paths(server.requests()), (QStringList{"/api/getCameras", "/api/login", "/api/GetUserSettings"}));
        QVERIFY(find_containing(api_records_since(since), QStringLiteral("API error")).isEmpty());
    }

    void code_2_everywhere_does_not_loop_data()
    {
        QTest::addColumn<QString>("rule_path");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("every request, the login included")
            << QStringLiteral("*") << QStringList{"/api/getCameras", "/api/login"};
        // The login's own settings request expires: no login from within the login.
        QTest::newRow("the login's settings request")
            << QStringLiteral("/api/GetUserSettings")
            << QStringList{"/api/getCameras", "/api/login", "/api/GetUserSettings"};
    }

    void code_2_everywhere_does_not_loop()
    {
        QFETCH(QString, rule_path);
        QFETCH(QStringList, expected);
        auto client = apitest::signed_in(server, QStringLiteral("op"), op_password);
        QVERIFY(client);
        QVERIFY(server.expire_sessions());
        QVERIFY(server.add_rule({{"path", rule_path}, {"error_code", 2}, {"count", 0}}));
        QVERIFY(server.clear_requests());

        QVERIFY(apitest::camera_count(*client) == 0);
        QCOMPARE(paths(server.requests()), expected);

        // A login answered with code 2 is simply refused.
        QVERIFY(server.clear_requests());
        QString error;
        const bool signed_in = client->login(QStringLiteral("op"), op_password, error);
        QCOMPARE(signed_in, rule_path != QLatin1String("*"));
        QCOMPARE(server.requests().size(), rule_path == QLatin1String("*") ? 1 : 2);
    }

    void failures_data()
    {
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<bool>("network");
        QTest::addColumn<QString>("error_part");

        QTest::newRow("HTTP error with an error body")
            << QJsonObject{{"status", 500}, {"error_code", 9}, {"error", "Server broke"}} << true
            << QStringLiteral("Server broke");
        QTest::newRow("HTTP error page") << QJsonObject{{"status", 503}} << true << QStringLiteral("server replied");
        QTest::newRow("malformed JSON") << QJsonObject{{"malformed", true}} << false << QString();
        QTest::newRow("empty body") << QJsonObject{{"body", ""}} << false << QString();
        // Not followed: the redirect's own body is judged.
        QTest::newRow("redirect") << QJsonObject{{"status", 302}, {"body", "moved"}} << false << QString();
        QTest::newRow("transfer time-out") << QJsonObject{{"delay_ms", 3000}} << true << api::timeout_error_text(500);
    }

    void failures()
    {
        QFETCH(QJsonObject, rule);
        QFETCH(bool, network);
        QFETCH(QString, error_part);
        auto client = apitest::client_for(server);
        QVERIFY(client);
        rule.insert(QStringLiteral("path"), QStringLiteral("/api/getCameras"));
        QVERIFY2(server.add_rule(rule), qPrintable(server.error_text()));
        const qint64 since = testsupport::last_journal_id();

        QJsonDocument reply;
        QString error;
        QVERIFY(!client->requestPath(QStringLiteral("/api/getCameras"), {}, reply, error, QString(), 500));
        QVERIFY(!error.isEmpty());
        QVERIFY2(error.contains(error_part), qPrintable(error));

        const QStringList records = api_records_since(since);
        const QString request_record = find_containing(records, QStringLiteral("/api/getCameras?"));
        const QString outcome = (network ? QStringLiteral("Network error: \"") : QStringLiteral("API error: \"")) + error;
        QVERIFY2(request_record.contains(QStringLiteral(" ms\n") + outcome), qPrintable(request_record));
        QCOMPARE(find_containing(records, QStringLiteral("Network error executing \"/api/getCameras\"")).isEmpty(),
                 !network);
    }

    void refused_connection_and_api_request()
    {
        testsupport::test_server gone;
        QVERIFY(gone.start());
        auto client = apitest::client_for(gone);
        QVERIFY(client);
        QVERIFY(gone.stop());

        QJsonDocument reply;
        QString error;
        QVERIFY(!client->requestPath(QStringLiteral("/api/getCameras"), {}, reply, error));
        QVERIFY(!error.isEmpty());

        const qint64 since = testsupport::last_journal_id();
        QVERIFY_EXCEPTION_THROWN(client->api_request(QStringLiteral("/api/getCameras"), {}),
                                 api::execution_exception);
        QVERIFY(!find_containing(journal_lines_since(since), QStringLiteral("api_request Request failed")).isEmpty());
        // The download comes back empty.
        QVERIFY(client->download_data(QStringLiteral("/api/settings"), {}).isEmpty());
    }

    void download_returns_the_raw_body()
    {
        auto client = apitest::signed_in(server, QStringLiteral("op"), op_password);
        QVERIFY(client);
        QVERIFY(server.add_rule({{"path", "/api/GetCameraArchiveImage"}, {"body", "{\"not\": \"checked\"}"}}));
        const qint64 since = testsupport::last_journal_id();
        QCOMPARE(client->download_data(QStringLiteral("/api/GetCameraArchiveImage"), {{"CameraID", "1"}}),
                 QByteArray("{\"not\": \"checked\"}"));
        // No session id of its own; the UserAgent item is sent.
        QCOMPARE(apitest::items(server.requests().last()),
                 (QStringList{"CameraID=1", "bits=x64", "UserAgent=Windows", "UserAgentVersion=2"}));
        const QString record = find_containing(api_records_since(since), QStringLiteral("Downloading data for"));
        QVERIFY2(record.endsWith(QStringLiteral(" ms\nDownloaded 18 bytes of data")), qPrintable(record));
    }

    void journal_switched_off()
    {
        auto client = apitest::client_for(server);
        QVERIFY(client);
        logs::journal::instance()->set_enabled(false);
        const qint64 since = testsupport::last_journal_id();
        QString error;
        const bool ok = client->login(QStringLiteral("op"), op_password, error);
        const int cameras = apitest::camera_count(*client);
        logs::journal::instance()->set_enabled(true);
        QVERIFY(ok);
        QCOMPARE(cameras, 4);
        QVERIFY(api_records_since(since).isEmpty());
    }

    void untrusted_certificate()
    {
        testsupport::temp_dir dir;
        testsupport::tls_files files;
        QString error;
        QVERIFY2(testsupport::make_self_signed_certificate(dir.path(), files, &error), qPrintable(error));
        testsupport::test_server tls;
        QVERIFY2(tls.start_tls(files), qPrintable(tls.error_text()));

        api::client strict;
        strict.set_ignore_ssl_errors(false);
        QVERIFY(!strict.setServerAddress(tls.host_port()));
        QCOMPARE(strict.getServerAddress(true), QStringLiteral("https://") + tls.host_port());
        const qint64 since = testsupport::last_journal_id();
        QVERIFY(!strict.login(QStringLiteral("op"), op_password, error));
        // The user reads why in Russian; the journal keeps the library's own words.
        QCOMPARE(error, QStringLiteral("Сертификат сервера не принят: сертификат сервера не заверен доверенным центром"));
        QVERIFY2(find_containing(api_records_since(since), QStringLiteral("certificate")).size() > 0,
                 qPrintable(api_records_since(since).join('\n')));
        QVERIFY(strict.getSessionID().isEmpty());

        // A client left at its defaults refuses it too, on every way of sending.
        QVERIFY(!settings::manager::instance()->app_settings().settings.ignore_ssl_errors);
        api::client plain;
        QVERIFY(!plain.setServerAddress(tls.host_port()));
        QVERIFY(!plain.login(QStringLiteral("op"), op_password, error));
        QVERIFY2(error.startsWith(QStringLiteral("Сертификат сервера не принят")), qPrintable(error));
        QVERIFY(plain.download_data(QStringLiteral("/api/settings"), {}).isEmpty());
        QJsonObject answer{{"unset", true}};
        QVERIFY(plain.requestPathAsync(QStringLiteral("/api/settings"), {},
                                       [&](int, const QJsonObject& object) { answer = object; }, 1, error));
        QTRY_VERIFY_WITH_TIMEOUT(!answer.contains(QStringLiteral("unset")), testsupport::event_deadline_ms);
        QVERIFY(answer.isEmpty());
        QVERIFY(tls.requests().isEmpty());

        api::client lenient;
        lenient.set_ignore_ssl_errors(true);
        QVERIFY(lenient.setServerAddress(tls.host_port()));
        QVERIFY2(lenient.login(QStringLiteral("op"), op_password, error), qPrintable(error));
        QCOMPARE(apitest::camera_count(lenient), 4);
    }

    void https_never_falls_back()
    {
        api::client client;
        QVERIFY(!client.setServerAddress(QStringLiteral("https://") + server.host_port()));
        QCOMPARE(client.getServerAddress(true), QStringLiteral("https://") + server.host_port());
        QString error;
        QVERIFY(!client.login(QStringLiteral("op"), op_password, error));
        QCOMPARE(client.getServerAddress(true), QStringLiteral("https://") + server.host_port());
        QVERIFY(server.requests().isEmpty());
    }

private:
    testsupport::test_server server;
};

VELUNAR_TEST(api_transport_test)
#include "test_transport.moc"
