#include "api_fixture.h"

#include "api/auth_events.h"
#include "api/user_info.h"
#include "support/test_support.h"

#include <QtCore/QJsonArray>
#include <QtTest/QtTest>

using apitest::api_records_since;
using apitest::body_rule;
using apitest::find_containing;
using apitest::journal_lines_since;
using apitest::op_password;
using apitest::paths;

class api_session_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<api::password_change_context>("api::password_change_context");
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        QVERIFY2(other.start(), qPrintable(other.error_text()));
    }

    void init()
    {
        QVERIFY(server.reset());
        QVERIFY(other.reset());
    }

    // A plain server named without a scheme refuses the TLS probe: the address fails
    // with its reason and nothing goes to it over http. Named with "http://", it is
    // used over http with no probe.
    void plain_server_is_http_only_when_named_so()
    {
        const qint64 since = testsupport::last_journal_id();
        api::client bare;
        QVERIFY(!bare.setServerAddress(server.host_port()));
        QCOMPARE(int(api::client::last_failure().what), int(api::request_failure::kind::tls_refused));
        QVERIFY(api::client::last_failure().no_tls());
        QVERIFY(server.requests().isEmpty());
        QVERIFY(!find_containing(journal_lines_since(since), QStringLiteral("not falling back to http")).isEmpty());
        QVERIFY(find_containing(journal_lines_since(since), QStringLiteral("Probed scheme")).isEmpty());

        api::client named;
        QVERIFY(named.setServerAddress(server.address()));
        QCOMPARE(named.getServerAddress(true), QStringLiteral("http://") + server.host_port());
        QCOMPARE(named.getServerAddress(false), server.host_port());
    }

    void api_host_data()
    {
        QTest::addColumn<QString>("api_host");   // %B: the other server's port
        QTest::addColumn<QString>("expected");   // the address with scheme; %A: own address
        QTest::addColumn<QString>("warning");

        QTest::newRow("host and port") << "127.0.0.1:%B" << "http://127.0.0.1:%B" << QString();
        QTest::newRow("https and host") << "https://127.0.0.1:%B" << "https://127.0.0.1:%B" << QString();
        QTest::newRow("scheme not allowed") << "ftp://127.0.0.1:%B" << "http://%A"
                                            << "APIHost scheme \"ftp\" is not allowed, ignored";
        QTest::newRow("user name") << "http://user:secret@127.0.0.1:%B" << "http://%A"
                                   << "APIHost \"http://127.0.0.1:%B\" is not acceptable, ignored";
        QTest::newRow("spaces only") << "   " << "http://%A" << QString();
    }

    void api_host()
    {
        QFETCH(QString, api_host);
        QFETCH(QString, expected);
        QFETCH(QString, warning);
        const QString port = QString::number(other.port());
        api_host.replace(QLatin1String("%B"), port);
        expected.replace(QLatin1String("%B"), port).replace(QLatin1String("%A"), server.host_port());
        warning.replace(QLatin1String("%B"), port);
        QVERIFY(server.add_rule(body_rule(QStringLiteral("/api/settings"), {{"APIHost", api_host}})));

        const qint64 since = testsupport::last_journal_id();
        api::client client;
        QVERIFY(client.setServerAddress(server.address()));
        QCOMPARE(client.getServerAddress(true), expected);
        const QStringList lines = journal_lines_since(since);
        const QString logged_warning = find_containing(lines, QStringLiteral(", ignored"));
        QCOMPARE(logged_warning.isEmpty(), warning.isEmpty());
        QVERIFY2(logged_warning.contains(warning), qPrintable(logged_warning));
        QVERIFY(!logged_warning.contains(QStringLiteral("secret")));

        if (expected == QLatin1String("http://127.0.0.1:") + port) {
            // The following requests go to the other port.
            QString error;
            QVERIFY(client.login(QStringLiteral("op"), op_password, error));
            QCOMPARE(paths(other.requests()), (QStringList{"/api/login", "/api/GetUserSettings"}));
            QCOMPARE(paths(server.requests()), QStringList{"/api/settings"});
        }
    }

    void https_address_keeps_https_against_api_host()
    {
        testsupport::temp_dir dir;
        testsupport::tls_files files;
        QVERIFY(testsupport::make_self_signed_certificate(dir.path(), files));
        testsupport::test_server tls;
        QVERIFY(tls.start_tls(files));
        QJsonObject rule = body_rule(QStringLiteral("/api/settings"), {{"APIHost", QString("http://" + other.host_port())}});
        QVERIFY(tls.add_rule(rule));

        api::client client;
        client.set_ignore_ssl_errors(true);
        const qint64 since = testsupport::last_journal_id();
        QVERIFY(client.setServerAddress(QStringLiteral("https://") + tls.host_port()));
        QCOMPARE(client.getServerAddress(true), QStringLiteral("https://") + tls.host_port());
        QVERIFY(!find_containing(journal_lines_since(since), QStringLiteral("would leave https, ignored")).isEmpty());
        QVERIFY(find_containing(journal_lines_since(since), QStringLiteral("Probed scheme")).isEmpty());
    }

    // A probed https is kept as a typed one: an "APIHost" naming http is ignored, and
    // the password never goes to its plain port.
    void probed_https_keeps_https_against_api_host()
    {
        testsupport::temp_dir dir;
        testsupport::tls_files files;
        QVERIFY(testsupport::make_self_signed_certificate(dir.path(), files));
        testsupport::test_server tls;
        QVERIFY(tls.start_tls(files));
        QVERIFY(tls.add_rule(body_rule(QStringLiteral("/api/settings"), {{"APIHost", QString("http://" + other.host_port())}})));

        api::client client;
        client.set_ignore_ssl_errors(true);
        const qint64 since = testsupport::last_journal_id();
        QVERIFY(client.setServerAddress(tls.host_port()));
        QString error;
        client.login(QStringLiteral("op"), op_password, error);
        qInfo("scheme after the probe and \"APIHost\": %s, logins on the plain port: %lld",
              qPrintable(client.getServerAddress(true)), static_cast<long long>(paths(other.requests()).count("/api/login")));
        QCOMPARE(client.getServerAddress(true), QStringLiteral("https://") + tls.host_port());
        QVERIFY(!find_containing(journal_lines_since(since), QStringLiteral("would leave https, ignored")).isEmpty());
        QVERIFY(!paths(other.requests()).contains(QStringLiteral("/api/login")));
        QVERIFY(paths(tls.requests()).contains(QStringLiteral("/api/login")));
    }

    void login_flag_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<bool>("change_required");
        QTest::addColumn<QString>("refusal");

        const QJsonObject base{{"SessionID", "0123456789abcdef0123456789abcdef"}, {"UserID", 3}};
        auto with = [&base](const QString& key, const QJsonValue& value) {
            QJsonObject o = base;
            o.insert(key, value);
            return o;
        };
        const QString flag = QStringLiteral("ChangePasswordAtNextLogin");
        QTest::newRow("absent") << base << false << QString();
        QTest::newRow("text false") << with(flag, "false") << false << QString();
        QTest::newRow("number 0") << with(flag, 0) << false << QString();
        QTest::newRow("text 0") << with(flag, " 0 ") << false << QString();
        QTest::newRow("null") << with(flag, QJsonValue()) << false << QString();
        QTest::newRow("text no") << with(flag, "no") << true << QString();
        QTest::newRow("number 2") << with(flag, 2) << true << QString();
        QTest::newRow("true") << with(flag, true) << true << QString();
        QTest::newRow("refusal alone") << with(QStringLiteral("ChangePasswordNotAllowedMessage"), "  Нельзя  ") << true
                                       << QStringLiteral("Нельзя");
    }

    void login_flag()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(bool, change_required);
        QFETCH(QString, refusal);
        QVERIFY(server.add_rule(body_rule(QStringLiteral("/api/login"), reply)));
        auto client = apitest::client_for(server);
        QVERIFY(client);
        QSignalSpy events(api::auth_events::instance(), &api::auth_events::password_change_required);
        QString error;
        QVERIFY(client->login(QStringLiteral("op"), op_password, error));
        QCOMPARE(client->changePasswordAtNextLogin(), change_required);
        QCOMPARE(client->getChangePasswordNotAllowedMessage(), refusal);
        QCOMPARE(client->getUserID(), 3);
        QCOMPARE(server.requests().last().path,
                 change_required ? QStringLiteral("/api/login") : QStringLiteral("/api/GetUserSettings"));
        QCOMPARE(events.size(), change_required ? 1 : 0);
    }

    void change_required_skips_user_settings_and_emits_reason_0()
    {
        auto client = apitest::client_for(server);
        QVERIFY(client);
        QSignalSpy events(api::auth_events::instance(), &api::auth_events::password_change_required);
        const qint64 since = testsupport::last_journal_id();
        QString error;
        QVERIFY(client->login(QStringLiteral("newbie"), QStringLiteral("first-pass"), error));
        QCOMPARE(paths(server.requests()), (QStringList{"/api/settings", "/api/login"}));
        QVERIFY(!find_containing(journal_lines_since(since), QStringLiteral("login Password change required")).isEmpty());

        QCOMPARE(events.size(), 1);
        auto context = events.takeFirst().first().value<api::password_change_context>();
        QCOMPARE(context.reason, 0);
        QCOMPARE(context.server_address, server.host_port());
        QCOMPARE(context.login, QStringLiteral("newbie"));
        QCOMPARE(context.session_id, client->getSessionID());
        QVERIFY(context.message.isEmpty());
        QVERIFY(context.is_valid());

        // A request refused for it sends the notice again, with reason 1.
        QVERIFY(apitest::camera_count(*client) == 0);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.takeFirst().first().value<api::password_change_context>().reason, 1);

        const QString new_password = QStringLiteral("n3w pass+&");
        QVERIFY2(client->set_new_password(new_password, error), qPrintable(error));
        QVERIFY(error.isEmpty());
        QVERIFY(!client->changePasswordAtNextLogin());
        QCOMPARE(client->getPassword(), new_password);
        QCOMPARE(server.requests().last().value(QStringLiteral("Password")), new_password);
        QCOMPARE(apitest::camera_count(*client), 4);
        const QString all = journal_lines_since(since).join('\n');
        QVERIFY(all.contains(QStringLiteral("set_new_password Password changed")));
        QVERIFY(!all.contains(new_password) && !all.contains(QStringLiteral("n3w%20pass")));
        QVERIFY(events.isEmpty());
    }

    void refused_change()
    {
        auto client = apitest::client_for(server);
        QVERIFY(client);
        const qint64 since = testsupport::last_journal_id();
        QString error;
        QVERIFY(client->login(QStringLiteral("fixed"), QStringLiteral("fixed-pass"), error));
        const QString refusal = QStringLiteral("Смена пароля запрещена администратором");
        QVERIFY(client->changePasswordAtNextLogin());
        QCOMPARE(client->getChangePasswordNotAllowedMessage(), refusal);
        QVERIFY(!find_containing(journal_lines_since(since),
                                 QStringLiteral("Password change required, but not allowed: \"%1\"").arg(refusal))
                     .isEmpty());
        QVERIFY(!client->set_new_password(QStringLiteral("other"), error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(client->getPassword(), QStringLiteral("fixed-pass"));
    }

    void set_new_password_replies_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty object") << QJsonObject() << false << QStringLiteral("Пустой ответ сервера");
        QTest::newRow("false without text") << QJsonObject{{"Result", false}} << false
                                            << QStringLiteral("Не удалось сменить пароль");
        QTest::newRow("false with text") << QJsonObject{{"Result", 0}, {"Error", "Too short"}} << false
                                         << QStringLiteral("Too short");
        QTest::newRow("text yes") << QJsonObject{{"Result", "yes"}} << true << QString();
    }

    void set_new_password_replies()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(bool, ok);
        QFETCH(QString, error);
        auto client = apitest::signed_in(server, QStringLiteral("newbie"), QStringLiteral("first-pass"));
        QVERIFY(client);
        QVERIFY(server.add_rule(body_rule(QStringLiteral("/api/setnewpassword"), reply)));
        QString text;
        QCOMPARE(client->set_new_password(QStringLiteral("second"), text), ok);
        QCOMPARE(text, error);
        QCOMPARE(client->getPassword(), ok ? QStringLiteral("second") : QStringLiteral("first-pass"));
        QCOMPARE(client->changePasswordAtNextLogin(), !ok);
    }

    void login_failures()
    {
        auto client = apitest::client_for(server);
        QVERIFY(client);
        QString error;
        QVERIFY(!client->login(QStringLiteral("op"), QStringLiteral("wrong"), error));
        QVERIFY(!error.isEmpty());
        QVERIFY(client->getSessionID().isEmpty());

        QVERIFY(server.add_rule(body_rule(QStringLiteral("/api/login"), {{"UserID", 1}})));
        QVERIFY(!client->login(QStringLiteral("op"), op_password, error));
        QVERIFY(error.isEmpty());
    }

    // A reply whose "SessionID" is empty or not a text holds no session: the
    // sign-in fails with an error, and nothing is asked without a session.
    void login_without_a_usable_session_id_data()
    {
        QTest::addColumn<QJsonValue>("session_id");
        QTest::newRow("empty") << QJsonValue(QString());
        QTest::newRow("spaces") << QJsonValue(QStringLiteral("  "));
        QTest::newRow("number") << QJsonValue(12345);
        QTest::newRow("null") << QJsonValue(QJsonValue::Null);
        QTest::newRow("object") << QJsonValue(QJsonObject{{"id", "abc"}});
        QTest::newRow("list") << QJsonValue(QJsonArray{"abc"});
    }
    void login_without_a_usable_session_id()
    {
        QFETCH(QJsonValue, session_id);
        auto client = apitest::client_for(server);
        QVERIFY(client);
        QVERIFY(server.add_rule(body_rule(QStringLiteral("/api/login"), {{"SessionID", session_id}, {"UserID", 1}})));
        QString error;
        QVERIFY(!client->login(QStringLiteral("op"), op_password, error));
        QVERIFY(!error.isEmpty());
        QVERIFY(client->getSessionID().isEmpty());
        QCOMPARE(paths(server.requests()), (QStringList{"/api/settings", "/api/login"}));
    }

    void server_time()
    {
        auto client = apitest::signed_in(server, QStringLiteral("op"), op_password);
        QVERIFY(client);
        const QDateTime now = client->getCurrentTime();
        QVERIFY(now.isValid());
        QCOMPARE(now.offsetFromUtc(), 10800);
        QCOMPARE(client->getTimeOffset(), 10800);
        QVERIFY(qAbs(now.secsTo(QDateTime::currentDateTimeUtc())) < 60);

        // Without "TimeOffset" the clock is the server's, at UTC.
        QVERIFY(server.add_rule(body_rule(QStringLiteral("/api/getCurrentTime"), {{"ServerTime", "2024-05-01 12:00:00"}})));
        QCOMPARE(client->getCurrentTime(), QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC));
        QCOMPARE(client->getTimeOffset(), 0);
    }

    void server_time_failures_data()
    {
        QTest::addColumn<QJsonObject>("rule");
        QTest::newRow("error reply") << QJsonObject{{"path", "/api/getCurrentTime"}, {"error_code", 5}};
        QTest::newRow("HTTP error") << QJsonObject{{"path", "/api/getCurrentTime"}, {"status", 500}};
        QTest::newRow("not a time")
            << body_rule(QStringLiteral("/api/getCurrentTime"), {{"ServerTime", "soon"}, {"TimeOffset", 60}});
        QTest::newRow("offset out of range")
            << body_rule(QStringLiteral("/api/getCurrentTime"),
                         {{"ServerTime", "2024-05-01 12:00:00"}, {"TimeOffset", 90000}});
    }

    void server_time_failures()
    {
        QFETCH(QJsonObject, rule);
        auto client = apitest::signed_in(server, QStringLiteral("op"), op_password);
        QVERIFY(client);
        QVERIFY(client->getCurrentTime().isValid());
        QVERIFY(server.add_rule(rule));
        const qint64 since = testsupport::last_journal_id();
        QVERIFY(!client->getCurrentTime().isValid());
        QCOMPARE(client->getTimeOffset(), 10800);
        QVERIFY(!find_containing(journal_lines_since(since), QStringLiteral("getCurrentTime Server time is not available"))
                     .isEmpty());
    }

    void stored_user_settings()
    {
        api::client op_client(QStringLiteral("{b7d3c1e0-1111-2222-3333-444455556666}"));
        QVERIFY(op_client.setServerAddress(server.address()));
        QString error;
        QVERIFY(op_client.login(QStringLiteral("op"), op_password, error));
        const api::user_info info = op_client.getUserInfo();
        QVERIFY(info.bookmarks_enabled);
        QVERIFY(!info.guard_user);
        QVERIFY(!info.account_admin);
        QVERIFY(!info.offline);
        QCOMPARE(info.max_archive_speed, 16);
        QCOMPARE(info.server_settings_url, QStringLiteral("/account/settings.html"));
        QCOMPARE(info.schemas.size(), 1);
        QCOMPARE(info.schemas.first().name, QStringLiteral("Первый этаж"));
        QCOMPARE(info.schemas.first().url, QStringLiteral("/plans/1"));
        QCOMPARE(info.schemas.first().server, QStringLiteral("{b7d3c1e0-1111-2222-3333-444455556666}"));
        QVERIFY(!op_client.hasSipServer());
        QVERIFY(!op_client.hasGetCamerasDevices());

        auto admin = apitest::signed_in(server, QStringLiteral("admin"), QStringLiteral("admin-pass"));
        QVERIFY(admin);
        const qint64 since = testsupport::last_journal_id();
        QVERIFY(admin->hasSipServer());
        // The settings object is not written anywhere.
        QVERIFY(!journal_lines_since(since).join('\n').contains(QStringLiteral("SipServerHost")));
        QVERIFY(admin->IsAccountUserAdmin());
        QVERIFY(admin->hasGetCamerasDevices());
        QVERIFY(admin->getUserInfo().guard_user);

        // A failed reload, or an error reply, keeps what is stored.
        QVERIFY(server.add_rule({{"path", "/api/GetUserSettings"}, {"error_code", 5}}));
        admin->reloadUserSettings();
        QVERIFY(admin->IsAccountUserAdmin());
        QVERIFY(server.add_rule({{"path", "/api/GetUserSettings"}, {"status", 500}}));
        admin->reloadUserSettings();
        QVERIFY(admin->IsAccountUserAdmin());
    }

    void odd_user_settings()
    {
        auto client = apitest::signed_in(server, QStringLiteral("op"), op_password);
        QVERIFY(client);
        QVERIFY(server.add_rule(body_rule(
            QStringLiteral("/api/GetUserSettings"),
            {{"IsAccountUserAdmin", true},
             {"GetCamerasDevices", 1},
             {"Schemas", QJsonArray{5, QJsonObject{{"ID", 2}, {"Name", "B"}, {"ParentID", 1}, {"URL", "/p/2"}}}},
             {"SipServerHost", "sip.example"},
             {"SipServerTCPPort", "5060"},
             {"IsOffline", 2},
             {"UploadCameraStreamers", QJsonArray{1, 2}}})));
        client->reloadUserSettings();
        QVERIFY(!client->IsAccountUserAdmin());
        QVERIFY(client->hasGetCamerasDevices());
        QVERIFY(client->hasSipServer());
        QCOMPARE(client->DefaultPortalURL(), QStringLiteral("/account/admin/cameras.html"));
        QCOMPARE(client->getUploadCameraStreamers(), (QJsonArray{1, 2}));

        const qint64 since = testsupport::last_journal_id();
        const api::user_info info = client->getUserInfo();
        QVERIFY(info.offline);
        QCOMPARE(info.schemas.size(), 1);
        QCOMPARE(info.schemas.first().id, 2);
        QCOMPARE(info.schemas.first().parent_id, 1);
        QCOMPARE(api_records_since(since), QStringList{"GetUserSettings Schema element is not an object, skipping"});

        QVERIFY(server.add_rule(body_rule(QStringLiteral("/api/GetUserSettings"),
                                          {{"SipServerHost", "sip.example"}, {"SipServerTCPPort", 0}})));
        client->reloadUserSettings();
        QVERIFY(!client->hasSipServer());
    }

    void relogin_fetches_user_settings_again()
    {
        auto client = apitest::signed_in(server, QStringLiteral("op"), op_password);
        QVERIFY(client);
        QVERIFY(server.add_rule(body_rule(QStringLiteral("/api/GetUserSettings"), {{"IsAccountUserAdmin", 1}})));
        QVERIFY(server.expire_sessions());
        apitest::camera_count(*client);
        QVERIFY(client->IsAccountUserAdmin());
    }

    void feedback_data()
    {
        QTest::addColumn<QString>("app_server"); // %A own address, %B the other server
        QTest::addColumn<bool>("to_other");
        QTest::addColumn<bool>("with_session");
        QTest::newRow("own server") << QString() << false << true;
        QTest::newRow("app server elsewhere") << "%B" << true << false;
        QTest::newRow("app server elsewhere, with scheme") << "http://%B/" << true << false;
        QTest::newRow("app server is this server") << "%A" << false << true;
        QTest::newRow("this host over another scheme") << "https://%A" << false << false;
    }

    void feedback()
    {
        QFETCH(QString, app_server);
        QFETCH(bool, to_other);
        QFETCH(bool, with_session);
        auto client = apitest::signed_in(server, QStringLiteral("op"), op_password);
        QVERIFY(client);
        client->set_app_server(
            app_server.replace(QLatin1String("%A"), server.host_port()).replace(QLatin1String("%B"), other.host_port()));
        QVERIFY(server.clear_requests());
        const qint64 since = testsupport::last_journal_id();

        const QString report = QStringLiteral("Report: it broke & then+some");
        const bool sent = client->uploadWinClientFeedback(report);
        const QString all = journal_lines_since(since).join('\n');
        QVERIFY(all.contains(QStringLiteral("message=hidden")));
        QVERIFY(!all.contains(QStringLiteral("it broke")));
        QCOMPARE(all.contains(QStringLiteral("SessionID=hidden")), with_session);
        // A plain server reached over https does not answer.
        const bool same_host_other_scheme = app_server.startsWith(QLatin1String("https://"));
        QCOMPARE(sent, !same_host_other_scheme);
        if (same_host_other_scheme)
            return;
        const auto requests = (to_other ? other : server).requests();
        QCOMPARE(paths(requests), QStringList{"/api/uploadWinClientFeedback"});
        QCOMPARE(requests.first().value(QStringLiteral("message")), report);
        QCOMPARE(requests.first().has(QStringLiteral("SessionID")), with_session);
        QVERIFY((to_other ? server : other).requests().isEmpty());
    }

    void feedback_needs_result_true()
    {
        auto client = apitest::signed_in(server, QStringLiteral("op"), op_password);
        QVERIFY(client);
        QVERIFY(server.add_rule(body_rule(QStringLiteral("/api/uploadWinClientFeedback"), {{"Result", 1}})));
        QVERIFY(!client->uploadWinClientFeedback(QStringLiteral("x")));
        QVERIFY(!client->uploadWinClientFeedback(QString()));
    }

private:
    testsupport::test_server server;
    testsupport::test_server other;
};

VELUNAR_TEST(api_session_test)
#include "test_session.moc"
