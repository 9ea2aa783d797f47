#include "core/logs/record.h"
#include "updater/updater.h"
#include "core/utils/app_version.h"
#include "core/utils/manual_clock.h"
#include "api/client.h"
#include "db/servers.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtTest/QtTest>

#include <memory>

using utils::updater;

namespace {

// The signals of one updater.
struct watched {
    explicit watched(updater* u)
        : started(u, &updater::started)
        , available(u, &updater::available)
        , up_to_date(u, &updater::up_to_date)
        , error(u, &updater::error)
    {
    }

    int results() const { return available.count() + up_to_date.count() + error.count(); }
    // One of "available", "up_to_date" or "error", after waiting for the first result.
    QString outcome() const
    {
        if (available.count() == 1)
            return QStringLiteral("available");
        if (up_to_date.count() == 1)
            return QStringLiteral("up_to_date");
        if (error.count() == 1)
            return QStringLiteral("error");
        return QString();
    }
    updater::check_type type() const
    {
        const QSignalSpy& spy = available.count() ? available : up_to_date.count() ? up_to_date : error;
        return spy.first().last().value<updater::check_type>();
    }

    QSignalSpy started;
    QSignalSpy available;
    QSignalSpy up_to_date;
    QSignalSpy error;
};

settings::app_settings service_at(const QString& url, bool enabled = false, qint64 timeout_ms = 5000)
{
    settings::app_settings app;
    app.updates.url = url;
    app.updates.enabled = enabled;
    app.updates.timeout_ms = timeout_ms;
    return app;
}

// The test server's update service; the stale query is replaced by the updater's own.
settings::app_settings service_of(const testsupport::test_server& server, bool enabled = false)
{
    return service_at(server.base_url().toString() + QStringLiteral("/update?stale=1&build=1"), enabled);
}

// "level|function|text" of the Updater records after the id.
QStringList updater_records(qint64 since)
{
    QStringList out;
    for (const logs::record& r : testsupport::journal_records_since(since, logs::category::updater))
        out << QStringLiteral("%1|%2|%3").arg(logs::level_name(r.level), r.function, r.lines.join('\n'));
    return out;
}

QJsonObject reply_rule(const QByteArray& body)
{
    return {{QStringLiteral("path"), QStringLiteral("/update")}, {QStringLiteral("body"), QString::fromUtf8(body)}};
}

QByteArray offer(quint32 build)
{
    const QByteArray number = QByteArray::number(build);
    return R"({"build": )" + number + R"(, "date": "2024-05-01", "version": "9.0.0", )"
           + R"("download_url": "https://example.test/setup.exe", "changelog": [{"build": )" + number
           + R"(, "date": "2024-05-01", "version": "9.0.0", "changes": ["Faster"]}]})";
}

const QString finished = QStringLiteral("s_request_finished");

} // namespace

class updater_test : public QObject
{
    Q_OBJECT

private slots:
    // The API client of a signed-in server reads the program's settings manager: its
    // folders are Qt's test folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init() { QVERIFY2(server.start(), qPrintable(server.error_text())); }
    void cleanup() { QVERIFY(server.stop()); }

    // One GET with build, os and server in this order; an answer without an offer is
    // logged as it came and reported up to date.
    void asks_once_and_reports_up_to_date()
    {
        QCOMPARE(updater::os_name(), QStringLiteral("Linux"));
        updater u(service_of(server));
        watched w(&u);
        QVERIFY(!u.last_check().isValid());
        const qint64 since = testsupport::last_journal_id();
        u.check(updater::check_type::user, false);
        QCOMPARE(w.started.count(), 1);
        QCOMPARE(w.started.first().first().value<updater::check_type>(), updater::check_type::user);
        QTRY_COMPARE_WITH_TIMEOUT(w.results(), 1, testsupport::event_deadline_ms);
        QCOMPARE(w.outcome(), QStringLiteral("up_to_date"));
        QCOMPARE(w.type(), updater::check_type::user);
        QVERIFY(u.last_check().isValid());
        QVERIFY(!u.last_info().valid());
        QCOMPARE(updater_records(since), (QStringList{QStringLiteral("debug|%1|{\n    \"update_available\": false\n}").arg(finished),
                                                      QStringLiteral("info|%1|No updates found").arg(finished)}));

        QList<testsupport::logged_request> log = server.requests();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().method, QStringLiteral("GET"));
        QCOMPARE(log.first().path, QStringLiteral("/update"));
        const QList<QPair<QString, QString>> query{{QStringLiteral("build"), QString::number(utils::app_build())},
                                                   {QStringLiteral("os"), QStringLiteral("Linux")},
                                                   {QStringLiteral("server"), QString()}};
        QCOMPARE(log.first().query, query);

