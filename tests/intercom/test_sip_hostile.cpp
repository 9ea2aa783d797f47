// The SIP client against what a hostile network sends it, registered at the test
// server's relay: requests with headers long enough to break the SIP library's
// parser, through the relay and straight to its port; ICMP errors from another host
// quoting its port; a SIP server whose name does not resolve at first; cores that
// listen without an account; oversized requests. Whatever comes, the program runs on,
// nothing from another host reaches the library and the doors' calls still ring.
#include "db/servers.h"
#include "intercom/IncomingCallWidget.h"
#include "intercom/sip_client.h"
#include "intercom/sip_relay_fixture.h"
#include "intercom/sip_test_helpers.h"
#include "sip/QSipClient.h"
#include "sip/sip_gate.h"
#include "support/dialog_scope.h"
#include "support/private_pulse.h"
#include "support/sip_door.h"
#include "support/sip_peer.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkDatagram>
#include <QtNetwork/QUdpSocket>
#include <QtTest/QtTest>
#include <QtWidgets/QMessageBox>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

const QString client_login = QStringLiteral("3105");
const QString client_secret = QStringLiteral("client-secret-3105");
constexpr int wait_ms = testsupport::event_deadline_ms;
// How long a request that gets no answer is waited for.
constexpr int silence_ms = 2000;
const QHostAddress stranger_address(QStringLiteral("127.0.0.2"));

using testsupport::sip_peer;

// An SDP offer of `lines` audio streams (PCMU).
QByteArray sdp_offer(int lines)
{
    QByteArray sdp = "v=0\r\no=door 1 1 IN IP4 127.0.0.1\r\ns=call\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n";
    for (int i = 0; i < lines; ++i)
        sdp += "m=audio " + QByteArray::number(40000 + 2 * i) + " RTP/AVP 0\r\n";
    return sdp;
}

// Attribute lines of `bytes` bytes in all, none over 80 (bytes: 0 or at least 10).
QByteArray padding(int bytes)
{
    QByteArray out;
    while (bytes > 0) {
        int line = qMin(bytes, 80);
        if (bytes - line > 0 && bytes - line < 10)
            line = bytes - 10;
        out += "a=x-pad:" + QByteArray(line - 10, 'p') + "\r\n";
        bytes -= line;
    }
    return out;
}

// An INVITE from door-3 of exactly `size` bytes with `lines` audio streams.
QByteArray sized_invite(const sip_peer& peer, const QString& uri, const QByteArray& call_id, int lines, int size)
{
    const QByteArray sdp = sdp_offer(lines);
    int pad = 0;
    QByteArray made = peer.request("INVITE", uri, "door-3", call_id, sdp);
    // The Content-Length may gain a digit: a few rounds.
    for (int round = 0; round < 4 && made.size() != size; ++round) {
        pad = qMax(10, pad + size - int(made.size()));
        made = peer.request("INVITE", uri, "door-3", call_id, sdp + padding(pad));
    }
    return made;
}

// ICMP "port unreachable" sent from a raw socket bound to an address, quoting a UDP
// datagram from `from_port` to `to` on the loopback host.
class icmp_sender
{
public:
    explicit icmp_sender(const char* address)
    {
        fd = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
        if (fd < 0) {
            error = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &local.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            error = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            fd = -1;
        }
    }
    ~icmp_sender()
    {
        if (fd >= 0)
            ::close(fd);
    }
    icmp_sender(const icmp_sender&) = delete;
    icmp_sender& operator=(const icmp_sender&) = delete;

    bool usable() const { return fd >= 0; }
    QString error;

