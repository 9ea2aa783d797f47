// The SIP client against messages that are not what they seem, registered at the test
// server's relay: a head with bare line ends, a message split over datagrams that the
// library's channel would join, bodies the library mishandles, a Via it cannot answer
// on, through the relay and straight to its port from the server's host. Each is
// refused before the library reads it, the program runs on and a door's call two
// seconds later rings. Long lists it must read (a registrar's bindings in one Contact
// line, a door's Record-Route in one line) are still read.
#include "intercom/IncomingCallWidget.h"
#include "intercom/sip_client.h"
#include "intercom/sip_relay_fixture.h"
#include "intercom/sip_test_helpers.h"
#include "sip/QSipClient.h"
#include "sip/sip_gate.h"
#include "support/sip_door.h"
#include "support/sip_peer.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkDatagram>
#include <QtTest/QtTest>
#include <QtWidgets/QPushButton>

#include <memory>

namespace {

const QString client_login = QStringLiteral("3105");
const QString client_secret = QStringLiteral("client-secret-3105");
constexpr int wait_ms = testsupport::event_deadline_ms;
// How long a request that gets no answer is waited for.
constexpr int silence_ms = 2000;
// The pause between a refused request and the door's call.
constexpr int door_after_ms = 2000;

using testsupport::sip_peer;

const QByteArray plain_sdp = "v=0\r\no=door 1 1 IN IP4 127.0.0.1\r\ns=call\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                             "m=audio 40000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";

// The request with its body's Content-Type (the head's, not one inside the body)
// replaced.
QByteArray with_type(QByteArray request, const QByteArray& type)
{
    const QByteArray old = "Content-Type: application/sdp";
    const int at = request.indexOf(old);
    return at < 0 ? request : request.replace(at, old.size(), "Content-Type: " + type);
}

} // namespace

class sip_messages_test : public QObject, siptest::relay_fixture
{
    Q_OBJECT

    QString client_uri() const { return QStringLiteral("sip:%1@127.0.0.1:%2").arg(client_login).arg(relay_port); }
    int client_port() const { return facade->sip_client()->sip_port(); }

