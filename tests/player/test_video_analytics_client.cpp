// The analytics event client against the test server's raw listener (plain and TLS)
// and its hanging port, on a manual clock: the request bytes, responses split and
// joined in every way, refused responses, silence, TLS, connect time-outs and the
// schedule of retries until the client gives up.
#include "core/logs/journal.h"
#include "core/utils/manual_clock.h"
#include "player/video_analytics_client.h"
#include "player/video_analytics_responses.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslSocket>
#include <QtTest/QtTest>

#include <memory>

namespace {

const QByteArray request = "GET /va/12/live HTTP/1.1\r\nConnection: keep-alive\r\n\r\n";

QByteArray response(const QByteArray& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
           + "\r\n\r\n" + body;
}

// The analytics records since mark, one entry per record and repeat.
QStringList analytics_records(qint64 mark)
{
    QStringList out;
    for (const logs::record& r : testsupport::journal_records_since(mark, logs::category::analytics)) {
        for (qint64 i = 0; i <= r.repeats; ++i)
            out << r.lines.join(QLatin1Char('\n'));
    }
    return out;
}

int count_of(const QStringList& records, const QString& text)
{
    return static_cast<int>(std::count(records.begin(), records.end(), text));
}

// True while the client has a connection or a connect under way (sockets it let go
// are deleted first).
bool has_socket(VideoAnalyticsClient& client)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !client.findChildren<QSslSocket*>().isEmpty();
}

struct received {
    QStringList bodies;
    void follow(VideoAnalyticsClient& client)
    {
        QObject::connect(&client, &VideoAnalyticsClient::dataReceived, &client, [this](const QString& d) { bodies << d; });
    }
};

} // namespace

class test_video_analytics_client : public QObject
{
    Q_OBJECT

    testsupport::test_server server;
    std::unique_ptr<utils::manual_clock> clock;
    qint64 mark = 0;

    QString address() { return QStringLiteral("http://127.0.0.1:%1/rtsp/12/live").arg(server.raw_port()); }

    // The bytes the client sent on the raw connection of that index, once it ended:
    // the client is stopped first, so that nothing more can come.
    QByteArray sent_bytes(VideoAnalyticsClient& client, int index = 0)
    {
        client.stop();
        QList<testsupport::raw_connection> all;
        const bool ended = QTest::qWaitFor([&] {
            all = server.raw_connections();
            return all.size() > index && !all.at(index).open;
        });
        return ended ? all.at(index).received : QByteArray("(still open)");
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        QVERIFY(server.raw_port() > 0);
    }

    void init()
    {
        QVERIFY(server.clear_raw());
        clock = std::make_unique<utils::manual_clock>();
        mark = testsupport::journal_mark();
    }