    bool port_unreachable(int from_port, int to_port)
    {
        unsigned char packet[8 + 20 + 8] = {};
        packet[0] = ICMP_DEST_UNREACH;
        packet[1] = ICMP_PORT_UNREACH;
        auto* quoted = reinterpret_cast<iphdr*>(packet + 8);
        quoted->version = 4;
        quoted->ihl = 5;
        quoted->tot_len = htons(20 + 8 + 600);
        quoted->ttl = 64;
        quoted->protocol = IPPROTO_UDP;
        quoted->saddr = htonl(INADDR_LOOPBACK);
        quoted->daddr = htonl(INADDR_LOOPBACK);
        auto* udp = reinterpret_cast<udphdr*>(packet + 28);
        udp->source = htons(quint16(from_port));
        udp->dest = htons(quint16(to_port));
        udp->len = htons(8 + 600);
        quint32 sum = 0;
        for (size_t i = 0; i < sizeof packet; i += 2)
            sum += quint32(packet[i] << 8 | packet[i + 1]);
        while (sum >> 16)
            sum = (sum & 0xffff) + (sum >> 16);
        const quint16 checksum = htons(quint16(~sum));
        std::memcpy(packet + 2, &checksum, 2);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::sendto(fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to), sizeof to)
               == ssize_t(sizeof packet);
    }

private:
    int fd = -1;
};

} // namespace

class sip_hostile_test : public QObject, siptest::relay_fixture
{
    Q_OBJECT


    QString uri_of(const QString& login) const
    {
        return QStringLiteral("sip:%1@127.0.0.1:%2").arg(login).arg(relay_port);
    }
    QString client_uri() const { return uri_of(client_login); }
    int client_port() const { return facade->sip_client()->sip_port(); }

    // The door calls; true when the client's window for it opens.
    bool door_rings()
    {
        if (!door->call(client_uri()))
            return false;
        return QTest::qWaitFor([this] { return facade->call_window() != nullptr; }, wait_ms);
    }

    // A request from another host straight to the port: its final status (0: none).
    static int stranger_status(const QByteArray& method, const QString& uri, int port, const QByteArray& body = {},
                               int wait = wait_ms)
    {
        sip_peer stranger(stranger_address);
        if (!stranger.bound)
            return -1;
        const QByteArray call_id = "stranger-" + method + "-" + QByteArray::number(port) + "-"
                                   + QByteArray::number(body.size());
        if (!stranger.send(stranger.request(method, uri, "door-3", call_id, body), QHostAddress::LocalHost, port))
            return -1;
        return stranger.final_status(call_id, wait);
    }

    // A facade of its own over dir's folder, with that login at the relay (and the
    // options' resolver); not yet registered.
    std::unique_ptr<db::sip::client> other_client(const QString& folder, const QString& login,
                                                  std::function<QString(const QString&)> resolve = {})
    {
        if (!server.sip_account(login, client_secret))
            return nullptr;
        db::sip::engine_options options;
        options.in_process = true;
        options.folder = dir.file(folder);
        options.use_files = true;
        options.resolve = std::move(resolve);
        auto made = std::make_unique<db::sip::client>(options);
        made->set_main_window(&main_window);
        made->set_alert([](QWidget*) {});
        return made;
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

    // An INVITE through the server past the size the library is handed gets 513 and
    // a journal line; one under it still rings. First: the journal lines of refusals
    // have a quota per window, which the tests after it use up.
    void oversized_invite_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("streams");
        QTest::addColumn<bool>("rings");
        QTest::newRow("4 449 bytes, 160 streams") << 4449 << 160 << false;
        QTest::newRow("12 950 bytes, 500 streams") << 12950 << 500 << false;
        QTest::newRow("3 449 bytes, 120 streams") << 3449 << 120 << true;
    }

