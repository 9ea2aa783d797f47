// The SIP client against the requests of a real network, with a running, registered
// client: requests it does not handle, through the test server's relay and straight
// to its port, each get a final answer and the client runs on; requests from another
// host (127.0.0.2) are refused and open nothing; an oversized request does not hold
// the doors' calls that follow it; two clients on one machine answer with audio
// ports of their own, and each door gets its sound from its own client.
#include "db/servers.h"
#include "intercom/IncomingCallWidget.h"
#include "intercom/sip_client.h"
#include "intercom/sip_relay_fixture.h"
#include "intercom/sip_test_helpers.h"
#include "sip/sip_gate.h"
#include "support/dialog_scope.h"
#include "support/private_pulse.h"
#include "support/sip_door.h"
#include "support/sip_peer.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkDatagram>
#include <QtNetwork/QUdpSocket>
#include <QtTest/QtTest>
#include <QtWidgets/QMessageBox>

#include <memory>

namespace {

const QString client_login = QStringLiteral("3105");
const QString client_secret = QStringLiteral("client-secret-3105");
constexpr int wait_ms = testsupport::event_deadline_ms;
// RTP packets of a call's sound that show it flows: 1 s of it at 50 packets a second.
constexpr int heard_packets = 50;
const char sdp_offer[] = "v=0\r\no=door 1 1 IN IP4 127.0.0.1\r\ns=call\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                         "m=audio 40000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";

using testsupport::sip_peer;

} // namespace

class sip_network_test : public QObject, siptest::relay_fixture
{
    Q_OBJECT


    QString client_uri() const { return QStringLiteral("sip:%1@127.0.0.1:%2").arg(client_login).arg(relay_port); }

    // The client's own SIP port, as it registered at the relay.
    int client_port()
    {
        const QJsonObject report = server.get(QStringLiteral("/_control/sip")).json();
        const QString bound = report.value("bindings").toObject().value(client_login).toString();
        return bound.section(QLatin1Char(':'), 1).toInt();
    }

    // The door calls; true when the client's window for it opens.
    bool door_rings()
    {
        if (!door->call(client_uri()))
            return false;
        return QTest::qWaitFor([this] { return facade->call_window() != nullptr; }, wait_ms);
    }

private slots:
    void initTestCase()
    {
        const QJsonArray cameras{
            QJsonObject{{"CameraID", 34}, {"Name", "Домофон"},
                        {"Devices", QJsonArray{QJsonObject{{"ID", 301}, {"SipLogin", "door-3"}}}}},
            QJsonObject{{"CameraID", 35}, {"Name", "Калитка"},
                        {"Devices", QJsonArray{QJsonObject{{"ID", 302}, {"SipLogin", "door-4"}}}}}};
        siptest::pulse_start sound = siptest::pulse_start::started;
        const QString error = start(cameras, client_login, client_secret, wait_ms, &sound);
        if (sound == siptest::pulse_start::not_installed)
            QSKIP("pulseaudio is not installed");
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(client_port() > 0);
    }

    void init() { boxes.clear(); }

    void cleanup() { settle(wait_ms); }

    void cleanupTestCase() { stop(); }

