#include "sse_fixture.h"

#include "core/logs/record.h"
#include "core/utils/manual_clock.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <memory>

using db::events::sse_connection;
using ssetest::holds;
using ssetest::journal_since;

namespace {

const QString secret_session = QStringLiteral("a1b2c3d4e5f60718293a4b5c6d7e8f90");

int socket_option(QAbstractSocket* socket, int level, int name)
{
    int value = -1;
    socklen_t size = sizeof(value);
    if (getsockopt(static_cast<int>(socket->socketDescriptor()), level, name, &value, &size) != 0)
        return -2;
    return value;
}

// A loopback listener that hands the test each accepted socket.
struct raw_peer {
    QTcpServer listener;
    QTcpSocket* peer = nullptr;

    bool listen() { return listener.listen(QHostAddress::LocalHost); }
    QUrl url(const QString& session = secret_session) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/events/%2").arg(listener.serverPort()).arg(session));
    }
    // Both ends live on this thread, so waiting runs the event loop.
    bool accept()
    {
        QElapsedTimer timer;
        timer.start();
        while (!listener.hasPendingConnections() && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        peer = listener.nextPendingConnection();
        return peer != nullptr;
    }
    // Reads until the request head is complete.
    QByteArray request()
    {
        QByteArray bytes;
        QElapsedTimer timer;
        timer.start();
        while (!bytes.endsWith("\r\n\r\n") && timer.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            bytes += peer->readAll();
        }
        return bytes;
    }
};

QByteArray chunk(const QByteArray& payload)
{
    return QByteArray::number(payload.size(), 16) + "\r\n" + payload + "\r\n";
}

} // namespace

class sse_connection_test : public QObject
{
    Q_OBJECT

    // Connects to the test server's stream; true once it is up and served.
    bool open_stream(sse_connection& connection, ssetest::recorder& calls)
    {
        calls.attach(connection);
        connection.connect(QUrl(server.base_url().toString() + "/events/" + session), false);
        return QTest::qWaitFor(
            [&] { return calls.calls == QStringList{"status true"} && server.events_open() == 1; },
            testsupport::event_deadline_ms);
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        session = server.login(QStringLiteral("op"), QStringLiteral("p&ss w+rd%"));
        QVERIFY(!session.isEmpty());
    }

    void cleanup()
    {
        server.events_close();
        server.events_mode(true, 200);
    }

