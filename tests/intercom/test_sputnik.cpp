// The outside intercom service client against the test server on HTTPS: the device
// lookup, the announcement uploads with their parts, the waits between them, the
// replies that fail, time-outs, certificates and stop requests.
#include "core/logs/journal.h"
#include "intercom/SputnikIntercom.h"
#include "intercom/SputnikThread.h"
#include "support/recording_sleeper.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QFile>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <QtTest/QtTest>

#include <functional>

namespace {

const QString devices_path = QStringLiteral("/api/v1/account/devices/intercoms");
// The time-out of the rows about it, and how long their held answer waits: far
// longer, so that it expires first however loaded the machine.
constexpr int held_timeout_ms = 5000;
constexpr int held_answer_ms = 60000;

QList<logs::record> sound_records(qint64 since)
{
    return testsupport::journal_records_since(since, logs::category::sound);
}

bool any_holds(const QList<logs::record>& records, const QString& needle)
{
    for (const logs::record& r : records) {
        if (r.lines.join(QLatin1Char('\n')).contains(needle))
            return true;
    }
    return false;
}

// Pauses that return at once; the n-th one first runs `at_pause` (a stop request
// arriving during the wait).
class stopping_sleeper final : public utils::sleeper
{
public:
    bool sleep_us(qint64 microseconds, const std::atomic_bool* stop) override
    {
        asked.append(microseconds);
        if (asked.size() == stop_at && at_pause)
            at_pause();
        return !(stop && stop->load());
    }
    QList<qint64> asked;
    int stop_at = -1;
    std::function<void()> at_pause;
};

struct outcome {
    QList<int> errors;
    int playing = 0;
    // The signals in order: "p" for playing, the error code otherwise.
    QStringList order;
};

} // namespace

class sputnik_test : public QObject
{
    Q_OBJECT

    testsupport::temp_dir dir;
    testsupport::tls_files certificate;
    testsupport::test_server server;
    QSslConfiguration original;
    QSslConfiguration trusting;
    QString file;
    QByteArray file_bytes;

    SputnikIntercom::service service() const
    {
        return SputnikIntercom::service{server.base_url().toString(), false};
    }

    outcome run(SputnikThread& thread)
    {
        outcome out;
        connect(&thread, &SputnikThread::playing, this, [&out] {
            ++out.playing;
            out.order << QStringLiteral("p");
        });
        connect(&thread, &SputnikThread::error, this, [&out](int code) {
            out.errors << code;
            out.order << QString::number(code);
        });
        thread.start();
        if (!thread.wait(30000))
            qWarning("the sender did not end");
        QCoreApplication::processEvents();
        disconnect(&thread, nullptr, this, nullptr);
        return out;
    }

    QList<testsupport::logged_request> to(const QString& path, const QString& method)
    {
        QList<testsupport::logged_request> found;
        for (const testsupport::logged_request& r : server.requests()) {
            if (r.method == method && r.path == path)
                found << r;
        }
        return found;
    }

    QList<testsupport::logged_request> uploads(const QString& device = QStringLiteral("d-1"))
    {
        return to(devices_path + QLatin1Char('/') + device + QStringLiteral("/emergency"), QStringLiteral("POST"));
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(testsupport::make_self_signed_certificate(dir.path(), certificate, &error), qPrintable(error));
        QVERIFY2(server.start_tls(certificate), qPrintable(server.error_text()));
        original = QSslConfiguration::defaultConfiguration();
        trusting = original;
        trusting.addCaCertificates(QSslCertificate::fromPath(certificate.cert));
        QSslConfiguration::setDefaultConfiguration(trusting);
        file = dir.file(QStringLiteral("announcement.wav"));
        file_bytes = QByteArray(44, 'h') + QByteArray(3000, '\x11') + QByteArray("\r\n--x\"", 6);
        QVERIFY(dir.write(QStringLiteral("announcement.wav"), file_bytes));
    }

    void cleanupTestCase() { QSslConfiguration::setDefaultConfiguration(original); }

    void init() { QVERIFY(server.reset()); }