    // What the client does not handle gets a final answer, through the SIP server and
    // straight to its port, and the client runs on: a door's call after them opens
    // its window.
    void requests_get_final_answers_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("direct");
        const struct {
            const char* method;
            QByteArray extra;
            QByteArray body;
        } requests[] = {
            {"MESSAGE", {}, "hi"},
            {"SUBSCRIBE", "Event: presence\r\nExpires: 60\r\n", {}},
            {"REFER", "Refer-To: <sip:door-3@127.0.0.1>\r\n", {}},
            {"PUBLISH", "Event: presence\r\nExpires: 60\r\n", "<presence/>"},
            {"INFO", {}, "x"},
            {"NOTIFY", "Event: presence\r\nSubscription-State: active\r\n", {}},
            {"OPTIONS", {}, {}},
        };
        for (const auto& r : requests) {
            QTest::addRow("%s through the server", r.method) << QByteArray(r.method) << r.extra << r.body << false;
            QTest::addRow("%s to the client's port", r.method) << QByteArray(r.method) << r.extra << r.body << true;
        }
    }

    void requests_get_final_answers()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, extra);
        QFETCH(QByteArray, body);
        QFETCH(bool, direct);
        sip_peer peer;
        QVERIFY(peer.bound);
        const int to_port = direct ? client_port() : relay_port;
        const QByteArray call_id = "net-" + method + (direct ? "-direct" : "-relay");
        QVERIFY(peer.send(peer.request(method, client_uri(), "door-9", call_id, body, {}, extra),
                          QHostAddress::LocalHost, to_port));
        const int status = peer.final_status(call_id, wait_ms);
        qInfo("%s: %d", method.constData(), status);
        QVERIFY2(status >= 200, qPrintable(QString::number(status)));
        QVERIFY(facade->sip_client()->running());
        QCOMPARE(facade->state(), uint(db::sip::client::connected));
        QVERIFY(facade->call_window() == nullptr);
        QVERIFY(boxes.isEmpty());
    }

    void door_rings_after_the_requests()
    {
        QVERIFY(door_rings());
    }

    // A door in an answered call asks the client to call another address (REFER): the
    // library starts that call by itself, and the client ends it at once; its call
    // with the door goes on.
    void transfer_ended()
    {
        QVERIFY(door_rings());
        emit facade->call_window()->accept_call();
        QTRY_VERIFY_WITH_TIMEOUT(door->reached("StreamsRunning"), wait_ms);
        QVERIFY(server.sip_clear());
        const qint64 mark = testsupport::journal_mark();
        QVERIFY(door->transfer(QStringLiteral("sip:elsewhere@127.0.0.1:%1").arg(relay_port)));
        QTRY_VERIFY_WITH_TIMEOUT(siptest::any_contains(siptest::old_log_since(mark),
                                                       QStringLiteral("an outgoing call (a transfer")),
                                 wait_ms);
        QTest::qWait(1000);
        const int invites = siptest::requests_of(server, QStringLiteral("INVITE")).size();
        qInfo("INVITEs of the transfer through the server: %d", invites);
        QVERIFY(invites <= 1);
        QVERIFY(facade->call_window() != nullptr);
        QVERIFY(!door->reached("End"));
    }

    // Two clients on one machine (two configuration folders, two accounts), each in
    // a call with its own door at once: each answers with an audio port of its own,
    // not the library's fixed 7078 that a softphone on the machine holds as well, and
    // each door receives its call's sound from its own client's port alone.
    void two_clients_own_media()
    {
        const QString second_login = QStringLiteral("3106");
        QVERIFY(server.sip_account(second_login, client_secret));
        db::sip::engine_options options;
        options.in_process = true;
        options.folder = dir.file("client-2");
        options.use_files = true;
        db::sip::client second(options);
        second.set_server("127.0.0.1", QString::number(relay_port), second_login, client_secret);
        second.set_main_window(&main_window);
        second.set_alert([](QWidget*) {});
        second.init();
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), uint(db::sip::client::connected), wait_ms);
        std::unique_ptr<testsupport::sip_door> other_door = siptest::make_door(server, dir, "door-4");
        QVERIFY(other_door);
        QTRY_VERIFY_WITH_TIMEOUT(other_door->registered(), wait_ms);
        // A softphone of the machine on the usual port.
        QUdpSocket softphone;
        QVERIFY(softphone.bind(QHostAddress::AnyIPv4, 7078, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));
        QVERIFY(server.sip_clear());

        QVERIFY(door->call(client_uri()));
        QVERIFY(other_door->call(QStringLiteral("sip:%1@127.0.0.1:%2").arg(second_login).arg(relay_port)));
        QTRY_VERIFY_WITH_TIMEOUT(facade->call_window() && second.call_window(), wait_ms);
        emit facade->call_window()->accept_call();
        emit second.call_window()->accept_call();
        QTRY_VERIFY_WITH_TIMEOUT(door->reached("StreamsRunning") && other_door->reached("StreamsRunning"), wait_ms);

        // The audio port each client answered with, from its 200 OK through the relay.
        QMap<QString, int> ports;
        for (const testsupport::sip_datagram& d : server.sip_datagrams()) {
            if (d.status != 200 || !d.header("cseq").contains("INVITE"))
                continue;
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("m=audio (\\d+) ")).match(d.text);
            if (m.hasMatch())
                ports.insert(d.header("to").contains(second_login) ? second_login : client_login, m.captured(1).toInt());
        }
        qInfo("audio ports: %s %d, %s %d; softphone 7078", qPrintable(client_login), ports.value(client_login),
              qPrintable(second_login), ports.value(second_login));
        QCOMPARE(ports.size(), 2);
        QVERIFY(ports.value(client_login) != ports.value(second_login));
        QVERIFY(ports.value(client_login) != 7078 && ports.value(second_login) != 7078);

        // The sound each door receives comes from its own client's port, and from no
        // one else's.
        const QString first_sender = QStringLiteral("127.0.0.1:%1").arg(ports.value(client_login));
        const QString second_sender = QStringLiteral("127.0.0.1:%1").arg(ports.value(second_login));
        const bool flowing = QTest::qWaitFor(
            [&] {
                return door->sound_senders().value(first_sender) >= heard_packets
                       && other_door->sound_senders().value(second_sender) >= heard_packets;
            },
            wait_ms);
        const auto senders_text = [](const QMap<QString, int>& senders) {
            QStringList parts;
            for (auto it = senders.cbegin(); it != senders.cend(); ++it)
                parts.append(QStringLiteral("%1 from %2").arg(it.value()).arg(it.key()));
            return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(", "));
        };
        const QMap<QString, int> first_heard = door->sound_senders();
        const QMap<QString, int> second_heard = other_door->sound_senders();
        qInfo("RTP at door-3: %s; at door-4: %s%s", qPrintable(senders_text(first_heard)),
              qPrintable(senders_text(second_heard)), flowing ? "" : " (not flowing)");
        QVERIFY2(first_heard.value(first_sender) >= heard_packets, qPrintable(senders_text(first_heard)));
        QVERIFY2(second_heard.value(second_sender) >= heard_packets, qPrintable(senders_text(second_heard)));
        QCOMPARE(first_heard.size(), 1);
        QCOMPARE(second_heard.size(), 1);

        emit second.call_window()->reject_call();
        QTRY_COMPARE_WITH_TIMEOUT(second.call_id(), -1, wait_ms);
        QTRY_VERIFY_WITH_TIMEOUT(other_door->idle(), wait_ms);
    }

    // Requests from another host than the SIP server, straight to the client's port:
    // refused with 403 and a journal line, nothing opens; a door's call through the
    // server rings after them.
    void other_host_refused_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("INVITE as door-3") << QByteArray("INVITE") << QByteArray(sdp_offer);
        QTest::newRow("MESSAGE") << QByteArray("MESSAGE") << QByteArray("hi");
        QTest::newRow("OPTIONS") << QByteArray("OPTIONS") << QByteArray();
    }

    void other_host_refused()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, body);
        sip_peer stranger(QHostAddress(QStringLiteral("127.0.0.2")));
        QVERIFY(stranger.bound);
        const qint64 mark = testsupport::journal_mark();
        const QByteArray call_id = "stranger-" + method;
        QVERIFY(stranger.send(stranger.request(method, client_uri(), "door-3", call_id, body),
                              QHostAddress::LocalHost, client_port()));
        const int status = stranger.final_status(call_id, wait_ms);
        qInfo("%s from 127.0.0.2: %d, window %s", method.constData(), status,
              facade->call_window() ? "open" : "none");
        QCOMPARE(status, 403);
        QVERIFY(facade->call_window() == nullptr);
        QCOMPARE(facade->call_id(), -1);
        QVERIFY(boxes.isEmpty());
        QVERIFY(siptest::any_contains(siptest::old_log_since(mark), QStringLiteral("127.0.0.2")));
        QVERIFY(door_rings());
    }

    // A flood of requests from another host, each of another caller: each is refused,
    // and the journal gets at most its share of lines for them. After other_host_refused,
    // which reads the lines of the same log window.
    void other_host_flood()
    {
        sip_peer stranger(QHostAddress(QStringLiteral("127.0.0.2")));
        QVERIFY(stranger.bound);
        const qint64 mark = testsupport::journal_mark();
        constexpr int flood = 3 * db::sip::gate::logged_refusals_per_window;
        for (int i = 0; i < flood; ++i) {
            const QByteArray call_id = "flood-" + QByteArray::number(i);
            QVERIFY(stranger.send(stranger.request("OPTIONS", client_uri(), "door-" + QByteArray::number(i), call_id),
                                  QHostAddress::LocalHost, client_port()));
            QCOMPARE(stranger.final_status(call_id, wait_ms), 403);
        }
        int lines = 0;
        for (const QString& text : siptest::old_log_since(mark))
            lines += text.contains(QStringLiteral("127.0.0.2")) ? 1 : 0;
        qInfo("%d refusals, %d journal lines", flood, lines);
        QVERIFY(lines >= 1 && lines <= db::sip::gate::logged_refusals_per_window);
        QVERIFY(door_rings());
    }

    // An INVITE with a long caller id through the server, and a door's call 1 s later:
    // the long one opens nothing (10 000 characters: dropped unparsed; 1 700: under the
    // size limit, declined), the door's call opens its window (not 486) within a few
    // seconds.
    void long_caller_then_door_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("10 000 characters") << 10000;
        QTest::newRow("1 700 characters") << 1700;
        QTest::newRow("65 characters") << 65;
    }

    void long_caller_then_door()
    {
        QFETCH(int, length);
        sip_peer peer;
        QVERIFY(peer.bound);
        const QByteArray caller(length, '7');
        const QByteArray call_id = "long-caller-" + QByteArray::number(length);
        QVERIFY(peer.send(peer.request("INVITE", client_uri(), caller, call_id, sdp_offer),
                          QHostAddress::LocalHost, relay_port));
        QTest::qWait(1000);
        QElapsedTimer rang;
        rang.start();
        QVERIFY(door->call(client_uri()));
        const bool opened = QTest::qWaitFor([this] { return facade->call_window() != nullptr || door->reached("End"); },
                                            testsupport::process_deadline_ms);
        qInfo("the door's call %s after %lld ms (ended with %d); boxes: %lld", opened && facade->call_window()
                  ? "rang" : "did not ring", rang.elapsed(), door->end_code(), static_cast<long long>(boxes.size()));
        QVERIFY(facade->call_window() != nullptr);
        QVERIFY(boxes.isEmpty());
        QVERIFY2(rang.elapsed() < 5000, qPrintable(QString::number(rang.elapsed())));
        // One that the library parsed was declined with 403.
        if (length < 2000)
            QCOMPARE(peer.final_status(call_id, wait_ms), 403);
    }
};

VELUNAR_TEST(sip_network_test)
#include "test_sip_network.moc"
