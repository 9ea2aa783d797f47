// Ticker, controlled devices, audio sessions, talk-back and the SIP data, against
// test servers; the SIP data goes to the SIP client facade.
#include "api/client.h"
#include "core/logs/journal.h"
#include "core/utils/manual_clock.h"
#include "core/utils/network.h"
#include "intercom/sip_client.h"
#include "settings/account.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkProxy>
#include <QtTest/QtTest>

#include <limits>

namespace {

// The method's own items: those before the transport's "SessionID".
QStringList own_items(const testsupport::logged_request& request)
{
    QStringList out;
    for (const auto& p : request.pairs) {
        if (p.first == QLatin1String("SessionID"))
            break;
        out.append(p.first + QLatin1Char('=') + p.second);
    }
    return out;
}

QStringList journal_texts_since(qint64 mark)
{
    QStringList out;
    const auto records = logs::journal::instance()->records(mark + 1, std::numeric_limits<qint64>::max(),
                                                           logs::message_level::trace);
    for (const logs::record& r : records)
        out.append(r.function + QLatin1Char(' ') + r.lines.join(QLatin1Char('\n')));
    return out;
}

// The Qt messages written while it lives.
QStringList* captured = nullptr;

struct qt_messages {
    QStringList texts;
    QtMessageHandler previous;
    qt_messages()
    {
        captured = &texts;
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (captured)
                captured->append(text);
        });
    }
    ~qt_messages()
    {
        qInstallMessageHandler(previous);
        captured = nullptr;
    }
};

bool holds(const QStringList& texts, const QString& needle)
{
    for (const QString& t : texts) {
        if (t.contains(needle))
            return true;
    }
    return false;
}

} // namespace