    void oversized_invite()
    {
        QFETCH(int, size);
        QFETCH(int, streams);
        QFETCH(bool, rings);
        sip_peer peer;
        QVERIFY(peer.bound);
        const QByteArray call_id = "oversized-" + QByteArray::number(size);
        const QByteArray invite = sized_invite(peer, client_uri(), call_id, streams, size);
        QCOMPARE(int(invite.size()), size);
        const qint64 mark = testsupport::journal_mark();
        QVERIFY(peer.send(invite, QHostAddress::LocalHost, relay_port));
        if (rings) {
            QTRY_VERIFY_WITH_TIMEOUT(facade->call_window() != nullptr, wait_ms);
            qInfo("%d bytes: rang", size);
            return;
        }
        const int status = peer.final_status(call_id, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(siptest::any_contains(siptest::old_log_since(mark), QStringLiteral("refused INVITE")),
                                 wait_ms);
        const QStringList lines = siptest::old_log_since(mark);
        qInfo("%d bytes: answered %d; journal: %s", size, status, qPrintable(lines.join(QLatin1Char('|'))));
        QCOMPARE(status, 513);
        QVERIFY(!siptest::any_contains(lines, QStringLiteral("Receive error")));
        QVERIFY(facade->call_window() == nullptr);
        QVERIFY(door_rings());
    }

    // An INVITE whose From has a display name long enough to break the library's
    // parser (its caller id and its size within the limits), through the SIP server
    // and straight to the client's port: refused with 400 before the library parses
    // it; the program runs on and a door's call 1 s later opens its window.
    void long_display_name_then_door_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("quoted");
        QTest::addColumn<bool>("direct");
        for (const int length : {1100, 1500, 3500}) {
            for (const bool quoted : {true, false}) {
                for (const bool direct : {false, true}) {
                    QTest::addRow("%d characters, %s, %s", length, quoted ? "quoted" : "unquoted",
                                  direct ? "to the client's port" : "through the server")
                        << length << quoted << direct;
                }
            }
        }
    }

    void long_display_name_then_door()
    {
        QFETCH(int, length);
        QFETCH(bool, quoted);
        QFETCH(bool, direct);
        sip_peer peer;
        QVERIFY(peer.bound);
        const QByteArray name(length, 'D');
        const QByteArray from = (quoted ? '"' + name + '"' : name) + " <sip:door-9@" + peer.local() + ">";
        const QByteArray call_id = "long-name-" + QByteArray::number(length) + (quoted ? "-q" : "-u")
                                   + (direct ? "-direct" : "-relay");
        const QByteArray invite = peer.request("INVITE", client_uri(), "door-9", call_id, sdp_offer(1), from);
        QVERIFY(invite.size() < db::sip::gate::max_datagram);
        const qint64 mark = testsupport::journal_mark();
        QVERIFY(peer.send(invite, QHostAddress::LocalHost, direct ? client_port() : relay_port));
        const int status = peer.final_status(call_id, silence_ms);
        QTest::qWait(1000);
        QElapsedTimer rang;
        rang.start();
        QVERIFY(door->call(client_uri()));
        QTRY_VERIFY_WITH_TIMEOUT(facade->call_window() != nullptr || door->reached("End"), wait_ms);
        qInfo("%d bytes: answered %d; the door's call %s after %lld ms", int(invite.size()), status,
              facade->call_window() ? "rang" : "did not ring", rang.elapsed());
        QVERIFY(facade->call_window() != nullptr);
        QVERIFY(boxes.isEmpty());
        QCOMPARE(status, 400);
        QTRY_VERIFY_WITH_TIMEOUT(siptest::any_contains(siptest::old_log_since(mark), QStringLiteral("refused INVITE")),
                                 wait_ms);
    }