    void cycle_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("ticks");
        QTest::newRow("3 of 4200 ms") << 3 << 4200 << 19;
        QTest::newRow("1 of 0 ms") << 1 << 0 << 10;
    }

    // One lookup, then an upload per count with its parts in order and the count
    // before it as "duration", each followed by its ticks; the token never logged.
    void cycle()
    {
        QFETCH(int, count);
        QFETCH(int, interval);
        QFETCH(int, ticks);
        const qint64 since = testsupport::journal_mark();
        testsupport::recording_sleeper sleeper;
        SputnikThread thread(QStringLiteral("5310"), QStringLiteral("svc-7Q"), file, count, interval);
        thread.set_service(service());
        thread.set_sleeper(&sleeper);
        const outcome got = run(thread);

        QStringList expected;
        for (int i = 0; i < count * (ticks + 1); ++i)
            expected << QStringLiteral("p");
        expected << QStringLiteral("0");
        QCOMPARE(got.order, expected);
        QCOMPARE(sleeper.pauses(), QVector<qint64>(count * ticks, 500000).toList());

        const auto lookups = to(devices_path, QStringLiteral("GET"));
        QCOMPARE(lookups.size(), 1);
        QCOMPARE(lookups.first().query, (QList<QPair<QString, QString>>{{"search", "5310"}, {"page", "1"}}));
        QCOMPARE(lookups.first().header("Authorization"), QStringLiteral("Bearer svc-7Q"));
        const auto posts = uploads();
        QCOMPARE(posts.size(), count);
        for (int i = 0; i < count; ++i) {
            const auto& parts = posts.at(i).parts;
            QCOMPARE(posts.at(i).header("Authorization"), QStringLiteral("Bearer svc-7Q"));
            QCOMPARE(parts.size(), 5);
            QStringList names;
            for (const testsupport::form_part& p : parts) {
                names << p.name;
                QCOMPARE(p.content_type, QString());
            }
            QCOMPARE(names, (QStringList{"file", "type", "unlock", "duration", "emergency_id"}));
            QCOMPARE(parts.at(0).disposition, QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(file));
            QCOMPARE(parts.at(0).body, file_bytes);
            QCOMPARE(parts.at(1).disposition, QStringLiteral("form-data; name=\"type\""));
            QCOMPARE(parts.at(1).body, QByteArray("start_emergency"));
            QCOMPARE(parts.at(2).body, QByteArray("0"));
            QCOMPARE(parts.at(3).body, QByteArray::number(count - i));
            QCOMPARE(parts.at(4).body, QByteArray("1"));
        }

        const auto records = sound_records(since);
        QVERIFY(any_holds(records, QStringLiteral("Request https://127.0.0.1:%1%2 successful.")
                                       .arg(server.port())
                                       .arg(devices_path)));
        QVERIFY(any_holds(records, QStringLiteral(" Header: Authorization | hidden")));
        QVERIFY(!any_holds(records, QStringLiteral("svc-7Q")));
        QVERIFY(!any_holds(testsupport::journal_records_since(0, logs::category::sound), QStringLiteral("svc-7Q")));
    }

    void replies_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("base"); // "self": the server's address
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<QList<int>>("errors");
        QTest::addColumn<int>("lookups");
        QTest::addColumn<int>("posts");
        QTest::addColumn<QString>("logged");

        const QString upload = devices_path + QStringLiteral("/d-1/emergency");
        QTest::newRow("status in capitals") << "5310" << "svc-7Q" << "self"
                                            << QJsonObject(testsupport::rule(upload).body(R"({"status": "OK"})"))
                                            << QList<int>{0} << 1 << 1 << "successful.";
        QTest::newRow("device id as a number") << "770" << "svc-7Q" << "self" << QJsonObject() << QList<int>{3} << 1
                                               << 0 << "";
        QTest::newRow("unknown serial") << "999" << "svc-7Q" << "self" << QJsonObject() << QList<int>{3} << 1 << 0
                                        << "";
        QTest::newRow("lookup not JSON")
            << "5310" << "svc-7Q" << "self" << QJsonObject(testsupport::rule(devices_path).body("not json", "text/plain"))
            << QList<int>{3} << 1 << 0 << "Invalid JSON data: not json";
        QTest::newRow("upload answered with an error")
            << "5310" << "svc-7Q" << "self" << QJsonObject(testsupport::rule(upload).body(R"({"error": "x"})"))
            << QList<int>{3, 0} << 1 << 1 << "Bad response from";
        QTest::newRow("upload answered 404") << "5310" << "svc-7Q" << "self"
                                             << QJsonObject(testsupport::rule(upload).status(404)) << QList<int>{3, 0}
                                             << 1 << 1 << "Bad response from";
        QTest::newRow("upload answered empty") << "5310" << "svc-7Q" << "self"
                                               << QJsonObject(testsupport::rule(upload).body("")) << QList<int>{3, 0}
                                               << 1 << 1 << "Bad response from";
        // A held answer comes long after the short time-out these rows set; the
        // lookup before a held upload still has that time-out to answer in.
        const QString within = QStringLiteral("within %1 ms").arg(held_timeout_ms);
        QTest::newRow("lookup held past the time-out")
            << "5310" << "svc-7Q" << "self" << QJsonObject(testsupport::rule(devices_path).delay(held_answer_ms))
            << QList<int>{3} << 1 << 0 << within;
        QTest::newRow("upload held past the time-out")
            << "5310" << "svc-7Q" << "self" << QJsonObject(testsupport::rule(upload).delay(held_answer_ms))
            << QList<int>{3, 0} << 1 << 1 << within;
        QTest::newRow("wrong token") << "5310" << "other" << "self" << QJsonObject() << QList<int>{3} << 1 << 0
                                     << "unauthorized";
        QTest::newRow("empty token") << "5310" << "" << "self" << QJsonObject() << QList<int>{3} << 0 << 0 << "";
        QTest::newRow("unset address") << "5310" << "svc-7Q" << "" << QJsonObject() << QList<int>{3} << 0 << 0
                                       << "Outside intercom service address is not usable: ";
        QTest::newRow("plain http address") << "5310" << "svc-7Q" << "http" << QJsonObject() << QList<int>{3} << 0
                                            << 0 << "Outside intercom service address is not usable: http://";
    }

    void replies()
    {
        QFETCH(QString, serial);
        QFETCH(QString, token);
        QFETCH(QString, base);
        QFETCH(QJsonObject, rule);
        QFETCH(QList<int>, errors);
        QFETCH(int, lookups);
        QFETCH(int, posts);
        QFETCH(QString, logged);
        if (!rule.isEmpty())
            QVERIFY2(server.add_rule(rule), qPrintable(server.error_text()));
        if (token.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, "Empty token");
        const qint64 since = testsupport::journal_mark();
        testsupport::recording_sleeper sleeper;
        SputnikThread thread(serial, token, file, 1, 0);
        SputnikIntercom::service where = service();
        if (base.isEmpty())
            where.base.clear();
        else if (base == QLatin1String("http"))
            where.base.replace(QStringLiteral("https://"), QStringLiteral("http://"));
        thread.set_service(where);
        thread.set_sleeper(&sleeper);
        // Only the rows about the time-out shorten it: the others keep the
        // thread's own, so that a slow answer on a loaded machine still counts.
        if (rule.contains(QStringLiteral("delay_ms")))
            thread.set_timeout_ms(held_timeout_ms);
        QCOMPARE(run(thread).errors, errors);
        QCOMPARE(to(devices_path, QStringLiteral("GET")).size(), lookups);
        QCOMPARE(uploads().size(), posts);
        if (!logged.isEmpty())
            QVERIFY2(any_holds(sound_records(since), logged), qPrintable(logged));
    }

    // A certificate the system does not trust fails the lookup unless the
    // application accepts untrusted certificates.
    void untrusted_certificate()
    {
        QSslConfiguration::setDefaultConfiguration(original);
        testsupport::recording_sleeper sleeper;
        SputnikThread refused(QStringLiteral("5310"), QStringLiteral("svc-7Q"), file, 1, 0);
        refused.set_service(service());
        refused.set_sleeper(&sleeper);
        const QList<int> refused_errors = run(refused).errors;
        SputnikThread accepted(QStringLiteral("5310"), QStringLiteral("svc-7Q"), file, 1, 0);
        accepted.set_service(SputnikIntercom::service{server.base_url().toString(), true});
        accepted.set_sleeper(&sleeper);
        const QList<int> accepted_errors = run(accepted).errors;
        QSslConfiguration::setDefaultConfiguration(trusting);
        QCOMPARE(refused_errors, QList<int>{3});
        QCOMPARE(accepted_errors, QList<int>{0});
        QCOMPARE(uploads().size(), 1);
    }

    // A stop request during a wait ends it at that tick: nothing more is sent.
    void stop_during_wait()
    {
        stopping_sleeper sleeper;
        SputnikThread thread(QStringLiteral("5310"), QStringLiteral("svc-7Q"), file, 3, 4200);
        thread.set_service(service());
        thread.set_sleeper(&sleeper);
        sleeper.stop_at = 3;
        sleeper.at_pause = [&thread] { thread.stop(); };
        const outcome got = run(thread);
        QCOMPARE(got.order, (QStringList{"p", "p", "p", "p", "0"}));
        QCOMPARE(sleeper.asked.size(), 3);
        QCOMPARE(uploads().size(), 1);
    }

    // A stop request ends a request that waits for its answer.
    void stop_during_request()
    {
        QVERIFY(server.add_rule(testsupport::rule(devices_path).delay(20000)));
        testsupport::recording_sleeper sleeper;
        SputnikThread thread(QStringLiteral("5310"), QStringLiteral("svc-7Q"), file, 1, 0);
        thread.set_service(service());
        thread.set_sleeper(&sleeper);
        QSignalSpy errors(&thread, &SputnikThread::error);
        thread.start();
        QTRY_COMPARE_WITH_TIMEOUT(to(devices_path, QStringLiteral("GET")).size(), 1, 30000);
        thread.stop();
        QVERIFY(thread.wait(30000));
        QCoreApplication::processEvents();
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().first().toInt(), 3);
        QCOMPARE(uploads().size(), 0);
    }
};

VELUNAR_TEST(sputnik_test)

#include "test_sputnik.moc"
