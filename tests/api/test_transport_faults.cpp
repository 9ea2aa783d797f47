// The API client against a server that misbehaves on the wire: replies that trickle
// in past the time-out, dropped and reset connections, wrong lengths, oversized bodies.
#include "api_fixture.h"

#include "api/request_failure.h"
#include "core/utils/manual_clock.h"
#include "support/held_reader.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

#include <memory>

using apitest::api_records_since;
using apitest::find_containing;
using apitest::journal_lines_since;

namespace {

// 200 bytes at one byte every 100 ms: 20 s to finish, far beyond the short time-outs
// below, while each byte comes well within them.
testsupport::rule trickle(const QString& path)
{
    return testsupport::rule(path).body_size(200).drip(1, 100).count(0);
}

constexpr int short_timeout_ms = 300;

} // namespace

class api_transport_faults_test : public QObject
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

    void blocking_request_data()
    {
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<int>("timeout");
        QTest::addColumn<bool>("network");    // a network error (else the reply did not parse)
        QTest::addColumn<QString>("error");   // the exact error; empty: any

        const QString path = QStringLiteral("/api/getCameras");
        const auto rule = [&path] { return testsupport::rule(path).count(0); };
        QTest::newRow("reply trickling in past the time-out")
            << QJsonObject(trickle(path)) << short_timeout_ms << true << api::timeout_error_text(short_timeout_ms);
        QTest::newRow("connection reset") << QJsonObject(rule().reset()) << 5000 << true << QString();
        QTest::newRow("closed without an answer") << QJsonObject(rule().close()) << 5000 << true << QString();
        QTest::newRow("declared length over the body")
            << QJsonObject(rule().body("[]").content_length(100)) << 5000 << true << api::short_reply_error_text(2, 100);
        QTest::newRow("declared length over a whole JSON body")
            << QJsonObject(rule().body(R"({"Result":1})").content_length(24)) << 5000 << true
            << api::short_reply_error_text(12, 24);
        QTest::newRow("declared length under the body")
            << QJsonObject(rule().body(R"({"Result":1})").content_length(2)) << 5000 << false << QString();
        QTest::newRow("body over the reply bound")
            << QJsonObject(rule().body_size(api::max_reply_bytes + 1)) << 30000 << true << api::too_large_error_text();
        QTest::newRow("body of no declared length over the reply bound")
            << QJsonObject(rule().body_size(api::max_reply_bytes + 1).no_length()) << 30000 << true << api::too_large_error_text();
        QTest::newRow("declared length over the reply bound")
            << QJsonObject(rule().body("[]").content_length(api::max_reply_bytes + 1)) << 30000 << true
            << api::too_large_error_text();
    }

    void blocking_request()
    {
        QFETCH(QJsonObject, rule);
        QFETCH(int, timeout);
        QFETCH(bool, network);
        QFETCH(QString, error);

        auto client = apitest::client_for(server);
        QVERIFY(client);
        QVERIFY2(server.add_rule(rule), qPrintable(server.error_text()));
        const qint64 since = testsupport::last_journal_id();

        QJsonDocument reply;
        QString got;
        QVERIFY(!client->requestPath(QStringLiteral("/api/getCameras"), api::form_items(), reply, got, QString(), timeout));
        QVERIFY(!got.isEmpty());
        if (!error.isEmpty())
            QCOMPARE(got, error);
        else
            QVERIFY2(got != api::timeout_error_text(timeout), qPrintable(got));

        // The request's record ends with the error; a network error has its own record too.
        const QStringList records = api_records_since(since);
        const QString record = find_containing(records, QStringLiteral("/api/getCameras?"));
        const QString outcome = (network ? QStringLiteral("Network error: \"") : QStringLiteral("API error: \"")) + got + '"';
        QVERIFY2(record.contains(QStringLiteral(" ms\n") + outcome), qPrintable(record));
        const QString network_record = find_containing(records, QStringLiteral("Network error executing \"/api/getCameras\""));
        QCOMPARE(network_record.isEmpty(), !network);
        if (network)
            QVERIFY2(network_record.endsWith(QStringLiteral(", \"") + got + '"'), qPrintable(network_record));
    }

    // A reply refused for its size is aborted, not read out: the server sees its
    // connection closed soon after the bound, far from the end of its 500 MB.
    // No length is declared, so the bytes that come are what passes the bound. In the
    // held runs the requesting thread stops for 2 s as the body begins, as on a loaded
    // machine: the network layer's thread must not read the reply out meanwhile.
    void a_refused_reply_ends_its_connection_at_once()
    {
        auto client = apitest::client_for(server);
        QVERIFY(client);
        for (const bool hold : {false, true, true}) {
            QVERIFY(server.reset());
            QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/api/getCameras"))
                                        .body_size(500LL * 1024 * 1024)
                                        .no_length()
                                        .mark_after(api::max_reply_bytes)));
            QJsonDocument reply;
            QString got;
            {
                std::unique_ptr<testsupport::held_reader> held;
                if (hold)
                    held = std::make_unique<testsupport::held_reader>(2000);
                QVERIFY(!client->requestPath(QStringLiteral("/api/getCameras"), api::form_items(), reply, got));
                QVERIFY(!hold || held->held());
            }
            QCOMPARE(got, api::too_large_error_text());
            QTRY_VERIFY_WITH_TIMEOUT(!server.shaped_answers().isEmpty() && server.shaped_answers().first().ended,
                                     testsupport::event_deadline_ms);
            const testsupport::shaped_answer answer = server.shaped_answers().first();
            QVERIFY(answer.mark_ms > 0);
            const qint64 after_ms = answer.ended_ms - answer.mark_ms;
            qInfo("%s: closed %lld ms after the bound, %lld bytes sent", hold ? "held" : "plain", after_ms, answer.sent);
            // How soon it closes depends on the machine's load: printed; a read-out reply fails.
            QVERIFY2(!answer.complete && answer.sent < answer.size / 2, "the reply was read out");
        }
    }

    // A packed reply is unpacked under the bound: a camera list packed by the server
    // is read, and 1 GiB of JSON packed into about 1 MB is refused with the bound's
    // error once 64 MiB of it are unpacked, with the process's peak resident memory
    // (the kernel's VmHWM, reset before the request) under the bound plus 100 MB.
    void packed_replies_data()
    {
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<QString>("error");   // empty: the request succeeds
        const QString path = QStringLiteral("/api/getCameras");
        QTest::newRow("packed camera list")
            << QJsonObject(testsupport::rule(path).body(R"([{"CameraID": 1, "Name": "Вход"}])").packed())
            << QString();
        QTest::newRow("packed past the bound")
            << QJsonObject(testsupport::rule(path).body_size(1024LL * 1024 * 1024).packed())
            << api::too_large_error_text();
    }

    void packed_replies()
    {
        QFETCH(QJsonObject, rule);
        QFETCH(QString, error);
        auto client = apitest::client_for(server);
        QVERIFY(client);
        QVERIFY2(server.add_rule(rule), qPrintable(server.error_text()));
        const qint64 before_kb = testsupport::reset_peak_resident_kb();
        QVERIFY(before_kb > 0);

        QJsonDocument reply;
        QString got;
        const bool ok = client->requestPath(QStringLiteral("/api/getCameras"), api::form_items(), reply, got);
        const qint64 peak_kb = testsupport::peak_resident_kb();
        qInfo("resident memory: %lld MB before, peak %lld MB during the request", before_kb / 1024, peak_kb / 1024);
        if (error.isEmpty()) {
            QVERIFY2(ok, qPrintable(got));
            QCOMPARE(reply.array().first().toObject().value(QStringLiteral("Name")).toString(), QStringLiteral("Вход"));
        } else {
            QVERIFY(!ok);
            QCOMPARE(got, error);
            QCOMPARE(api::client::last_failure().what, api::request_failure::kind::too_large);
        }
        QVERIFY2((peak_kb - before_kb) * 1024 < api::max_reply_bytes + 100 * 1000 * 1000,
                 qPrintable(QStringLiteral("%1 MB more").arg((peak_kb - before_kb) / 1024)));
        // The server packed it, asked for gzip by name (the network layer then unpacks nothing).
        const testsupport::logged_request logged = server.requests().last();
        QCOMPARE(logged.header(QStringLiteral("Accept-Encoding")), QStringLiteral("gzip"));
    }

    void asynchronous_request_data()
    {
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<int>("limit_ms");    // the request's overall limit
        QTest::addColumn<QString>("error");   // the logged error; empty: any

        // Oversized bodies get the default limit: on a loaded machine 64 MiB may take
        // longer than the short one to arrive, and then the time-out would win.
        const QString path = QStringLiteral("/api/getPTZ");
        QTest::newRow("reply trickling in past the time-out")
            << QJsonObject(trickle(path)) << short_timeout_ms << api::timeout_error_text(short_timeout_ms);
        QTest::newRow("connection reset") << QJsonObject(testsupport::rule(path).reset().count(0)) << short_timeout_ms
                                          << QString();
        QTest::newRow("body over the reply bound")
            << QJsonObject(testsupport::rule(path).body_size(api::max_reply_bytes + 1)) << api::async_timeout_ms
            << api::too_large_error_text();
        QTest::newRow("body of no declared length over the reply bound")
            << QJsonObject(testsupport::rule(path).body_size(api::max_reply_bytes + 1).no_length())
            << api::async_timeout_ms << api::too_large_error_text();
    }

    // The asynchronous request is bounded like the blocking one: its callback comes,
    // with an empty object, and the journal says why.
    void asynchronous_request()
    {
        QFETCH(QJsonObject, rule);
        QFETCH(int, limit_ms);
        QFETCH(QString, error);

        auto client = apitest::client_for(server);
        QVERIFY(client);
        client->set_time_limits({limit_ms, api::download_timeout_ms});
        QVERIFY2(server.add_rule(rule), qPrintable(server.error_text()));
        const qint64 since = testsupport::last_journal_id();

        int answered = 0;
        QJsonObject answer{{"stale", true}};
        QString start_error;
        const api::form_items camera{{QStringLiteral("CameraID"), QStringLiteral("2")}};
        QVERIFY(client->requestPathAsync(QStringLiteral("/api/getPTZ"), camera,
                                         [&](int id, const QJsonObject& object) {
                                             answered = id;
                                             answer = object;
                                         },
                                         7, start_error));
        QTRY_COMPARE_WITH_TIMEOUT(answered, 7, testsupport::event_deadline_ms);
        QVERIFY(answer.isEmpty());
        const QString logged = find_containing(journal_lines_since(since), QStringLiteral("HTTP error: "));
        QVERIFY2(!logged.isEmpty(), "no error record");
        if (!error.isEmpty())
            QVERIFY2(logged.endsWith(QStringLiteral("HTTP error: ") + error), qPrintable(logged));
    }

    // The deadline is a single shot of the client's clock: nothing ends the request
    // before the clock reaches it, and it ends when the clock does.
    void deadline_follows_the_clock()
    {
        auto client = apitest::client_for(server);
        QVERIFY(client);
        utils::manual_clock clock;
        client->set_clock(&clock);
        client->set_time_limits({short_timeout_ms, api::download_timeout_ms});
        // Dripping for about 20 s of real time: only the manual clock can end it in time.
        QVERIFY(server.add_rule(trickle(QStringLiteral("/api/getPTZ"))));
        const qint64 since = testsupport::last_journal_id();

        int answered = 0;
        QString start_error;
        QVERIFY(client->requestPathAsync(QStringLiteral("/api/getPTZ"), api::form_items(),
                                         [&](int id, const QJsonObject&) { answered = id; }, 3, start_error));
        clock.advance(short_timeout_ms - 1);
        QTest::qWait(50);
        QCOMPARE(answered, 0);
        clock.advance(1);
        QTRY_COMPARE_WITH_TIMEOUT(answered, 3, 30000);
        const QString logged = find_containing(journal_lines_since(since), QStringLiteral("HTTP error: "));
        QVERIFY2(logged.endsWith(QStringLiteral("HTTP error: ") + api::timeout_error_text(short_timeout_ms)),
                 qPrintable(logged));
    }

    void download_is_bounded()
    {
        auto client = apitest::client_for(server);
        QVERIFY(client);
        client->set_time_limits({api::async_timeout_ms, short_timeout_ms});
        QVERIFY(server.add_rule(trickle(QStringLiteral("/api/GetCameraArchiveImage"))));
        const qint64 since = testsupport::last_journal_id();

        QVERIFY(client->download_data(QStringLiteral("/api/GetCameraArchiveImage"), api::form_items()).isEmpty());
        const QString record = find_containing(api_records_since(since), QStringLiteral("Downloading data for"));
        QVERIFY2(record.endsWith(QStringLiteral(" ms\nNetwork error: \"") + api::timeout_error_text(short_timeout_ms) + '"'),
                 qPrintable(record));

        // Oversized: refused, the record says so.
        QVERIFY(server.reset());
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/api/GetCameraArchiveImage")).body_size(api::max_reply_bytes + 1)));
        client->set_time_limits({api::async_timeout_ms, 30000});
        const qint64 before_large = testsupport::last_journal_id();
        QVERIFY(client->download_data(QStringLiteral("/api/GetCameraArchiveImage"), api::form_items()).isEmpty());
        const QString large = find_containing(api_records_since(before_large), QStringLiteral("Downloading data for"));
        QVERIFY2(large.endsWith(QStringLiteral(" ms\nNetwork error: \"") + api::too_large_error_text() + '"'), qPrintable(large));
    }

private:
    testsupport::test_server server;
};

VELUNAR_TEST(api_transport_faults_test)
#include "test_transport_faults.moc"