    void port_rule_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");
        QTest::newRow("http") << "http://127.0.0.1/rtsp/1" << 80;
        QTest::newRow("https") << "https://127.0.0.1/rtsp/1" << 443;
        QTest::newRow("rtsp") << "rtsp://127.0.0.1/rtsp/1" << 554;
        QTest::newRow("other scheme") << "flv://127.0.0.1/rtsp/1" << 80;
        QTest::newRow("given port") << "rtsp://127.0.0.1:8554/rtsp/1" << 8554;
    }
    void port_rule()
    {
        QFETCH(QString, address);
        QFETCH(int, port);
        QCOMPARE(int(VideoAnalyticsClient::port_for(QUrl(address))), port);
    }

    // The exact request, the body of one response split over three writes (inside a
    // letter's UTF-8 bytes too) handed on once, then the next request.
    void request_and_split_response()
    {
        const QByteArray body = QStringLiteral("{\"Name\":\"Люди\"}").toUtf8();
        const QByteArray whole = response(body);
        const int cut1 = whole.indexOf("\r\n\r\n") + 6;
        const int cut2 = whole.indexOf("\xd1") + 1;
        QVERIFY(server.add_raw_script(testsupport::raw_script()
                                          .expect_head()
                                          .write(whole.left(cut1))
                                          .wait(100)
                                          .write(whole.mid(cut1, cut2 - cut1))
                                          .wait(100)
                                          .write(whole.mid(cut2))
                                          .expect_head()
                                          .hold()));
        VideoAnalyticsClient client(nullptr, clock.get());
        received got;
        got.follow(client);
        client.start(address());
        QTRY_COMPARE_WITH_TIMEOUT(got.bodies.size(), 1, testsupport::event_deadline_ms);
        QCOMPARE(got.bodies.first(), QString::fromUtf8(body));
        clock->advance(VideoAnalyticsClient::min_request_interval_ms);
        QTRY_COMPARE_WITH_TIMEOUT(server.raw_connections().value(0).received, request + request,
                                  testsupport::event_deadline_ms);
        QCOMPARE(sent_bytes(client), request + request);

        const QStringList records = analytics_records(mark);
        QCOMPARE(records.value(0), QStringLiteral("va client start. url = %1").arg(address()));
        QVERIFY(records.contains(QStringLiteral("va received events")));
        QVERIFY(records.contains(QStringLiteral("data: ") + QString::fromUtf8(body)));
        QCOMPARE(records.last(), QStringLiteral("va client stop. url = %1").arg(address()));
    }

    // Two responses in one write: both handed on, in order; one request was in
    // flight, so one request follows.
    void two_responses_in_one_write()
    {
        QVERIFY(server.add_raw_script(
            testsupport::raw_script().expect_head().write(response("[1]") + response("[2]")).expect_head().hold()));
        VideoAnalyticsClient client(nullptr, clock.get());
        received got;
        got.follow(client);
        client.start(address());
        QTRY_COMPARE_WITH_TIMEOUT(got.bodies.size(), 2, testsupport::event_deadline_ms);
        QCOMPARE(got.bodies, (QStringList{"[1]", "[2]"}));
        clock->advance(VideoAnalyticsClient::min_request_interval_ms);
        QTRY_COMPARE_WITH_TIMEOUT(server.raw_connections().value(0).received, request + request,
                                  testsupport::event_deadline_ms);
        clock->advance(VideoAnalyticsClient::min_request_interval_ms);
        QCOMPARE(sent_bytes(client), request + request);
    }

    // A server that answers at once is asked again only min_request_interval_ms
    // after the last request started; when that time has passed already, at once.
    void requests_are_paced()
    {
        QVERIFY(server.add_raw_script(testsupport::raw_script()
                                          .expect_head()
                                          .write(response("[1]"))
                                          .expect_head()
                                          .wait(1000)
                                          .write(response("[2]"))
                                          .expect_head()
                                          .hold()));
        VideoAnalyticsClient client(nullptr, clock.get());
        received got;
        got.follow(client);
        client.start(address());
        QTRY_COMPARE_WITH_TIMEOUT(got.bodies.size(), 1, testsupport::event_deadline_ms);
        QTest::qWait(50); // a request sent at once would reach the server meanwhile
        QCOMPARE(server.raw_connections().value(0).received, request);
        clock->advance(VideoAnalyticsClient::min_request_interval_ms - 1);
        QTest::qWait(50);
        QCOMPARE(server.raw_connections().value(0).received, request);
        clock->advance(1);
        QTRY_COMPARE_WITH_TIMEOUT(server.raw_connections().value(0).received, request + request,
                                  testsupport::event_deadline_ms);

        // The answer takes longer than the interval: the next request goes at once.
        clock->advance(VideoAnalyticsClient::min_request_interval_ms + 50);
        QTRY_COMPARE_WITH_TIMEOUT(got.bodies.size(), 2, testsupport::event_deadline_ms);
        QTRY_COMPARE_WITH_TIMEOUT(server.raw_connections().value(0).received, request + request + request,
                                  testsupport::event_deadline_ms);
        QCOMPARE(sent_bytes(client), request + request + request);
    }

    // A head that stops inside a line waits for its rest: no request goes out before
    // the response is complete.
    void head_split_inside_a_line()
    {
        QVERIFY(server.add_raw_script(testsupport::raw_script()
                                          .expect_head()
                                          .write("HTTP/1.1 200 OK\r\nContent-Le")
                                          .wait(300)
                                          .write("ngth: 2\r\n\r\n{}")
                                          .expect_head()
                                          .hold()));
        VideoAnalyticsClient client(nullptr, clock.get());
        received got;
        got.follow(client);
        client.start(address());
        QTRY_COMPARE_WITH_TIMEOUT(got.bodies, QStringList{"{}"}, testsupport::event_deadline_ms);
        clock->advance(VideoAnalyticsClient::min_request_interval_ms);
        QTRY_COMPARE_WITH_TIMEOUT(server.raw_connections().value(0).received, request + request,
                                  testsupport::event_deadline_ms);
        QCOMPARE(sent_bytes(client), request + request);
    }

    // A receiver stopping inside dataReceived: the second response of the same read
    // is not handed on, no request follows, and the socket goes safely.
    void stop_inside_data_received()
    {
        QVERIFY(server.add_raw_script(testsupport::raw_script().expect_head().write(response("[1]") + response("[2]")).hold()));
        VideoAnalyticsClient client(nullptr, clock.get());
        received got;
        got.follow(client);
        QObject::connect(&client, &VideoAnalyticsClient::dataReceived, &client, [&client] { client.stop(); });
        client.start(address());
        QTRY_COMPARE_WITH_TIMEOUT(got.bodies.size(), 1, testsupport::event_deadline_ms);
        QCOMPARE(sent_bytes(client), request);
        QVERIFY(!has_socket(client));
        clock->advance(VideoAnalyticsClient::no_response_ms * 2);
        QCOMPARE(got.bodies.size(), 1);
        QVERIFY(!has_socket(client));
    }

    // Responses that are refused count as a failure: the record names the socket's
    // error text, as every failure's does; the connection is dropped and the next
    // one comes after 500 ms; the count starts again with each connection, so a
    // second refusal waits 500 ms too.
    void refused_response_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("404") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        QTest::newRow("no Content-Length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{}");
        QTest::newRow("Content-Length not a number") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2x\r\n\r\n{}");
        QTest::newRow("Content-Length over 4 MiB") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 4194305\r\n\r\n[");
        QTest::newRow("head over 64 KiB") << QByteArray("HTTP/1.1 200 OK\r\nX-Pad: " + QByteArray(64 * 1024, 'a'));
        QTest::newRow("not HTTP/1.1") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\n{}");
        QTest::newRow("no status line") << QByteArray("\r\nContent-Length: 2\r\n\r\n{}");
    }
    void refused_response()
    {
        QFETCH(QByteArray, answer);
        QVERIFY(server.add_raw_script(testsupport::raw_script().expect_head().write(answer).hold().count(2)));
        VideoAnalyticsClient client(nullptr, clock.get());
        received got;
        got.follow(client);
        QSignalSpy gave_up(&client, &VideoAnalyticsClient::error);
        client.start(address());

        // The error record names the socket's error text, whatever the fault.
        const QString record = QStringLiteral("va client error: \"%1\"").arg(QSslSocket().errorString());
        for (int round = 1; round <= 2; ++round) {
            QTRY_COMPARE_WITH_TIMEOUT(count_of(analytics_records(mark), record), round, testsupport::event_deadline_ms);
            QVERIFY(!has_socket(client));
            clock->advance(VideoAnalyticsClient::retry_step_ms - 1);
            QVERIFY(!has_socket(client));
            clock->advance(1);
            QVERIFY(has_socket(client));
        }
        QTRY_COMPARE_WITH_TIMEOUT(server.raw_connections().size(), 3, testsupport::event_deadline_ms);
        QCOMPARE(server.raw_connections().value(1).received, request);
        QVERIFY(got.bodies.isEmpty());
        QCOMPARE(gave_up.count(), 0);
    }

    // Silence after a request, and silence inside a response, past the no-response
    // time: "va client timeout" and a new connection at once.
    void no_response_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("silence") << QByteArray();
        QTest::newRow("half a response") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{\"a\"");
    }
    void no_response()
    {
        QFETCH(QByteArray, answer);
        testsupport::raw_script script;
        script.expect_head();
        if (!answer.isEmpty())
            script.write(answer);
        QVERIFY(server.add_raw_script(script.hold()));
        VideoAnalyticsClient client(nullptr, clock.get());
        received got;
        got.follow(client);
        client.start(address());
        // What the server writes is read by the client before the clock moves.
        QSslSocket* socket = client.findChild<QSslSocket*>();
        QVERIFY(socket);
        QSignalSpy read(socket, &QIODevice::readyRead);
        QTRY_COMPARE_WITH_TIMEOUT(server.raw_connections().value(0).received, request, testsupport::event_deadline_ms);
        if (!answer.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(read.count() > 0, testsupport::event_deadline_ms);

        const QString timeout = QStringLiteral("va client timeout");
        clock->advance(VideoAnalyticsClient::no_response_ms - 1);
        QCOMPARE(count_of(analytics_records(mark), timeout), 0);
        clock->advance(1);
        QCOMPARE(count_of(analytics_records(mark), timeout), 1);
        QTRY_COMPARE_WITH_TIMEOUT(server.raw_connections().size(), 2, testsupport::event_deadline_ms);
        QTRY_COMPARE_WITH_TIMEOUT(server.raw_connections().value(1).received, request, testsupport::event_deadline_ms);
        QVERIFY(got.bodies.isEmpty());
        QVERIFY(!analytics_records(mark).join('\n').contains(QStringLiteral("va client error")));
    }

    // A connect never answered does not hold up the thread: a timer due at once runs
    // first, and the failure comes at the connect time-out.
    void connect_that_hangs()
    {
        const int port = server.hanging_port();
        QVERIFY(port > 0);
        VideoAnalyticsClient client(nullptr, clock.get());
        bool fired = false;
        bool failed_before = false;
        bool still_connecting = false;
        const QString failure = QStringLiteral("Error connecting to 127.0.0.1:%1").arg(port);
        QTimer::singleShot(0, &client, [&] {
            fired = true;
            failed_before = analytics_records(mark).contains(failure);
            const QSslSocket* socket = client.findChild<QSslSocket*>();
            still_connecting = socket && socket->state() == QAbstractSocket::ConnectingState;
        });
        client.start(QStringLiteral("http://127.0.0.1:%1/rtsp/12/live").arg(port));
        QTRY_VERIFY_WITH_TIMEOUT(fired, testsupport::event_deadline_ms);
        QVERIFY(!failed_before);
        QVERIFY(still_connecting);

        clock->advance(VideoAnalyticsClient::connect_timeout_ms - 1);
        QVERIFY(!analytics_records(mark).contains(failure));
        clock->advance(1);
        const QStringList records = analytics_records(mark);
        QCOMPARE(count_of(records, failure), 1);
        QCOMPARE(count_of(records, QStringLiteral("va client error: \"Socket operation timed out\"")), 1);
        QVERIFY(!has_socket(client));
        clock->advance(VideoAnalyticsClient::retry_step_ms);
        QVERIFY(has_socket(client));
    }

    // Failures without a connection: retries after 500, 1000, … 5000 ms, then error()
    // once and nothing more until the next start.
    void gives_up_after_eleven_failures()
    {
        const int port = testsupport::closed_port();
        QVERIFY(port > 0);
        VideoAnalyticsClient client(nullptr, clock.get());
        QSignalSpy gave_up(&client, &VideoAnalyticsClient::error);
        const QString failure = QStringLiteral("Error connecting to 127.0.0.1:%1").arg(port);
        client.start(QStringLiteral("http://127.0.0.1:%1/rtsp/12/live").arg(port));
        for (int failures = 1; failures <= VideoAnalyticsClient::max_retries; ++failures) {
            QTRY_COMPARE_WITH_TIMEOUT(count_of(analytics_records(mark), failure), failures,
                                      testsupport::event_deadline_ms);
            QCOMPARE(gave_up.count(), 0);
            QVERIFY(!has_socket(client));
            clock->advance(failures * VideoAnalyticsClient::retry_step_ms - 1);
            QVERIFY(!has_socket(client));
            clock->advance(1);
            QVERIFY(has_socket(client));
        }
        QTRY_COMPARE_WITH_TIMEOUT(gave_up.count(), 1, testsupport::event_deadline_ms);
        QCOMPARE(count_of(analytics_records(mark), failure), VideoAnalyticsClient::max_retries + 1);
        clock->advance(600000);
        QVERIFY(!has_socket(client));
        QCOMPARE(gave_up.count(), 1);
        QCOMPARE(count_of(analytics_records(mark), failure), VideoAnalyticsClient::max_retries + 1);

        // A new start begins anew.
        client.start(QStringLiteral("http://127.0.0.1:%1/rtsp/12/live").arg(port));
        QTRY_COMPARE_WITH_TIMEOUT(count_of(analytics_records(mark), failure), VideoAnalyticsClient::max_retries + 2,
                                  testsupport::event_deadline_ms);
        clock->advance(VideoAnalyticsClient::retry_step_ms);
        QVERIFY(has_socket(client));
        QCOMPARE(gave_up.count(), 1);
    }

    // "https" speaks TLS with the default configuration: a self-signed certificate
    // fails the handshake (nothing readable reaches the server); once the default
    // configuration trusts it, the request goes through TLS.
    void https()
    {
        QTemporaryDir dir;
        testsupport::tls_files files;
        QString error;
        QVERIFY2(testsupport::make_self_signed_certificate(dir.path(), files, &error), qPrintable(error));
        testsupport::test_server secure;
        QVERIFY2(secure.start_tls(files), qPrintable(secure.error_text()));
        const QString tls_address = QStringLiteral("https://127.0.0.1:%1/rtsp/12/live").arg(secure.raw_port());

        {
            QVERIFY(secure.add_raw_script(testsupport::raw_script().expect_head().write(response("[1]")).hold()));
            VideoAnalyticsClient client(nullptr, clock.get());
            received got;
            got.follow(client);
            client.start(tls_address);
            QTRY_VERIFY_WITH_TIMEOUT(analytics_records(mark).join('\n').contains(QStringLiteral("va client error: \"")),
                                     testsupport::event_deadline_ms);
            const QStringList records = analytics_records(mark);
            QVERIFY(records.contains(QStringLiteral("Error connecting to 127.0.0.1:%1").arg(secure.raw_port())));
            QTRY_COMPARE_WITH_TIMEOUT(secure.raw_connections().value(0).end, QStringLiteral("handshake failed"),
                                      testsupport::event_deadline_ms);
            QVERIFY(secure.raw_connections().value(0).received.isEmpty());
            QVERIFY(got.bodies.isEmpty());
        }

        const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = saved;
        trusting.addCaCertificates(QSslCertificate::fromPath(files.cert));
        QSslConfiguration::setDefaultConfiguration(trusting);
        QVERIFY(secure.clear_raw());
        QVERIFY(secure.add_raw_script(testsupport::raw_script().expect_head().write(response("[1]")).expect_head().hold()));
        VideoAnalyticsClient client(nullptr, clock.get());
        received got;
        got.follow(client);
        client.start(tls_address);
        const bool delivered = QTest::qWaitFor([&] { return got.bodies.size() == 1; });
        QSslConfiguration::setDefaultConfiguration(saved);
        QVERIFY(delivered);
        QCOMPARE(got.bodies.first(), QStringLiteral("[1]"));
        clock->advance(VideoAnalyticsClient::min_request_interval_ms);
        QTRY_COMPARE_WITH_TIMEOUT(secure.raw_connections().value(0).received, request + request,
                                  testsupport::event_deadline_ms);
        client.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!secure.raw_connections().value(0).open, testsupport::event_deadline_ms);
        QCOMPARE(secure.raw_connections().value(0).received, request + request);
    }

    // The response reader cut at every byte: the same two bodies, then nothing.
    void reader_at_every_cut()
    {
        const QByteArray stream = response("{\"a\":1}") + "HTTP/1.1 200 OK\r\ncontent-length:  0 \r\n\r\n";
        for (int cut = 0; cut <= stream.size(); ++cut) {
            player::va_response_reader reader;
            QList<QByteArray> bodies;
            for (const QByteArray& piece : {stream.left(cut), stream.mid(cut)}) {
                reader.append(piece);
                for (auto r = reader.next(); r.what != player::va_response_reader::status::incomplete; r = reader.next()) {
                    QCOMPARE(int(r.what), int(player::va_response_reader::status::response));
                    bodies << r.body;
                }
            }
            QCOMPARE(bodies, (QList<QByteArray>{"{\"a\":1}", ""}));
            QVERIFY(!reader.has_partial());
        }
    }
};

VELUNAR_TEST(test_video_analytics_client)
#include "test_video_analytics_client.moc"
