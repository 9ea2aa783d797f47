// The registry's "server" console commands through the console interpreter, with
// two servers: the main one signed in as an administrator, a second one as "op",
// who administers nothing.
#include "api/client.h"
#include "core/logs/record.h"
#include "console/interpreter.h"
#include "db/server.h"
#include "db/servers.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

namespace {

// The command output since mark: "info: line | line" or "error: ...".
QStringList console_since(qint64 mark)
{
    QStringList out;
    for (const logs::record& r : testsupport::journal_records_since(mark, logs::category::console)) {
        if (r.function != QLatin1String("print_console_command_results"))
            continue; // the interpreter's own records
        out.append((r.level == logs::message_level::error ? QStringLiteral("error: ") : QStringLiteral("info: "))
                   + r.lines.join(QStringLiteral(" | ")));
    }
    return out;
}

QStringList items(const testsupport::logged_request& request)
{
    QStringList out;
    for (const auto& p : request.pairs) {
        if (p.first == QLatin1String("SessionID"))
            break;
        out.append(p.first + QLatin1Char('=') + p.second);
    }
    return out;
}

// The requests a server logged for one path: a server signed in a moment ago may
// still be answering requests of its own start.
QList<testsupport::logged_request> requests_to(testsupport::test_server& server, const QString& path)
{
    QList<testsupport::logged_request> out;
    for (const testsupport::logged_request& r : server.requests()) {
        if (r.path == path)
            out.append(r);
    }
    return out;
}

} // namespace

class server_console_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QVERIFY2(main_server.start(), qPrintable(main_server.error_text()));
        QVERIFY2(second.start(), qPrintable(second.error_text()));
        QString error;
        auto* registry = db::servers::instance();
        QVERIFY2(registry->add("main", main_server.address(), "admin", "admin-pass", error, {}, {}, 5000),
                 qPrintable(error));
        QVERIFY2(registry->add("second", second.address(), "op", "p&ss w+rd%", error, {}, {}, 5000), qPrintable(error));
        second_ident = registry->idents().value(1);
        QVERIFY(!second_ident.isEmpty());
    }

    void init()
    {
        QVERIFY(main_server.clear_requests());
        QVERIFY(second.clear_requests());
    }

    void post()
    {
        qint64 mark = testsupport::journal_mark();
        run(QStringLiteral("api.post Main /api/getCameras \"A=\\\"x=1\\\"; B=\\\"; C\""));
        const auto requests = requests_to(main_server, QStringLiteral("/api/getCameras"));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(items(requests.at(0)), (QStringList{"A=x=1", "B=\"", "C="}));
        const QStringList printed = console_since(mark);
        QCOMPARE(printed.size(), 1);
        QVERIFY2(printed.at(0).startsWith("info: [{") && printed.at(0).contains("\"CameraID\":4"), qPrintable(printed.at(0)));

        // An empty server argument is the main server; an ident in upper case matches.
        run(QStringLiteral("api.post \"\" /api/GetAnalyticsModules"));
        run("api.post " + second_ident.toUpper() + " /api/GetAnalyticsModules");
        QCOMPARE(requests_to(main_server, QStringLiteral("/api/GetAnalyticsModules")).size(), 1);
        QCOMPARE(requests_to(second, QStringLiteral("/api/GetAnalyticsModules")).size(), 1);

        mark = testsupport::journal_mark();
        run("api.post x /api/getCameras");
        QCOMPARE(console_since(mark), QStringList{"error: Server \"x\" not found"});
        QVERIFY(main_server.add_rule(QJsonObject{{"path", "/api/getCameras"}, {"status", 500}}));
        mark = testsupport::journal_mark();
        run("api.post main /api/getCameras");
        QCOMPARE(console_since(mark), QStringList{"error: Ошибка API-запроса"});
    }

    void cloud_get()
    {
        const qint64 mark = testsupport::journal_mark();
        run("server.cloud.get main all");
        const QStringList printed = console_since(mark);
        QCOMPARE(printed.size(), 2);
        QVERIFY2(printed.at(0).startsWith("info: Public cloud data | {"), qPrintable(printed.at(0)));
        QVERIFY2(printed.at(1).startsWith("info: Private cloud data | {"), qPrintable(printed.at(1)));
    }

    // Public views belong to the target server: its user, not the main server's,
    // must administer the account.
    void cloud_wipe()
    {
        qint64 mark = testsupport::journal_mark();
        run("server.cloud.wipe " + second_ident + " all");
        QCOMPARE(console_since(mark), QStringList{"info: Wiped out private cloud data"});
        const auto saved = requests_to(second, QStringLiteral("/api/SetAccountPreset"));
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.at(0).value("IsPublic"), QStringLiteral("0"));

        mark = testsupport::journal_mark();
        run("server.cloud.wipe main all");
        QCOMPARE(console_since(mark),
                 (QStringList{"info: Wiped out public cloud data", "info: Wiped out private cloud data"}));

        // A refused save says so.
        QVERIFY(main_server.add_rule(QJsonObject{{"path", "/api/SetAccountPreset"}, {"error_code", 5}}));
        mark = testsupport::journal_mark();
        run("server.cloud.wipe main public");
        QCOMPARE(console_since(mark), QStringList{"error: Ошибка API-запроса"});

        QVERIFY(main_server.clear_requests());
        mark = testsupport::journal_mark();
        run("server.cloud.wipe main foo");
        QVERIFY(console_since(mark).isEmpty());
        QVERIFY(requests_to(main_server, QStringLiteral("/api/SetAccountPreset")).isEmpty());
    }

private:
    static void run(const QString& line) { console::interpreter::instance()->parse(line); }

    testsupport::test_server main_server;
    testsupport::test_server second;
    QString second_ident;
};

VELUNAR_TEST(server_console_test)
#include "test_server_console.moc"