    // Requests with a long display name between ordinary ones, sent back to back
    // straight to the client's port so that they wait in its queue together: every
    // long one is refused, every ordinary one answered, and the program runs on.
    void burst_of_long_headers()
    {
        sip_peer peer;
        QVERIFY(peer.bound);
        constexpr int pairs = 30;
        const QByteArray from = '"' + QByteArray(1500, 'B') + "\" <sip:door-9@" + peer.local() + ">";
        for (int i = 0; i < pairs; ++i) {
            const QByteArray n = QByteArray::number(i);
            QVERIFY(peer.send(peer.request("OPTIONS", client_uri(), "door-9", "burst-options-" + n), QHostAddress::LocalHost,
                              client_port()));
            QVERIFY(peer.send(peer.request("INVITE", client_uri(), "door-9", "burst-invite-" + n, sdp_offer(1), from),
                              QHostAddress::LocalHost, client_port()));
        }
        const QMap<QByteArray, int> finals = peer.final_statuses(2 * pairs, wait_ms);
        int refused = 0;
        int answered = 0;
        for (auto it = finals.cbegin(); it != finals.cend(); ++it) {
            refused += it.key().startsWith("burst-invite-") && it.value() == 400 ? 1 : 0;
            answered += it.key().startsWith("burst-options-") && it.value() == 200 ? 1 : 0;
        }
        qInfo("%d pairs: %d long INVITEs refused with 400, %d OPTIONS answered 200", pairs, refused, answered);
        QCOMPARE(refused, pairs);
        QCOMPARE(answered, pairs);
        QVERIFY(facade->call_window() == nullptr);
        QVERIFY(door_rings());
    }