    // The datagrams of a request of that kind from the peer, as door-3 (whose call,
    // were it read, would open its window).
    QList<QByteArray> made(const QString& kind, const sip_peer& peer, const QByteArray& call_id) const
    {
        const QString uri = client_uri();
        const QByteArray address = " <sip:door-3@" + peer.local() + ">";
        if (kind == QLatin1String("bare LF in the From")) {
            QByteArray name;
            for (int i = 0; i < 2000; i += 399)
                name += QByteArray(qMin(399, 2000 - i), 'L') + '\n';
            name.chop(1);
            return {peer.request("INVITE", uri, "door-3", call_id, plain_sdp, '"' + name + '"' + address)};
        }
        if (kind == QLatin1String("bare CR in the From")) {
            QByteArray name = QByteArray(600, 'C') + '\r' + QByteArray(600, 'C');
            return {peer.request("INVITE", uri, "door-3", call_id, plain_sdp, '"' + name + '"' + address)};
        }
        if (kind == QLatin1String("1500-character name in 4 datagrams")) {
            const QByteArray whole = peer.request("INVITE", uri, "door-3", call_id, plain_sdp,
                                                  '"' + QByteArray(1500, 'S') + '"' + address);
            QList<QByteArray> pieces;
            const int step = (int(whole.size()) + 3) / 4;
            for (int at = 0; at < whole.size(); at += step)
                pieces.append(whole.mid(at, step));
            return pieces;
        }
        if (kind == QLatin1String("4 408 bytes in 2 datagrams")) {
            QByteArray sdp = plain_sdp;
            while (sdp.size() < 4000)
                sdp += "a=x-pad:" + QByteArray(70, 'p') + "\r\n";
            const QByteArray whole = peer.request("INVITE", uri, "door-3", call_id, sdp);
            return {whole.left(whole.size() / 2), whole.mid(whole.size() / 2)};
        }
        if (kind == QLatin1String("multipart over a plain SDP"))
            return {with_type(peer.request("INVITE", uri, "door-3", call_id, plain_sdp),
                              "multipart/mixed;boundary=nothere")};
        if (kind == QLatin1String("multipart inside a multipart")) {
            const QByteArray body = "--outer\r\nContent-Type: multipart/mixed;boundary=inner\r\n\r\n--inner\r\n"
                                    "Content-Type: application/sdp\r\n\r\n"
                                    + plain_sdp + "--inner--\r\n--outer--\r\n";
            return {with_type(peer.request("INVITE", uri, "door-3", call_id, body), "multipart/mixed;boundary=outer")};
        }
        if (kind == QLatin1String("SDP without o="))
            return {peer.request("INVITE", uri, "door-3", call_id,
                                 "v=0\r\ns=call\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=audio 40000 RTP/AVP 0\r\n")};
        if (kind == QLatin1String("a=acap"))
            return {peer.request("INVITE", uri, "door-3", call_id, plain_sdp + "a=acap:0 x\r\n")};
        if (kind == QLatin1String("a=pcfg"))
            return {peer.request("INVITE", uri, "door-3", call_id, plain_sdp + "a=pcfg:2 t=\r\n")};
        if (kind == QLatin1String("folded To with tabs and a byte over 127")) {
            const QByteArray to = "To: <" + uri.toLatin1() + ">\r\n";
            const QByteArray odd = "To: <sip:3105@127\t\t\t\xb5" + QByteArray(14, '\t') + "Ey\teq: 0.0 200 OK\r\n"
                                   + QByteArray(21, '\t') + uri.toLatin1().mid(uri.indexOf(QLatin1String("127")) + 3)
                                   + ">\r\n";
            return {peer.request("INVITE", uri, "door-3", call_id, plain_sdp).replace(to, odd)};
        }
        if (kind.startsWith(QLatin1String("Via over "))) {
            QByteArray request = peer.request("INVITE", uri, "door-3", call_id, plain_sdp);
            request.replace("Via: SIP/2.0/UDP", "Via: SIP/2.0/" + kind.mid(9).toLatin1());
            return {request};
        }
        return {};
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
                        {"Devices", QJsonArray{QJsonObject{{"ID", 301}, {"SipLogin", "door-3"}}}}}};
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

    // What the library must not read, through the SIP server (which forwards it as it
    // came) and from the server's host straight to the client's port: answered with
    // its status (0: none, for pieces that name no request to answer) and a journal
    // line; the program runs on, no window opens and a door's call 2 s later rings.
    void refused_then_door_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("direct");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("logged");
        const struct {
            const char* kind;
            int status;
            bool relayed;  // also through the relay (which joins nothing)
            const char* logged;
        } rows[] = {
            {"bare LF in the From", 400, true, "a bare LF in its head"},
            {"bare CR in the From", 400, true, "a bare CR in its head"},
            {"1500-character name in 4 datagrams", 0, false, "no end of its head"},
            {"4 408 bytes in 2 datagrams", 400, false, "where its Content-Length says"},
            {"multipart over a plain SDP", 415, true, "multipart/mixed"},
            {"multipart inside a multipart", 415, true, "multipart/mixed"},
            {"SDP without o=", 488, true, "0 o= lines"},
            {"a=acap", 488, true, "a=acap"},
            {"a=pcfg", 488, true, "a=pcfg"},
            {"Via over TCP", 400, false, "a Via over TCP"},
            {"Via over TLS", 400, false, "a Via over TLS"},
            {"Via over WS", 400, false, "a Via over WS"},
            {"Via over SCTP-X", 400, false, "a Via over SCTP-X"},
            {"folded To with tabs and a byte over 127", 400, false, "its head does not parse"},
        };
        for (const auto& row : rows) {
            if (row.relayed)
                QTest::addRow("%s, through the server", row.kind)
                    << QString::fromLatin1(row.kind) << false << row.status << QString::fromLatin1(row.logged);
            QTest::addRow("%s, to the client's port", row.kind)
                << QString::fromLatin1(row.kind) << true << row.status << QString::fromLatin1(row.logged);
        }
    }

    void refused_then_door()
    {
        QFETCH(QString, kind);
        QFETCH(bool, direct);
        QFETCH(int, status);
        QFETCH(QString, logged);
        sip_peer peer;
        QVERIFY(peer.bound);
        const QByteArray call_id = "refused-" + QByteArray::number(qHash(kind)) + (direct ? "-direct" : "-relay");
        const QList<QByteArray> datagrams = made(kind, peer, call_id);
        QVERIFY(!datagrams.isEmpty());
        const qint64 mark = testsupport::journal_mark();
        for (const QByteArray& datagram : datagrams)
            QVERIFY(peer.send(datagram, QHostAddress::LocalHost, direct ? client_port() : relay_port));
        const int answered = peer.final_status(call_id, silence_ms);
        const bool opened = facade->call_window() != nullptr;
        QTest::qWait(door_after_ms);
        QElapsedTimer rang;
        rang.start();
        QVERIFY(door->call(client_uri()));
        QTRY_VERIFY_WITH_TIMEOUT(facade->call_window() != nullptr || door->reached("End"), wait_ms);
        const QStringList lines = siptest::old_log_since(mark);
        qInfo("%s: %d datagram(s) of %d bytes answered %d, window %s; the door's call %s after %lld ms", qPrintable(kind),
              int(datagrams.size()), int(datagrams.first().size()), answered, opened ? "opened" : "none",
              facade->call_window() ? "rang" : "did not ring", rang.elapsed());
        QVERIFY(!opened);
        QCOMPARE(answered, status);
        QVERIFY2(siptest::any_contains(lines, logged), qPrintable(lines.join(QLatin1Char('|'))));
        QVERIFY(facade->call_window() != nullptr);
        QVERIFY(boxes.isEmpty());
    }

    // A door's INVITE whose Record-Route lists six proxies in one line of 576 bytes:
    // the library reads it and the window opens.
    void long_record_route_rings()
    {
        sip_peer peer;
        QVERIFY(peer.bound);
        QByteArray route = "Record-Route: ";
        for (int i = 1; i <= 6; ++i)
            route += "<sip:proxy-" + QByteArray::number(i) + ".door-building.example.test:5060;lr;transport=udp"
                     + ";ftag=a7d3e9c1b5f2" + QByteArray::number(i) + ">" + (i < 6 ? ", " : "");
        while (route.size() < 574)
            route.insert(route.size() - 1, 'x');
        route += "\r\n";
        QCOMPARE(int(route.size()), 576);
        const QByteArray invite = peer.request("INVITE", client_uri(), "door-3", "record-route-6", plain_sdp, {}, route);
        const qint64 mark = testsupport::journal_mark();
        QVERIFY(peer.send(invite, QHostAddress::LocalHost, relay_port));
        const bool rang = QTest::qWaitFor([this] { return facade->call_window() != nullptr; }, wait_ms);
        const int answered = peer.final_status("record-route-6", rang ? 200 : silence_ms);
        qInfo("Record-Route of 6 entries in %d bytes: window %s, answered %d; journal: %s", int(route.size()),
              rang ? "opened" : "none", answered, qPrintable(siptest::old_log_since(mark).join(QLatin1Char('|'))));
        QVERIFY(rang);
        QVERIFY(boxes.isEmpty());
    }

    // A door's call that offers sound, H.264 video and t140 text, answered by the
    // operator: the program runs on (the library ended it in answering the text
    // stream), the call is answered (200 with an SDP answer of as many media lines as
    // the offer, the text one off) and its window stays until the door hangs up.
    void audio_video_text_answered()
    {
        sip_peer peer;
        QVERIFY(peer.bound);
        const QByteArray sdp = plain_sdp
                               + "m=video 40002 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
                                 "a=fmtp:96 profile-level-id=42801F\r\n"
                                 "m=text 40004 RTP/AVP 98\r\na=rtpmap:98 t140/1000\r\n";
        const QByteArray call_id = "audio-video-text";
        const qint64 mark = testsupport::journal_mark();
        QVERIFY(peer.send(peer.request("INVITE", client_uri(), "door-3", call_id, sdp), QHostAddress::LocalHost,
                          relay_port));
        QTRY_VERIFY_WITH_TIMEOUT(facade->call_window() != nullptr, wait_ms);
        QPointer<IncomingCallWidget> window = facade->call_window();
        auto* accept = window->findChild<QPushButton*>(QStringLiteral("accept_btn"));
        QVERIFY(accept);
        QElapsedTimer answered;
        answered.start();
        QTest::mouseClick(accept, Qt::LeftButton);
        // The answer, then the door's ACK through the server.
        QByteArray ok;
        QVERIFY(QTest::qWaitFor(
            [&] {
                while (peer.socket.hasPendingDatagrams()) {
                    const QByteArray got = peer.socket.receiveDatagram().data();
                    if (got.startsWith("SIP/2.0 200") && got.contains(call_id))
                        ok = got;
                }
                return !ok.isEmpty();
            },
            wait_ms));
        const int to_at = ok.toLower().indexOf("\r\nto: ");
        const QByteArray to = ok.mid(to_at + 6, ok.indexOf("\r\n", to_at + 2) - to_at - 6);
        QByteArray ack = "ACK " + client_uri().toLatin1() + " SIP/2.0\r\nVia: SIP/2.0/UDP " + peer.local()
                         + ";branch=z9hG4bK" + call_id + "-ack;rport\r\nMax-Forwards: 70\r\nFrom: <sip:door-3@"
                         + peer.local() + ">;tag=peer1\r\nTo: " + to + "\r\nCall-ID: " + call_id
                         + "\r\nCSeq: 1 ACK\r\nContent-Length: 0\r\n\r\n";
        QVERIFY(peer.send(ack, QHostAddress::LocalHost, relay_port));
        QTest::qWait(2000);
        const int media_lines = int(ok.count("\r\nm="));
        qInfo("audio, video and text answered: 200 after %lld ms with %d media lines (%s); window %s 2 s later",
              answered.elapsed(), media_lines,
              qPrintable(QString::fromLatin1(ok.mid(ok.indexOf("\r\nm=") + 2)).simplified().left(200)),
              window ? "open" : "gone");
        QCOMPARE(media_lines, 3);
        // The text stream was turned off before the library read the offer.
        QVERIFY(ok.contains("\r\nm=text 0 "));
        QVERIFY(siptest::any_contains(siptest::old_log_since(mark),
                                      QStringLiteral("its media other than audio and video turned off")));
        QVERIFY(window);
        QVERIFY(facade->sip_client()->running());
        QCOMPARE(facade->state(), uint(db::sip::client::connected));
    }

    // A registrar whose 200 OK lists the account's five bindings (this PC's and four
    // others) in one Contact line of 636 bytes: the answer is read, "Подключено".
    void registrar_lists_five_bindings()
    {
        const QString login = QStringLiteral("3111");
        QStringList others;
        for (int i = 1; i <= 4; ++i)
            others.append(QStringLiteral("<sip:%1@127.0.1.%2:5060;transport=udp>;expires=3600;"
                                         "+sip.instance=\"<urn:uuid:6f1c2a90-3b7e-4d2a-9c55-00000000000%2>\";reg-id=1")
                              .arg(login)
                              .arg(i));
        // With this PC's own binding the line passes max_line whatever the client's
        // Contact holds.
        QVERIFY(others.join(QStringLiteral(", ")).size() > db::sip::gate::max_line - 60);
        QVERIFY(server.sip_account(login, client_secret, others));
        db::sip::engine_options options;
        options.folder = dir.file("client-bindings");
        options.use_files = true;
        auto second = std::make_unique<db::sip::client>(options);
        second->set_main_window(&main_window);
        second->set_alert([](QWidget*) {});
        QVERIFY(server.sip_clear());
        const qint64 mark = testsupport::journal_mark();
        QElapsedTimer connecting;
        connecting.start();
        second->set_server(QStringLiteral("127.0.0.1"), QString::number(relay_port), login, client_secret);
        second->init();
        const bool connected = QTest::qWaitFor(
            [&second] { return second->state() == uint(db::sip::client::connected); }, wait_ms);
        int registers = 0;
        for (const testsupport::sip_datagram& d : siptest::requests_of(server, QStringLiteral("REGISTER")))
            registers += d.header("from").contains(login) ? 1 : 0;
        qInfo("five bindings in one Contact line (the four others %d bytes of it): %s after %lld ms, %d REGISTERs, "
              "state %s; journal: %s",
              int(others.join(QStringLiteral(", ")).size()), connected ? "connected" : "not connected",
              connecting.elapsed(), registers, qPrintable(second->state_text()),
              qPrintable(siptest::old_log_since(mark).join(QLatin1Char('|'))));
        QVERIFY(connected);
        QCOMPARE(second->state_text(), QStringLiteral("Подключено"));
        second.reset();
        QVERIFY(server.sip_account(login, client_secret));
    }
};

VELUNAR_TEST(sip_messages_test)
#include "test_sip_messages.moc"