class intercom_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        const auto user = [](const QString& login, const QJsonValue& port) {
            return QJsonObject{{"Login", login},
                               {"Password", "pw"},
                               {"UserID", 1},
                               {"Settings", QJsonObject{{"SipServerHost", "127.0.0.1"}, {"SipServerTCPPort", port}}}};
        };
        QVERIFY(dir.write("users.json",
                          QJsonDocument(QJsonArray{user("sipper", 5060), user("texty", "5061")}).toJson()));
        QVERIFY(dir.write("cameras.json", R"([{"CameraID": 7}, {"CameraID": 9}, {"CameraID": 12}])"));
        QVERIFY2(server.start(dir.path()), qPrintable(server.error_text()));
        QVERIFY2(other.start(dir.path()), qPrintable(other.error_text()));
        client = sign_in(server, "sipper");
        QVERIFY(client);
    }

    void init()
    {
        QVERIFY(server.clear_requests());
        QVERIFY(other.clear_requests());
    }

    void ticker()
    {
        bool failed = true;
        QCOMPARE(client->GetIntercomTickerText(7, &failed), QString());
        QVERIFY(!failed);
        QVERIFY(client->SetIntercomTickerText(7, 0, ""));
        QCOMPARE(own_items(last(server, "/api/SetIntercomTickerText")),
                 (QStringList{"CameraID=7", "Enabled=0", "Text=", "Timeout=100"}));
        QVERIFY(client->SetIntercomTickerText(7, 1, "Добро пожаловать & 100%"));
        QCOMPARE(client->GetIntercomTickerText(7), QStringLiteral("Добро пожаловать & 100%"));
        QCOMPARE(own_items(last(server, "/api/GetIntercomTickerText")), QStringList{"CameraID=7"});

        // Off, or without "Enabled": empty; a failed read is told apart.
        QVERIFY(body_rule("/api/GetIntercomTickerText", R"({"Enabled": 0, "Text": "x"})"));
        QCOMPARE(client->GetIntercomTickerText(7, &failed), QString());
        QVERIFY(!failed);
        QVERIFY(body_rule("/api/GetIntercomTickerText", R"({"Text": "x"})"));
        QCOMPARE(client->GetIntercomTickerText(7), QString());
        QVERIFY(server.add_rule(QJsonObject{{"path", "/api/GetIntercomTickerText"}, {"status", 500}}));
        QCOMPARE(client->GetIntercomTickerText(7, &failed), QString());
        QVERIFY(failed);
        QVERIFY(server.add_rule(QJsonObject{{"path", "/api/SetIntercomTickerText"}, {"status", 500}}));
        QVERIFY(!client->SetIntercomTickerText(7, 0, ""));
    }

    void controlled_device()
    {
        QVERIFY(client->callControlledDevice(3, 9));
        QCOMPARE(own_items(last(server, "/api/callControlledDevice")),
                 (QStringList{"CameraID=9", "ControlledDeviceID=3"}));
        QVERIFY(body_rule("/api/callControlledDevice", R"({"Result": 1})"));
        QVERIFY(!client->callControlledDevice(3, 9));
        QVERIFY(body_rule("/api/callControlledDevice", "{}"));
        QVERIFY(!client->callControlledDevice(3, 9));
    }

    void audio_sessions()
    {
        const qint64 mark = testsupport::journal_mark();
        const QJsonArray sessions = client->openIntercomAudioSessions({7, 9});
        QCOMPARE(sessions.size(), 2);
        QCOMPARE(sessions.at(1).toObject().value("ID").toInt(), 1009);
        QCOMPARE(own_items(last(server, "/api/openintercomaudiosessions")), QStringList{"CameraIDList=[7, 9]"});
        QVERIFY(holds(journal_texts_since(mark), "openIntercomAudioSessions Camera IDs: [7, 9]"));
        client->closeIntercomAudioSessions({1007, 1009});
        QCOMPARE(own_items(last(server, "/api/closeintercomaudiosessions")), QStringList{"IDList=[1007, 1009]"});
        QVERIFY(holds(journal_texts_since(mark), "closeIntercomAudioSessions Audio session IDs: [1007, 1009]"));
        QVERIFY(body_rule("/api/openintercomaudiosessions", "{}"));
        QVERIFY(client->openIntercomAudioSessions({7}).isEmpty());
    }

    void talk_requests_data()
    {
        QTest::addColumn<uint>("camera");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("bitrate");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("result");

        QTest::newRow("open") << 12u << "ulaw" << 8000 << QStringList{"ID=12", "Format=ulaw", "Bitrate=8000"}
                              << "/talk/12";
        QTest::newRow("open, no bitrate") << 12u << "ulaw" << 0 << QStringList{"ID=12", "Format=ulaw"} << "/talk/12";
        QTest::newRow("close") << 12u << "" << 0 << QStringList{"ID=12"} << "/talk/12";
        QTest::newRow("close camera 0") << 0u << "" << 0 << QStringList() << "/talk/";
    }

    void talk_requests()
    {
        QFETCH(uint, camera);
        QFETCH(QString, format);
        QFETCH(int, bitrate);
        QFETCH(QStringList, sent);
        QFETCH(QString, result);

        QCOMPARE(client->cameraTalk(common::camera::ident(QString(), camera), format, bitrate, QString(), QByteArray()),
                 result);
        QCOMPARE(own_items(last(server, "/api/cameraTalk")), sent);
    }

    // The open request ends after its own time-out of 1000 ms of the client's clock
    // (the usual one would let it wait 30 s).
    void talk_open_time_out()
    {
        utils::manual_clock clock;
        const auto timed = sign_in(server, "sipper");
        QVERIFY(timed);
        timed->set_clock(&clock);
        QVERIFY(server.add_rule(QJsonObject{{"path", "/api/cameraTalk"}, {"delay_ms", 20000}}));
        QTimer::singleShot(50, [&clock] { clock.advance(api::client::talk_timeout_ms); });
        QCOMPARE(timed->cameraTalk(common::camera::ident(QString(), 12), "ulaw", 8000, QString(), QByteArray()),
                 QString());
    }

    void audio_chunk()
    {
        QByteArray audio(2048, '\0');
        for (int i = 0; i < audio.size(); ++i)
            audio[i] = static_cast<char>(i * 7);
        QCOMPARE(client->cameraTalk(common::camera::ident(QString(), 12), QString(), 0, "/talk/12", audio), QString());
        const auto chunk = last(server, "/talk/12");
        QCOMPARE(chunk.pairs.size(), 2);
        QCOMPARE(chunk.pairs.at(0).first, QStringLiteral("Content"));
        QVERIFY(chunk.pairs.at(0).second.endsWith('='));
        QCOMPARE(QByteArray::fromBase64(chunk.pairs.at(0).second.toLatin1()), audio);
        QCOMPARE(chunk.pairs.at(1), qMakePair(QStringLiteral("SessionID"), client->getSessionID()));

        // An upload path naming another server is still sent to this one, unchanged.
        const QString elsewhere = QStringLiteral("http://127.0.0.1:%1/talk/5").arg(other.port());
        client->cameraTalk(common::camera::ident(QString(), 5), QString(), 0, elsewhere, "abc");
        QCOMPARE(last(server, elsewhere).pairs.size(), 2);
        QVERIFY(other.requests().isEmpty());
    }

    // With an application proxy the chunk goes there, with the absolute target.
    void audio_chunk_through_proxy()
    {
        utils::set_proxy(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(other.port())));
        client->cameraTalk(common::camera::ident(QString(), 12), QString(), 0, "/talk/12", "abc");
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        const QString target = QStringLiteral("http://127.0.0.1:%1/talk/12").arg(server.port());
        const auto chunk = last(other, target);
        QCOMPARE(chunk.pairs.value(0).first, QStringLiteral("Content"));
        QVERIFY(last(server, "/talk/12").path.isEmpty());
    }

    // Over TLS the chunk's server certificate is checked like the Qt requests': a
    // self-signed one is taken only while untrusted certificates are allowed.
    void audio_chunk_over_tls()
    {
        testsupport::temp_dir certs;
        testsupport::tls_files files;
        QString error;
        QVERIFY2(testsupport::make_self_signed_certificate(certs.path(), files, &error), qPrintable(error));
        testsupport::test_server tls;
        QVERIFY2(tls.start_tls(files, dir.path()), qPrintable(tls.error_text()));
        api::client talk;
        talk.set_ignore_ssl_errors(true);
        QVERIFY(talk.setServerAddress("https://" + tls.host_port()));
        QVERIFY(talk.login("sipper", "pw", error));

        talk.cameraTalk(common::camera::ident(QString(), 12), QString(), 0, "/talk/12", "abc");
        QCOMPARE(last(tls, "/talk/12").pairs.size(), 2);
        QVERIFY(tls.clear_requests());
        talk.set_ignore_ssl_errors(false);
        talk.cameraTalk(common::camera::ident(QString(), 12), QString(), 0, "/talk/12", "abc");
        QVERIFY(last(tls, "/talk/12").path.isEmpty());
    }

    void sip_registration_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("port");

        QTest::newRow("enabled") << "sipper" << true << "5060";
        QTest::newRow("disabled") << "sipper" << false << "5060";
        QTest::newRow("port as text") << "texty" << true << "10";
    }

    void sip_registration()
    {
        QFETCH(QString, login);
        QFETCH(bool, enabled);
        QFETCH(QString, port);

        db::sip::client* sip = db::sip::client::instance();
        settings::manager* manager = settings::manager::instance();
        const settings::account account(server.address(), login, QStringLiteral("pw"));
        manager->set_current_account(account);
        settings::user_settings user = manager->user_settings();
        user.sip.sn.clear();
        user.sip.enable = enabled;
        manager->set_user_settings(account, user);
        const auto signed_in = sign_in(server, login);
        QVERIFY(signed_in);

        const int inits = sip->init_count();
        const qint64 mark = testsupport::journal_mark();
        qt_messages messages;
        signed_in->load_sip_data();
        const QString serial = manager->user_settings().sip.sn;
        QVERIFY2(QRegularExpression("^\\{[0-9a-f-]{36}\\}$").match(serial).hasMatch(), qPrintable(serial));
        QCOMPARE(own_items(last(server, "/api/GetSipAccountDevice")), QStringList{"SerialNumber=" + serial});
        QCOMPARE(sip->host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(sip->port(), port);
        QCOMPARE(sip->login(), "sip-" + login);
        QCOMPARE(sip->password(), QStringLiteral("sip-secret-7"));
        QCOMPARE(sip->init_count(), inits + (enabled ? 1 : 0));

        // The next sign-in asks with the same serial number.
        signed_in->load_sip_data();
        QCOMPARE(own_items(last(server, "/api/GetSipAccountDevice")), QStringList{"SerialNumber=" + serial});
        QCOMPARE(manager->user_settings().sip.sn, serial);

        // The password reaches neither the Qt messages nor the journal.
        QVERIFY(holds(messages.texts, "sip_data:"));
        QVERIFY(holds(messages.texts, "sip_login \"sip-" + login + "\""));
        QVERIFY(holds(messages.texts, "\"Password\":\"hidden\""));
        QVERIFY2(!holds(messages.texts, "sip-secret-7"), qPrintable(messages.texts.join('\n')));
        QVERIFY(!holds(journal_texts_since(mark), "sip-secret-7"));
    }

private:
    std::unique_ptr<api::client> sign_in(testsupport::test_server& s, const QString& login)
    {
        auto c = std::make_unique<api::client>();
        QString error;
        if (!c->setServerAddress(s.address()) || !c->login(login, "pw", error))
            return nullptr;
        return c;
    }

    bool body_rule(const QString& path, const QString& body)
    {
        return server.add_rule(QJsonObject{{"path", path}, {"body", body}});
    }

    // The last logged request to the path (any letter case), or an empty one.
    static testsupport::logged_request last(testsupport::test_server& s, const QString& path)
    {
        const auto requests = s.requests();
        for (int i = requests.size() - 1; i >= 0; --i) {
            if (requests.at(i).path.compare(path, Qt::CaseInsensitive) == 0)
                return requests.at(i);
        }
        return testsupport::logged_request();
    }

    testsupport::temp_dir dir;
    testsupport::test_server server;
    testsupport::test_server other;
    std::unique_ptr<api::client> client;
};

VELUNAR_TEST(intercom_test)
#include "test_intercom.moc"