    // The request goes out exactly; the session id reaches the socket only.
    void request_and_keep_alive()
    {
        raw_peer peer;
        QVERIFY(peer.listen());
        const qint64 mark = testsupport::journal_mark();
        sse_connection connection{QString()};
        ssetest::recorder calls;
        calls.attach(connection);
        connection.connect(peer.url(), false);
        QVERIFY(peer.accept());
        QCOMPARE(peer.request(),
                 "GET /events/" + secret_session.toLatin1()
                     + " HTTP/1.1\r\nAccept: text/event-stream\r\nConnection: keep-alive\r\nHost: 127.0.0.1\r\n"
                       "User-Agent: VelunarApp\r\n\r\n");

        QAbstractSocket* socket = connection.current_socket();
        QVERIFY(socket);
        QCOMPARE(socket_option(socket, SOL_SOCKET, SO_KEEPALIVE), 1);
        QCOMPARE(socket_option(socket, IPPROTO_TCP, TCP_KEEPIDLE), 5);
        QCOMPARE(socket_option(socket, IPPROTO_TCP, TCP_KEEPINTVL), 10);
        QCOMPARE(socket_option(socket, IPPROTO_TCP, TCP_KEEPCNT), 2);

        peer.peer->write("HTTP/1.1 204 No Content\r\n\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(calls.calls, QStringList{"status true"}, testsupport::event_deadline_ms);
        const QStringList journal = journal_since(mark, logs::category::events);
        QVERIFY(holds(journal, QStringLiteral("HTTP code 204, SSE connection is now established")));
        QVERIFY(holds(journal, QStringLiteral("GET /events/hidden HTTP/1.1")));
        QVERIFY(holds(journal, QStringLiteral("127.0.0.1/events/hidden |")));
        QVERIFY(!holds(testsupport_all_since(mark), secret_session));

        // From connect to the accepted head these records and no others, each with
        // its function (multi-line records by their first line).
        QStringList records;
        for (QString text : journal) {
            text.remove(0, text.indexOf(QStringLiteral(" | ")) + 3);
            records << text.section(QStringLiteral(" | "), 0, 1).replace(QRegularExpression("0x[0-9a-f]+"), "0x*");
        }
        QCOMPARE(records,
                 (QStringList{"connect | SSE instance signals connected for 0x*",
                              "s_connected | SSE socket is now connected. Setting up socket parameters and sending "
                              "request…",
                              "setup_tcp_keepalive | SSE TCP Keep-Alive option configuration: 5s wait, 10s interval, 2 "
                              "max failures",
                              "s_connected | HTTP request headers sent", "s_connected | GET /events/hidden HTTP/1.1",
                              "process_headers | Got HTTP response headers",
                              "process_headers | HTTP/1.1 204 No Content",
                              "process_headers | HTTP code 204, SSE connection is now established"}));
    }

    void keep_alive_disabled()
    {
        raw_peer peer;
        QVERIFY(peer.listen());
        const qint64 mark = testsupport::journal_mark();
        sse_connection connection{QString()};
        sse_connection::keep_alive_settings off;
        off.enabled = false;
        connection.set_keep_alive(off);
        connection.connect(peer.url(), false);
        QVERIFY(peer.accept());
        peer.request();
        QTRY_VERIFY_WITH_TIMEOUT(holds(journal_since(mark, logs::category::events),
                                       QStringLiteral("TCP Keep-Alive option is disabled for SSE by application settings")),
                                 testsupport::event_deadline_ms);
        QCOMPARE(socket_option(connection.current_socket(), SOL_SOCKET, SO_KEEPALIVE), 0);
    }

    // Every valid event once, in order, chunked or plain; the invalid one is counted.
    void stream_data()
    {
        QTest::addColumn<bool>("chunked");
        QTest::newRow("chunked") << true;
        QTest::newRow("plain") << false;
    }

    void stream()
    {
        QFETCH(bool, chunked);
        QVERIFY(server.events_mode(chunked));
        const qint64 mark = testsupport::journal_mark();
        sse_connection connection{QString()};
        ssetest::recorder calls;
        QVERIFY(open_stream(connection, calls));

        // Each push is read before the next goes out: how many reads bring several
        // packets must not depend on how the loopback coalesces writes.
        const auto push = [&](const QByteArray& data) {
            const quint64 wire = chunked ? quint64(QByteArray::number(data.size(), 16).size() + 2 + data.size() + 2)
                                         : quint64(data.size());
            const quint64 expected = connection.bytes_received + wire;
            return server.events_push(data) == 1
                && QTest::qWaitFor([&] { return connection.bytes_received >= expected; });
        };
        const QByteArray first = "data: {\"ID\": 11, \"EventSubjectID\": 121}\r\n\r\n";
        QVERIFY(push(first.left(7)));
        QVERIFY(push(first.mid(7, 12)));
        QVERIFY(push(first.mid(19)));
        QVERIFY(push("data: {\"ID\": 12}\n\ndata: {\"ID\": 13\n\n"));
        QVERIFY(push("data:{\"ID\": 14}\n\ndata: {\"ID\": 15}\n\n"));
        QTRY_COMPARE_WITH_TIMEOUT(calls.ids(), (QList<quint64>{11, 12, 15}), testsupport::event_deadline_ms);
        QCOMPARE(connection.parse_errors, quint64(1));
        QCOMPARE(connection.events_received, quint64(3));
        QCOMPARE(connection.last_event_id, quint64(15));
        // Two reads brought two events each.
        QCOMPARE(connection.multi_packets, quint64(2));
        QCOMPARE(calls.events.at(0)->subject_id, 121);
        const QStringList journal = journal_since(mark, logs::category::events);
        QVERIFY(holds(journal, QStringLiteral("JSON parse error")));
        QVERIFY(holds(journal, QStringLiteral("Parsing splitted data returned error")));
        QVERIFY(holds(journal, QStringLiteral("process_data | Multiple data packets received")));
        QVERIFY(!holds(testsupport_all_since(mark), session));
        // No server of that ident is registered here: no status rows.
        QVERIFY(connection.status_info().isEmpty());

        // The server ends the stream: the last chunk, or the close of a plain body.
        QCOMPARE(server.events_close(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(calls.calls.contains(QStringLiteral("status false")), testsupport::event_deadline_ms);
        QCOMPARE(connection.state(), sse_connection::connection_state::disconnected);
        // The end of the stream writes no record of its own.
        QVERIFY(!holds(journal_since(mark, logs::category::events), QStringLiteral("Last chunk")));
    }

    // A server that closes the connection after the request and before any byte of
    // its answer (its idle time-out came first) gets the request again at once on a
    // new connection, without a loss reported; the third such close in a row fails.
    void unanswered_request_goes_out_again_data()
    {
        QTest::addColumn<int>("closes");
        QTest::addColumn<QString>("how");
        QTest::newRow("one close") << 1 << "close";
        QTest::newRow("two resets") << 2 << "reset";
        QTest::newRow("three closes fail") << 3 << "close";
    }

    void unanswered_request_goes_out_again()
    {
        QFETCH(int, closes);
        QFETCH(QString, how);
        QVERIFY(server.clear_raw());
        testsupport::raw_script refused;
        refused.expect_head().count(closes);
        if (how == QLatin1String("reset"))
            refused.reset();
        else
            refused.close();
        QVERIFY(server.add_raw_script(refused));
        QVERIFY(server.add_raw_script(testsupport::raw_script().expect_head().write(
            "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\ndata: {\"ID\": 5}\n\n").hold()));
        sse_connection connection{QString()};
        ssetest::recorder calls;
        calls.attach(connection);
        connection.connect(QUrl(QStringLiteral("http://127.0.0.1:%1/events/s").arg(server.raw_port())), false);
        if (closes <= sse_connection::unanswered_resends) {
            QTRY_COMPARE_WITH_TIMEOUT(calls.calls, (QStringList{"status true", "data 5"}),
                                      testsupport::event_deadline_ms);
            QCOMPARE(server.raw_connections().size(), closes + 1);
            for (const testsupport::raw_connection& c : server.raw_connections())
                QVERIFY(c.received.startsWith("GET /events/s HTTP/1.1\r\n"));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(calls.calls.contains(QStringLiteral("status false")),
                                     testsupport::event_deadline_ms);
            QCOMPARE(calls.calls.first(), QStringLiteral("status false"));
            QCOMPARE(connection.state(), sse_connection::connection_state::disconnected);
            QCOMPARE(server.raw_connections().size(), 3);
        }
        connection.disconnect();
        QVERIFY(server.clear_raw());
    }

    // A 50 MB event (a picture of subject 512) is skipped to its end and logged once;
    // the stream stays up and the ten events behind it arrive.
    void oversize_event_keeps_the_stream()
    {
        const qint64 mark = testsupport::journal_mark();
        sse_connection connection{QString()};
        ssetest::recorder calls;
        QVERIFY(open_stream(connection, calls));

        const QByteArray picture = QByteArray(50 * 1024 * 1024 / 4 * 3, '\x5a').toBase64();
        const QByteArray large = "data: {\"ID\": 900, \"EventSubjectID\": 512, \"Param\": {\"Image\": \"" + picture
                                 + "\"}}\n\n";
        // The control interface takes bodies of a few MiB: the event goes out in pieces.
        constexpr int piece = 2 * 1024 * 1024;
        for (int at = 0; at < large.size(); at += piece)
            QCOMPARE(server.events_push(large.mid(at, piece)), 1);
        QByteArray behind;
        for (int i = 1; i <= 10; ++i)
            behind += "data: {\"ID\": " + QByteArray::number(900 + i) + ", \"EventSubjectID\": 126}\n\n";
        QCOMPARE(server.events_push(behind), 1);

        QList<quint64> expected;
        for (int i = 1; i <= 10; ++i)
            expected << quint64(900 + i);
        QTRY_COMPARE_WITH_TIMEOUT(calls.ids(), expected, testsupport::process_deadline_ms);
        QCOMPARE(calls.calls.first(), QStringLiteral("status true"));
        QVERIFY(!calls.calls.contains(QStringLiteral("status false")));
        QVERIFY(connection.is_connected());
        int logged = 0;
        for (const QString& text : journal_since(mark, logs::category::events))
            logged += text.contains(QStringLiteral("exceeds")) ? 1 : 0;
        QCOMPARE(logged, 1);
        QVERIFY(holds(journal_since(mark, logs::category::events),
                      QStringLiteral("Event of %1 bytes exceeds 4194304 bytes: skipped").arg(large.size() - 1)));
    }

    // Several packets in one read, counted the way the status table shows them: a
    // read of two chunks counts once and each chunk of several events once more.
    void multiple_packets_in_one_read()
    {
        raw_peer peer;
        QVERIFY(peer.listen());
        const qint64 mark = testsupport::journal_mark();
        sse_connection connection{QString()};
        ssetest::recorder calls;
        calls.attach(connection);
        connection.connect(peer.url(), false);
        QVERIFY(peer.accept());
        peer.request();
        peer.peer->write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(calls.calls, QStringList{"status true"}, testsupport::event_deadline_ms);
        peer.peer->write(chunk("data: {\"ID\": 1}\n\n"));
        QTRY_COMPARE_WITH_TIMEOUT(calls.ids(), QList<quint64>{1}, testsupport::event_deadline_ms);
        QCOMPARE(connection.multi_packets, quint64(0));
        peer.peer->write(chunk("data: {\"ID\": 2}\n\ndata: {\"ID\": 3}\n\n")
                         + chunk("data: {\"ID\": 4}\n\ndata: {\"ID\": 5}\n\n"));
        QTRY_COMPARE_WITH_TIMEOUT(calls.ids(), (QList<quint64>{1, 2, 3, 4, 5}), testsupport::event_deadline_ms);
        QCOMPARE(connection.multi_packets, quint64(3));
        QVERIFY(holds(journal_since(mark, logs::category::events),
                      QStringLiteral("process_data | Multiple data packets received")));
    }

    // Refused answers end as failed connects: status false only on a first
    // attempt, then closed; never status true.
    void refused_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("session");
        QTest::addColumn<quint64>("reconnects");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QStringList>("calls");
        const QStringList first{"status false", "closed"};
        QTest::newRow("401 unknown session") << 200 << "nobody" << quint64(0) << "Bad HTTP code: 401 (Unauthorized)" << first;
        QTest::newRow("301") << 301 << QString() << quint64(0) << "Unsupported HTTP code: 301 (Moved Permanently)" << first;
        QTest::newRow("404 on a reconnect") << 404 << QString() << quint64(2) << "Bad HTTP code: 404 (Not Found)"
                                            << QStringList{"closed"};
    }

    void refused()
    {
        QFETCH(int, status);
        QFETCH(QString, session);
        QFETCH(quint64, reconnects);
        QFETCH(QString, logged);
        QFETCH(QStringList, calls);
        QVERIFY(server.events_mode(true, status));
        const qint64 mark = testsupport::journal_mark();
        sse_connection connection{QString()};
        connection.reconnects = reconnects;
        ssetest::recorder record;
        record.attach(connection);
        connection.connect(QUrl(server.base_url().toString() + "/events/"
                                + (session.isEmpty() ? this->session : session)),
                           false);
        QTRY_COMPARE_WITH_TIMEOUT(record.calls, calls, testsupport::event_deadline_ms);
        QCOMPARE(connection.state(), sse_connection::connection_state::disconnected);
        QVERIFY(holds(journal_since(mark, logs::category::events), logged));
    }

    // A framing fault closes an established stream.
    void framing_faults_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("logged");
        QTest::newRow("size line not hex") << QByteArray("zz\r\n") << "Bad chunk size line";
        QTest::newRow("chunk past the bound")
            << QByteArray::number(db::events::sse_framing::max_chunk_bytes + 1, 16) + "\r\n" << "exceeds";
    }

    void framing_faults()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, logged);
        raw_peer peer;
        QVERIFY(peer.listen());
        const qint64 mark = testsupport::journal_mark();
        sse_connection connection{QString()};
        ssetest::recorder calls;
        calls.attach(connection);
        connection.connect(peer.url(), false);
        QVERIFY(peer.accept());
        peer.request();
        peer.peer->write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk("data: {\"ID\": 1}\n\n") + body);
        QTRY_COMPARE_WITH_TIMEOUT(calls.calls, (QStringList{"status true", "data 1", "status false", "closed"}),
                                  testsupport::event_deadline_ms);
        QVERIFY(holds(journal_since(mark, logs::category::events), logged));
        QTRY_COMPARE_WITH_TIMEOUT(peer.peer->state(), QAbstractSocket::UnconnectedState,
                                  testsupport::event_deadline_ms);
    }

    // Over TLS: an untrusted certificate stops the stream unless errors are ignored.
    void tls_data()
    {
        QTest::addColumn<bool>("ignore");
        QTest::newRow("checked") << false;
        QTest::newRow("ignored") << true;
    }

    void tls()
    {
        QFETCH(bool, ignore);
        testsupport::temp_dir dir;
        testsupport::tls_files files;
        QString error;
        QVERIFY2(testsupport::make_self_signed_certificate(dir.path(), files, &error), qPrintable(error));
        testsupport::test_server secure;
        QVERIFY2(secure.start_tls(files), qPrintable(secure.error_text()));
        const QString sid = secure.login(QStringLiteral("op"), QStringLiteral("p&ss w+rd%"));
        QVERIFY(!sid.isEmpty());
        const qint64 mark = testsupport::journal_mark();
        sse_connection connection{QString()};
        ssetest::recorder calls;
        calls.attach(connection);
        connection.connect(QUrl(secure.base_url().toString() + "/events/" + sid), ignore);
        if (ignore) {
            QTRY_COMPARE_WITH_TIMEOUT(calls.calls, QStringList{"status true"}, testsupport::event_deadline_ms);
            QTRY_COMPARE_WITH_TIMEOUT(secure.events_open(), 1, testsupport::event_deadline_ms);
            QCOMPARE(secure.events_push("data: {\"ID\": 3}\n\n"), 1);
            QTRY_COMPARE_WITH_TIMEOUT(calls.ids(), QList<quint64>{3}, testsupport::event_deadline_ms);
            QVERIFY(holds(journal_since(mark, logs::category::events), QStringLiteral("Ignoring SSL errors during handshake")));
            secure.events_close();
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(calls.calls, (QStringList{"status false", QStringLiteral("error %1").arg(int(QAbstractSocket::SslHandshakeFailedError))}),
                                      testsupport::event_deadline_ms);
            const QStringList journal = journal_since(mark, logs::category::events);
            QVERIFY(holds(journal, QStringLiteral("SSL error: ")));
            QVERIFY(holds(journal, QStringLiteral("Self signed:    yes")));
        }
        QVERIFY(!holds(testsupport_all_since(mark), sid));
    }

    // A server that accepts and stays silent, or never ends its response head, fails
    // the attempt at the head deadline, as a lost connection does: an error record,
    // status false on a first attempt, the error callback (its owner reconnects).
    // A head that comes in time is not cut.
    void hung_server_fails_at_the_head_deadline_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<quint64>("reconnects");
        QTest::addColumn<QStringList>("calls");
        const QStringList first{"status false", "error 5"};
        QTest::newRow("silent") << QByteArray() << quint64(0) << first;
        QTest::newRow("head never ended") << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n")
                                          << quint64(0) << first;
        QTest::newRow("silent on a reconnect") << QByteArray() << quint64(3) << QStringList{"error 5"};
        QTest::newRow("head in time") << QByteArray("HTTP/1.1 200 OK\r\n\r\n") << quint64(0)
                                      << QStringList{"status true"};
    }
    void hung_server_fails_at_the_head_deadline()
    {
        QFETCH(QByteArray, sent);
        QFETCH(quint64, reconnects);
        QFETCH(QStringList, calls);
        raw_peer peer;
        QVERIFY(peer.listen());
        utils::manual_clock clock;
        const qint64 mark = testsupport::journal_mark();
        sse_connection connection{QString(), &clock};
        connection.reconnects = reconnects;
        ssetest::recorder record;
        record.attach(connection);
        connection.connect(peer.url(), false);
        QVERIFY(peer.accept());
        peer.request();
        if (!sent.isEmpty()) {
            peer.peer->write(sent);
            QTRY_VERIFY_WITH_TIMEOUT(connection.bytes_received == quint64(sent.size()), testsupport::event_deadline_ms);
        }
        clock.advance(sse_connection::head_timeout_ms - 1);
        const bool in_time = calls.contains(QStringLiteral("status true"));
        QCOMPARE(connection.state(), in_time ? sse_connection::connection_state::connected
                                             : sse_connection::connection_state::connecting);
        clock.advance(1);
        QCOMPARE(record.calls, calls);
        if (in_time)
            return;
        QCOMPARE(connection.state(), sse_connection::connection_state::disconnected);
        QVERIFY(holds(journal_since(mark, logs::category::events),
                      QStringLiteral("Error 5: No response head within 30000 ms")));
        QTRY_COMPARE_WITH_TIMEOUT(peer.peer->state(), QAbstractSocket::UnconnectedState,
                                  testsupport::event_deadline_ms);
    }

    void bad_scheme_and_second_connect()
    {
        const qint64 mark = testsupport::journal_mark();
        sse_connection connection{QString()};
        connection.connect(QUrl(QStringLiteral("ftp://127.0.0.1/events/x")), false);
        QCOMPARE(connection.state(), sse_connection::connection_state::disconnected);
        raw_peer peer;
        QVERIFY(peer.listen());
        connection.connect(peer.url(), false);
        connection.connect(peer.url(), false);
        const QStringList journal = journal_since(mark, logs::category::events);
        QVERIFY(holds(journal, QStringLiteral("Bad target protocol: ftp")));
        QVERIFY(holds(journal, QStringLiteral("Unable to connect: not disconnected")));
    }

private:
    static QStringList testsupport_all_since(qint64 mark)
    {
        QStringList all;
        for (int category = 0; category < 32; ++category)
            all += journal_since(mark, category);
        return all;
    }

    testsupport::test_server server;
    QString session;
};

VELUNAR_TEST(sse_connection_test)
#include "test_sse_connection.moc"