    // A flood of requests the library must never read, sent straight to the client's
    // port from the server's host and from another one by a thread of their own while
    // the SIP thread runs its rounds: each arrives at any moment of a round, also
    // between a look at the socket's queue and the library's own read of it. The
    // program runs on, every answer is a refusal and a door's call still rings.
    void flood_while_the_library_reads()
    {
        sip_peer near_peer;
        sip_peer far_peer(stranger_address);
        QVERIFY(near_peer.bound && far_peer.bound);
        const int port = client_port();
        const QByteArray name = '"' + QByteArray(1500, 'F') + '"';
        const QByteArray near_invite = near_peer.request(
            "INVITE", client_uri(), "door-9", "flood-near", sdp_offer(1),
            name + " <sip:door-9@" + near_peer.local() + ">");
        const QByteArray far_invite = far_peer.request(
            "INVITE", client_uri(), "door-3", "flood-far", sdp_offer(1),
            name + " <sip:door-3@" + far_peer.local() + ">");
        std::atomic<int> sent{0};
        const qint64 mark = testsupport::journal_mark();
        // The peers' own sockets send, so that the refusals come back to them.
        const int out = int(near_peer.socket.socketDescriptor());
        const int out_far = int(far_peer.socket.socketDescriptor());
        std::thread sender([&] {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            to.sin_port = htons(quint16(port));
            // 4 s at about 4 000 a second, in bursts of 8 every 2 ms.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
            while (std::chrono::steady_clock::now() < end) {
                for (int i = 0; i < 8; ++i) {
                    const bool far = i % 2 == 1;
                    const QByteArray& datagram = far ? far_invite : near_invite;
                    if (::sendto(far ? out_far : out, datagram.constData(), size_t(datagram.size()), 0,
                                 reinterpret_cast<sockaddr*>(&to), sizeof to) > 0)
                        ++sent;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        QTest::qWait(4200);
        sender.join();
        const QMap<QByteArray, int> near_finals = near_peer.final_statuses(1, silence_ms);
        const QMap<QByteArray, int> far_finals = far_peer.final_statuses(1, silence_ms);
        qInfo("%d requests sent in 4 s; answers to the server's host: %s, to another host: %s", sent.load(),
              qPrintable(QString::number(near_finals.value("flood-near"))),
              qPrintable(QString::number(far_finals.value("flood-far"))));
        QVERIFY(sent.load() > 1000);
        QCOMPARE(near_finals.value("flood-near"), 400);
        QCOMPARE(far_finals.value("flood-far"), 403);
        // The library's channel to the server and its socket were never in error.
        const QStringList lines = siptest::old_log_since(mark);
        QVERIFY(!siptest::any_contains(lines, QStringLiteral("Receive error")));
        QVERIFY(!siptest::any_contains(lines, QStringLiteral("reopening")));
        QCOMPARE(facade->state(), uint(db::sip::client::connected));
        QVERIFY(facade->call_window() == nullptr);
        QVERIFY(boxes.isEmpty());
        QVERIFY(door_rings());
    }

    // ICMP "port unreachable" from another host quoting the client's SIP port, with
    // requests through the server between them: after one and after 100 over a
    // minute, a stranger's INVITE as door-3 gets 403 and opens nothing, a 6 KB request
    // from it gets no answer, every request through the server was answered and the
    // state read "Подключено" all along.
    void icmp_errors_keep_the_gate_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("spread_ms");
        QTest::newRow("1 ICMP error") << 1 << 0;
        QTest::newRow("100 ICMP errors over a minute") << 100 << 60000;
    }

    void icmp_errors_keep_the_gate()
    {
        QFETCH(int, count);
        QFETCH(int, spread_ms);
        icmp_sender icmp("127.0.0.2");
        if (!icmp.usable())
            QSKIP(qPrintable(QStringLiteral("raw sockets are refused here (root or CAP_NET_RAW is needed): %1")
                                 .arg(icmp.error)));
        QList<uint> states;
        const QMetaObject::Connection watch = connect(facade.get(), &db::sip::client::state_changed, this,
                                                      [&states](uint state) { states.append(state); });
        const qint64 mark = testsupport::journal_mark();
        sip_peer peer;
        QVERIFY(peer.bound);
        int answered = 0;
        QElapsedTimer spent;
        spent.start();
        for (int i = 0; i < count; ++i) {
            QVERIFY(icmp.port_unreachable(client_port(), relay_port));
            const QByteArray call_id = "icmp-" + QByteArray::number(count) + "-" + QByteArray::number(i);
            QVERIFY(peer.send(peer.request("OPTIONS", client_uri(), "door-9", call_id), QHostAddress::LocalHost,
                              relay_port));
            answered += peer.final_status(call_id, 5000) == 200 ? 1 : 0;
            const qint64 due = qint64(spread_ms) * (i + 1) / count;
            if (spent.elapsed() < due)
                QTest::qWait(int(due - spent.elapsed()));
        }
        const int invite = stranger_status("INVITE", client_uri(), client_port(), sdp_offer(1), 5000);
        const bool opened = facade->call_window() != nullptr;
        const int big = stranger_status("OPTIONS", client_uri(), client_port(), QByteArray(6000, 'x'), silence_ms);
        disconnect(watch);
        const QStringList lines = siptest::old_log_since(mark);
        qInfo("%d ICMP errors in %lld ms: %d of %d requests through the server answered 200; stranger's INVITE %d, "
              "window %s; 6 KB request %d; states reported %d, state now %s; socket reopened: %s",
              count, spent.elapsed(), answered, count, invite, opened ? "open" : "none", big, int(states.size()),
              qPrintable(facade->state_text()),
              siptest::any_contains(lines, QStringLiteral("reopening")) ? "yes" : "no");
        QCOMPARE(invite, 403);
        QVERIFY(!opened);
        QCOMPARE(big, 0);
        QCOMPARE(answered, count);
        QCOMPARE(facade->state(), uint(db::sip::client::connected));
        for (const uint state : qAsConst(states))
            QCOMPARE(state, uint(db::sip::client::connected));
        QVERIFY(!siptest::any_contains(lines, QStringLiteral("reopening")));
        QVERIFY(boxes.isEmpty());
        QVERIFY(door_rings());
    }

    // The SIP server's name does not resolve when the account is set up: nothing from
    // any host reaches the library (every request to its port gets 403) and nothing
    // registers; once the name resolves the account registers, and another host's
    // requests still get 403.
    void unresolvable_server_fails_closed()
    {
        std::atomic<bool> resolves{false};
        const QString login = QStringLiteral("3107");
        auto second = other_client("client-unresolved", login, [&resolves](const QString&) {
            return resolves.load() ? QStringLiteral("127.0.0.1") : QString();
        });
        QVERIFY(second);
        QVERIFY(server.sip_clear());
        second->set_server(QStringLiteral("localhost"), QString::number(relay_port), login, client_secret);
        second->init();
        QTRY_VERIFY_WITH_TIMEOUT(second->sip_client()->sip_port() > 0, wait_ms);
        const int port = second->sip_client()->sip_port();
        QTest::qWait(3000);
        sip_peer local;
        QVERIFY(local.bound);
        QVERIFY(local.send(local.request("OPTIONS", uri_of(login), "door-9", "unresolved-options"),
                           QHostAddress::LocalHost, port));
        const int from_server_host = local.final_status("unresolved-options", 5000);
        const int stranger = stranger_status("INVITE", uri_of(login), port, sdp_offer(1), 5000);
        const bool opened = second->call_window() != nullptr;
        int registers = 0;
        for (const testsupport::sip_datagram& d : siptest::requests_of(server, QStringLiteral("REGISTER")))
            registers += d.header("from").contains(login) ? 1 : 0;
        const uint state_before = second->state();
        qInfo("unresolved: OPTIONS from the server's host %d, stranger's INVITE %d, window %s, %d REGISTERs, state %s",
              from_server_host, stranger, opened ? "open" : "none", registers,
              qPrintable(db::sip::client::state_text(state_before)));
        if (IncomingCallWidget* left = second->call_window())
            left->close();
        QCOMPARE(from_server_host, 403);
        QCOMPARE(stranger, 403);
        QVERIFY(!opened);
        QCOMPARE(registers, 0);
        QVERIFY(state_before != uint(db::sip::client::connected));

        resolves = true;
        QElapsedTimer registering;
        registering.start();
        QTRY_COMPARE_WITH_TIMEOUT(second->state(), uint(db::sip::client::connected), wait_ms);
        const int later = stranger_status("INVITE", uri_of(login), port, sdp_offer(1), 5000);
        qInfo("resolved: connected after %lld ms; stranger's INVITE %d, window %s", registering.elapsed(), later,
              second->call_window() ? "open" : "none");
        QCOMPARE(later, 403);
        QVERIFY(second->call_window() == nullptr);
        QVERIFY(boxes.isEmpty());
    }

    // The library opens its socket anew when a read of it fails (here: the socket
    // connected to a port where nothing listens any more, and a datagram sent there,
    // so that the system's "port unreachable" fails the next read). The new socket is gated
    // at its first read: another host's INVITE gets 403 and opens nothing, its 6 KB
    // request gets no answer, and the door's call still rings.
    void reopened_socket_keeps_the_gate()
    {
        const int port = client_port();
        // The library's socket of its port, as it is now.
        const auto library_socket = [port] {
            int found = -1;
            const QStringList entries = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
            for (const QString& entry : entries) {
                const int fd = entry.toInt();
                int type = 0;
                socklen_t type_size = sizeof type;
                sockaddr_in bound{};
                socklen_t bound_size = sizeof bound;
                if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &type_size) == 0 && type == SOCK_DGRAM
                    && ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &bound_size) == 0
                    && bound.sin_family == AF_INET && ntohs(bound.sin_port) == port)
                    found = fd;
            }
            return found;
        };
        const qint64 mark = testsupport::journal_mark();
        const auto reopened = [mark] {
            return siptest::any_contains(siptest::old_log_since(mark), QStringLiteral("reopening"));
        };
        // The socket connected to a port of this host whose socket then closes: the
        // datagram sent there comes back as "port unreachable", which the socket
        // keeps as its error until its next read or send; a datagram from that port
        // (the only one a connected socket takes) makes the library read. A send of
        // the library on that socket first (a keep-alive, a retransmission) would
        // take the error instead (the send fails with it) and nothing would reopen:
        // the error is then made again.
        int made = 0;
        QElapsedTimer trying;
        trying.start();
        while (!reopened() && !trying.hasExpired(wait_ms)) {
            const int fd = library_socket();
            QVERIFY(fd >= 0);
            auto peer = std::make_unique<sip_peer>();
            QVERIFY(peer->bound);
            const quint16 nowhere = peer->socket.localPort();
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            to.sin_port = htons(nowhere);
            QVERIFY(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0);
            peer.reset();
            QVERIFY(::send(fd, "x", 1, 0) == 1);
            ++made;
            // The error is there (a look that does not take it), or already read.
            pollfd look{fd, 0, 0};
            (void)QTest::qWaitFor([&] { return reopened() || (::poll(&look, 1, 0) == 1 && (look.revents & POLLERR)); },
                                  2000);
            QUdpSocket again;
            QVERIFY(again.bind(QHostAddress(QHostAddress::LocalHost), nowhere));
            QVERIFY(again.writeDatagram(QByteArray("\r\n\r\n"), QHostAddress(QHostAddress::LocalHost), quint16(port))
                    == 4);
            (void)QTest::qWaitFor(reopened, 5000);
        }
        QVERIFY(reopened());
        // The library writes "reopening" before it closes the old socket and binds the
        // new one: a datagram sent in between finds no socket on the port and is lost
        // (a real caller sends its request again; this test's stranger sends it once).
        // The gate's line says the new socket is bound and gated.
        const bool bound_at_once = library_socket() >= 0;
        const auto gated_again = [mark] {
            return siptest::any_contains(siptest::old_log_since(mark), QStringLiteral("the gate is on it again"));
        };
        const bool gated_at_once = gated_again();
        QTRY_VERIFY_WITH_TIMEOUT(gated_again(), wait_ms);
        QVERIFY(library_socket() >= 0);
        QCOMPARE(client_port(), port);
        const int invite = stranger_status("INVITE", client_uri(), port, sdp_offer(1), 5000);
        const bool opened = facade->call_window() != nullptr;
        const int big = stranger_status("OPTIONS", client_uri(), port, QByteArray(6000, 'x'), silence_ms);
        const QStringList lines = siptest::old_log_since(mark);
        qInfo("socket reopened (read errors made: %d; when seen, new socket bound: %s, gated: %s); stranger's INVITE "
              "%d, window %s; 6 KB request %d; gate on the new socket: %s",
              made, bound_at_once ? "yes" : "no", gated_at_once ? "yes" : "no", invite,
              opened ? "open" : "none", big,
              siptest::any_contains(lines, QStringLiteral("the gate is on it again")) ? "yes" : "no");
        QCOMPARE(invite, 403);
        QVERIFY(!opened);
        QCOMPARE(big, 0);
        QVERIFY(siptest::any_contains(lines, QStringLiteral("the gate is on it again")));
        QVERIFY(boxes.isEmpty());
        QVERIFY(door_rings());
    }

    // A core started for the device lists alone listens with no account: what comes
    // to its port, from any host, gets 403 and reaches nothing.
    void device_list_core_refuses()
    {
        auto lists = other_client("client-lists", QStringLiteral("3108"));
        QVERIFY(lists);
        lists->input_devices();
        const int port = lists->sip_client()->sip_port();
        QVERIFY(port > 0);
        sip_peer local;
        QVERIFY(local.bound);
        QVERIFY(local.send(local.request("OPTIONS", uri_of("3108"), "door-9", "lists-options"), QHostAddress::LocalHost,
                           port));
        const int from_server_host = local.final_status("lists-options", 5000);
        const int stranger = stranger_status("INVITE", uri_of("3108"), port, sdp_offer(1), 5000);
        qInfo("device-list core: OPTIONS from the server's host %d, stranger's INVITE %d", from_server_host, stranger);
        QCOMPARE(from_server_host, 403);
        QCOMPARE(stranger, 403);
        QVERIFY(lists->call_window() == nullptr);
    }
};

VELUNAR_TEST(sip_hostile_test)
#include "test_sip_hostile.moc"