        // Signed in, the request names the main server's address without scheme.
        QString error;
        QVERIFY2(db::servers::instance()->add(QString(), server.address(), QStringLiteral("op"), QStringLiteral("p&ss w+rd%"),
                                              error, {}, {}, 5000),
                 qPrintable(error));
        const QString address = db::servers::instance()->find(QString())->api()->getServerAddress(false);
        QVERIFY(!address.isEmpty());
        QVERIFY(server.clear_requests());
        u.check(updater::check_type::automatic, false);
        QTRY_COMPARE_WITH_TIMEOUT(w.results(), 2, testsupport::event_deadline_ms);
        log = server.requests();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().query.last(), qMakePair(QStringLiteral("server"), address));
    }

    void replies_data()
    {
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("kind");            // error_type, for "error"
        QTest::addColumn<QString>("description"); // for "error": the text, or a regular expression
        QTest::addColumn<QString>("record");      // the last Updater record, or a regular expression

        const quint32 ours = utils::app_build();
        const QString none = QStringLiteral("info|%1|No updates found").arg(finished);
        const QString not_json_error = [] {
            QJsonParseError parse;
            QJsonDocument::fromJson("<html>", &parse);
            return parse.errorString();
        }();

        QTest::newRow("404") << QJsonObject{{QStringLiteral("path"), QStringLiteral("/update")}, {QStringLiteral("status"), 404}}
                             << "error" << int(updater::error_type::server) << "re:Not Found"
                             << QStringLiteral("re:^error\\|%1\\|Network error 203: \".*Not Found\"$").arg(finished);
        QTest::newRow("not JSON") << reply_rule("<html>") << "error" << int(updater::error_type::data) << not_json_error
                                  << QStringLiteral("error|%1|Parse error: \"%2\"").arg(finished, not_json_error);
        // 1 GiB packed into about 1 MB, sent packed though the check asks for it unpacked:
        // the bound holds on the packed bytes, which the network layer left as they came.
        QTest::newRow("packed reply") << QJsonObject(testsupport::rule(QStringLiteral("/update")).body_size(1LL << 30).packed())
                                      << "error" << int(updater::error_type::data) << "The reply is larger than 524288 bytes"
                                      << QStringLiteral("error|%1|The reply is larger than 524288 bytes").arg(finished);
        QTest::newRow("empty object") << reply_rule("{}") << "error" << int(updater::error_type::data) << "JSON responce object is empty"
                                      << QStringLiteral("error|%1|Empty object").arg(finished);
        QTest::newRow("array") << reply_rule("[1]") << "error" << int(updater::error_type::data) << "JSON responce object is empty"
                               << QStringLiteral("error|%1|Empty object").arg(finished);
        QTest::newRow("update_available true")
            << reply_rule(R"({"update_available": true})") << "error" << int(updater::error_type::data)
            << "JSON response object field \"update_available\" has unexpected value"
            << QStringLiteral("error|%1|Unexpected { \"update_available\": true }").arg(finished);
        QTest::newRow("update_available 1") << reply_rule(R"({"update_available": 1})") << "up_to_date" << 0 << "" << none;
        QTest::newRow("update_available false beats a build")
            << reply_rule(R"({"update_available": false, "build": 4000000000})") << "up_to_date" << 0 << "" << none;
        QTest::newRow("no changelog")
            << reply_rule(R"({"build": 4000000000, "date": "2024-05-01", "version": "9", "download_url": "u"})") << "error"
            << int(updater::error_type::data) << "Missing field \"changelog\""
            << QStringLiteral("error|%1|Parse exception: Missing field \"changelog\"").arg(finished);
        QTest::newRow("no version or date") << reply_rule(R"({"build": 4000000000})") << "error" << int(updater::error_type::data)
                                            << "Missing field \"date\""
                                            << QStringLiteral("error|%1|Parse exception: Missing field \"date\"").arg(finished);
        QTest::newRow("our build") << reply_rule(offer(ours)) << "up_to_date" << 0 << "" << none;
        QTest::newRow("older build") << reply_rule(offer(ours > 0 ? ours - 1 : 0)) << "up_to_date" << 0 << "" << none;
        QTest::newRow("build with a fraction")
            << reply_rule(R"({"build": 4000000000.5, "date": "2024-05-01", "version": "9", "download_url": "u", "changelog": []})")
            << "up_to_date" << 0 << "" << none;
        QTest::newRow("newer build") << reply_rule(offer(ours + 1)) << "available" << 0 << "" << "re:^debug\\|";
        QTest::newRow("oversized reply") << reply_rule(QByteArray(600 * 1024, ' ') + "{}") << "error" << int(updater::error_type::data)
                                         << "The reply is larger than 524288 bytes"
                                         << QStringLiteral("error|%1|The reply is larger than 524288 bytes").arg(finished);
    }

    void replies()
    {
        QFETCH(QJsonObject, rule);
        QFETCH(QString, outcome);
        QFETCH(int, kind);
        QFETCH(QString, description);
        QFETCH(QString, record);

        updater u(service_of(server));
        watched w(&u);
        QVERIFY2(server.add_rule(rule), qPrintable(server.error_text()));
        const qint64 since = testsupport::last_journal_id();
        u.check(updater::check_type::automatic, false);
        QTRY_COMPARE_WITH_TIMEOUT(w.results(), 1, testsupport::event_deadline_ms);
        QCOMPARE(w.outcome(), outcome);
        QCOMPARE(w.type(), updater::check_type::automatic);
        QVERIFY(u.last_check().isValid());

        const auto matches = [](const QString& expected, const QString& actual) {
            if (expected.startsWith(QLatin1String("re:")))
                return QRegularExpression(expected.mid(3)).match(actual).hasMatch();
            return expected == actual;
        };
        // Asked for unpacked: the network layer unpacks nothing ahead of the bound.
        QCOMPARE(server.requests().last().header(QStringLiteral("Accept-Encoding")), QStringLiteral("identity"));
        const QStringList records = updater_records(since);
        QVERIFY(!records.isEmpty());
        QVERIFY2(matches(record, records.last()), qPrintable(records.join(QStringLiteral(" / "))));

        if (outcome == QLatin1String("error")) {
            const QList<QVariant> args = w.error.first();
            QCOMPARE(args.at(0).value<updater::error_type>(), updater::error_type(kind));
            QVERIFY2(matches(description, args.at(1).toString()), qPrintable(args.at(1).toString()));
        }
        if (outcome == QLatin1String("available")) {
            const auto info = w.available.first().first().value<updater::update_info>();
            QCOMPARE(quint32(info.build), utils::app_build() + 1);
            QCOMPARE(info.version, QStringLiteral("9.0.0"));
            QCOMPARE(info.date, QDate(2024, 5, 1));
            QCOMPARE(info.download_url, QStringLiteral("https://example.test/setup.exe"));
            QCOMPARE(info.changelog.size(), 1);
            QCOMPARE(info.changelog.first().changes, QStringList{QStringLiteral("Faster")});
            QCOMPARE(u.last_info().build, info.build);
        } else {
            QVERIFY(!u.last_info().valid());
        }
    }

    // A failure after an offer leaves no offer behind.
    void failure_clears_the_last_offer()
    {
        updater u(service_of(server));
        watched w(&u);
        QVERIFY(server.add_rule(reply_rule(offer(utils::app_build() + 1))));
        u.check(updater::check_type::automatic, false);
        QTRY_COMPARE_WITH_TIMEOUT(w.results(), 1, testsupport::event_deadline_ms);
        QVERIFY(u.last_info().valid());
        const QDateTime first = u.last_check();
        QVERIFY(server.add_rule({{QStringLiteral("path"), QStringLiteral("/update")}, {QStringLiteral("status"), 500}}));
        u.check(updater::check_type::automatic, false);
        QTRY_COMPARE_WITH_TIMEOUT(w.results(), 2, testsupport::event_deadline_ms);
        QCOMPARE(w.error.count(), 1);
        QCOMPARE(w.error.first().first().value<updater::error_type>(), updater::error_type::server);
        QVERIFY(!u.last_info().valid());
        QVERIFY(u.last_check() >= first);
    }

    void network_failures()
    {
        // Nobody listens on the port.
        const quint16 port = testsupport::closed_port();
        QVERIFY(port != 0);
        {
            updater u(service_at(QStringLiteral("http://127.0.0.1:%1/update").arg(port)));
            watched w(&u);
            const qint64 since = testsupport::last_journal_id();
            u.check(updater::check_type::user, false);
            QTRY_COMPARE_WITH_TIMEOUT(w.results(), 1, testsupport::event_deadline_ms);
            QCOMPARE(w.error.count(), 1);
            QCOMPARE(w.error.first().at(0).value<updater::error_type>(), updater::error_type::network);
            QCOMPARE(w.error.first().at(1).toString(), QStringLiteral("Connection refused"));
            QCOMPARE(updater_records(since),
                     QStringList{QStringLiteral("error|%1|Network error 1: \"Connection refused\"").arg(finished)});
        }

        // The service does not answer within the transfer timeout.
        updater u(service_at(server.base_url().toString() + QStringLiteral("/update"), false, 200));
        watched w(&u);
        QVERIFY(server.add_rule({{QStringLiteral("path"), QStringLiteral("/update")}, {QStringLiteral("delay_ms"), 3000}}));
        u.check(updater::check_type::user, false);
        QTRY_COMPARE_WITH_TIMEOUT(w.results(), 1, testsupport::event_deadline_ms);
        QCOMPARE(w.error.count(), 1);
        QCOMPARE(w.error.first().at(0).value<updater::error_type>(), updater::error_type::network);
    }

    // A silent check reports nothing, yet keeps what it found.
    void silent_check_keeps_the_offer()
    {
        updater u(service_of(server));
        watched w(&u);
        QVERIFY(server.add_rule(reply_rule(offer(utils::app_build() + 7))));
        u.check(updater::check_type::automatic, true);
        QTRY_VERIFY_WITH_TIMEOUT(u.last_check().isValid(), testsupport::event_deadline_ms);
        QCOMPARE(quint32(u.last_info().build), utils::app_build() + 7);
        QCoreApplication::processEvents();
        QCOMPARE(w.started.count() + w.results(), 0);
    }

    // A check asked while another is pending shares its request; one that reports
    // makes the pending check report its result, as a user check when the user asked.
    void checks_while_pending()
    {
        updater u(service_of(server));
        watched w(&u);
        QVERIFY(server.add_rule({{QStringLiteral("path"), QStringLiteral("/update")},
                                 {QStringLiteral("delay_ms"), 300},
                                 {QStringLiteral("body"), QString::fromUtf8(offer(utils::app_build() + 1))}}));
        u.check(updater::check_type::automatic, true);
        u.check(updater::check_type::automatic, true);
        QCOMPARE(w.started.count(), 0);
        u.check(updater::check_type::user, false);
        QCOMPARE(w.started.count(), 1);
        QCOMPARE(w.started.first().first().value<updater::check_type>(), updater::check_type::user);
        u.check(updater::check_type::automatic, true);   // changes nothing
        u.check(updater::check_type::user, false);
        QCOMPARE(w.started.count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(w.results(), 1, testsupport::event_deadline_ms);
        QCOMPARE(w.available.count(), 1);
        QCOMPARE(w.type(), updater::check_type::user);
        QCOMPARE(server.requests().size(), 1);

        // A reporting automatic check pending: the user's check turns it into theirs.
        QVERIFY(server.add_rule({{QStringLiteral("path"), QStringLiteral("/update")}, {QStringLiteral("delay_ms"), 300}}));
        u.check(updater::check_type::automatic, false);
        u.check(updater::check_type::user, false);
        QCOMPARE(w.started.count(), 3);
        QCOMPARE(w.started.last().first().value<updater::check_type>(), updater::check_type::user);
        QTRY_COMPARE_WITH_TIMEOUT(w.results(), 2, testsupport::event_deadline_ms);
        QCOMPARE(w.up_to_date.count(), 1);
        QCOMPARE(w.up_to_date.first().first().value<updater::check_type>(), updater::check_type::user);
        QCOMPARE(server.requests().size(), 2);

        // A slot may start the next check from a result.
        bool again = false;
        connect(&u, &updater::up_to_date, &u, [&] {
            if (!again) {
                again = true;
                u.check(updater::check_type::automatic, false);
            }
        });
        u.check(updater::check_type::automatic, false);
        QTRY_COMPARE_WITH_TIMEOUT(w.up_to_date.count(), 3, testsupport::event_deadline_ms);
        QCOMPARE(server.requests().size(), 4);
    }

    // Enabled, it checks at creation and then every recheck interval of its clock,
    // stamping each reply with the clock's time.
    void recheck_timer_data()
    {
        QTest::addColumn<qint64>("hours");
        QTest::addColumn<int>("interval_ms");
        QTest::newRow("default") << qint64(6) << 6 * 3600000;
        QTest::newRow("below an hour") << qint64(0) << 3600000;
        QTest::newRow("beyond a 32-bit count") << qint64(1000) << 596 * 3600000;
    }

    void recheck_timer()
    {
        QFETCH(qint64, hours);
        QFETCH(int, interval_ms);
        settings::app_settings app = service_of(server, true);
        app.updates.recheck_interval_hours = hours;
        utils::manual_clock clock;
        updater u(app, nullptr, &clock);
        watched w(&u);
        QTRY_VERIFY_WITH_TIMEOUT(u.last_check().isValid(), testsupport::event_deadline_ms);
        QCOMPARE(u.last_check(), clock.now());
        QCOMPARE(server.requests().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(w.up_to_date.count(), 1, testsupport::event_deadline_ms);
        QCOMPARE(w.type(), updater::check_type::automatic);

        // The interval checks again, reporting as an automatic check.
        clock.advance(interval_ms - 1);
        QCoreApplication::processEvents();
        QCOMPARE(server.requests().size(), 1);
        clock.advance(1);
        QTRY_COMPARE_WITH_TIMEOUT(w.up_to_date.count(), 2, testsupport::event_deadline_ms);
        QCOMPARE(w.up_to_date.last().first().value<updater::check_type>(), updater::check_type::automatic);
        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(u.last_check(), clock.now());
        // And again one interval later.
        clock.advance(interval_ms);
        QTRY_COMPARE_WITH_TIMEOUT(w.up_to_date.count(), 3, testsupport::event_deadline_ms);

        app.updates.enabled = false;
        utils::manual_clock off_clock;
        updater off(app, nullptr, &off_clock);
        QCOMPARE(off_clock.pending(), 0);
        QCoreApplication::processEvents();
        QVERIFY(!off.last_check().isValid());
    }

private:
    testsupport::test_server server;
};

VELUNAR_TEST(updater_test)
#include "test_updater.moc"
