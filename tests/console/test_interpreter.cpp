#include "core/logs/journal.h"
#include "console/console_handler.h"
#include "console/interpreter.h"
#include "support/test_support.h"

#include <QtCore/QTimer>
#include <QtTest/QtTest>

#include <memory>

namespace {

// Records each command it receives as "id: arguments".
class recording_handler : public mixins::console_handler
{
public:
    using console_handler::console_handler;

    bool handle_command(const console::command& command, const QList<QVariant>& arguments, const QString& text) override
    {
        QStringList shown;
        for (const QVariant& a : arguments)
            shown << (a.type() == QVariant::StringList ? QLatin1Char('[') + a.toStringList().join(QLatin1Char('|')) + QLatin1Char(']')
                                                       : a.toString());
        calls << QStringLiteral("%1: %2").arg(command.id).arg(shown.join(QStringLiteral(", ")));
        texts << text;
        return true;
    }

    QStringList calls;
    QStringList texts;
};

// The Console records newer than mark, each as its lines joined by " | ".
QStringList console_records(qint64 mark)
{
    QStringList texts;
    for (const logs::record& r : testsupport::journal_records_since(mark, logs::category::console))
        texts << r.lines.join(QStringLiteral(" | "));
    return texts;
}

} // namespace

class console_interpreter_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        window = std::make_unique<recording_handler>(console::handler_type::logs_window);
        servers = std::make_unique<recording_handler>(console::handler_type::server);
        sse = std::make_unique<recording_handler>(console::handler_type::sse);
    }

    void init()
    {
        window->calls.clear();
        servers->calls.clear();
        sse->calls.clear();
    }

    void lines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("calls"); // of all handlers, "type/id: arguments"
        QTest::addColumn<QStringList>("records"); // after "Processing …"

        QTest::newRow("upper case path") << "EXIT" << QStringList{"1/1: "} << QStringList{};
        QTest::newRow("mixed case") << "Exit" << QStringList{"1/1: "} << QStringList{};
        QTest::newRow("argument keeps its case") << "SSE.ENABLE Main" << QStringList{"3/8: Main"} << QStringList{};
        QTest::newRow("empty path parts") << "sse..switch.on" << QStringList{"3/11: "} << QStringList{};
        QTest::newRow("trailing dot") << "sse.switch.on." << QStringList{"3/11: "} << QStringList{};
        QTest::newRow("group") << "api" << QStringList{}
                               << QStringList{"Missing subcommand for api, available: post | api"};
        QTest::newRow("subgroup") << "sse.switch" << QStringList{}
                                  << QStringList{"Missing subcommand for switch, available: off, on | switch"};
        QTest::newRow("sse group") << "sse" << QStringList{}
                                   << QStringList{"Missing subcommand for sse, available: create, disable, enable, status, switch | sse"};
        QTest::newRow("unknown") << "foo" << QStringList{} << QStringList{"Command not found | foo"};
        QTest::newRow("below a leaf") << "exit.now" << QStringList{} << QStringList{"Command not found | now"};
        QTest::newRow("too many") << "exit now" << QStringList{}
                                  << QStringList{"Too much arguments, expected 0, got 1 | Expected: "};
        QTest::newRow("missing") << "sse.enable" << QStringList{}
                                 << QStringList{"Missing arguments, expected 1, got 0 | Expected: <string>"};
        QTest::newRow("missing with optional") << "api.post x" << QStringList{}
                                               << QStringList{"Missing arguments, expected 2, got 1 | Expected: <string> <string> [<list>]"};
        QTest::newRow("list argument") << "api.post main /api/GetX \"A=1; B = 2 ;\"" << QStringList{"2/2: main, /api/GetX, [A=1|B = 2]"}
                                       << QStringList{};
        QTest::newRow("list part of blanks stays empty") << "api.post a b 'x; ;y'" << QStringList{"2/2: a, b, [x||y]"}
                                                         << QStringList{};
        QTest::newRow("without the optional") << "api.post main /api/GetX" << QStringList{"2/2: main, /api/GetX"}
                                              << QStringList{};
        QTest::newRow("unquoted list splits") << "api.post main /api/GetX A=1; B=2" << QStringList{}
                                              << QStringList{"Too much arguments, expected 3, got 4 | Expected: <string> <string> [<list>]"};
        QTest::newRow("quoted argument") << "sse.enable 'my server'" << QStringList{"3/8: my server"} << QStringList{};
        QTest::newRow("escaped quote") << "sse.enable \"a\\\"b\"" << QStringList{"3/8: a\"b"} << QStringList{};
        QTest::newRow("apostrophe splits a word") << "sse.enable it's" << QStringList{}
                                                  << QStringList{"Too much arguments, expected 1, got 2 | Expected: <string>"};
        QTest::newRow("lone quote splits") << "sse.enable my\"server" << QStringList{}
                                           << QStringList{"Too much arguments, expected 1, got 2 | Expected: <string>"};
        QTest::newRow("quotes inside a word") << "sse.create abc\"def\"ghi" << QStringList{}
                                              << QStringList{"Too much arguments, expected 2, got 3 | Expected: <string> <string>"};
        QTest::newRow("invalid first word") << "#x" << QStringList{} << QStringList{"Invalid command input | #x"};
        QTest::newRow("hyphen") << "sse-status" << QStringList{} << QStringList{"Invalid command input | sse-status"};
        QTest::newRow("server command") << "server.cloud.wipe main maps" << QStringList{"2/5: main, maps"} << QStringList{};
    }

    void lines()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, records);
        const qint64 mark = testsupport::journal_mark();
        console::interpreter::instance()->parse(line);
        QStringList got;
        for (const QString& c : window->calls)
            got << QStringLiteral("1/") + c;
        for (const QString& c : servers->calls)
            got << QStringLiteral("2/") + c;
        for (const QString& c : sse->calls)
            got << QStringLiteral("3/") + c;
        QCOMPARE(got, calls);
        const QStringList written = console_records(mark);
        QCOMPARE(written.value(0), QStringLiteral("Processing \"%1\" …").arg(line.trimmed()));
        QCOMPARE(written.mid(1), records);
    }

    void blank_line_writes_nothing()
    {
        const qint64 mark = testsupport::journal_mark();
        console::interpreter::instance()->parse(QStringLiteral("  \t "));
        QVERIFY(console_records(mark).isEmpty());
    }

    void number_arguments()
    {
        console::command c;
        c.arguments = {console::argument_type::number};
        QCOMPARE(console::interpreter::parse_arguments(c, QStringLiteral("-42")), QVariantList{-42});
        QVERIFY_EXCEPTION_THROWN(console::interpreter::parse_arguments(c, QStringLiteral("4x")),
                                 console::interpreter_exception);
        try {
            console::interpreter::parse_arguments(c, QStringLiteral("4x"));
        } catch (const console::interpreter_exception& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Argument 1, \"4x\", has invalid type: expected number"));
        }
        c.arguments = {7};
        try {
            console::interpreter::parse_arguments(c, QStringLiteral("a"));
            QFAIL("no exception");
        } catch (const console::interpreter_exception& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Unhandled argument 1 type"));
        }
    }

    // A destroyed handler leaves the interpreter; its commands then report the
    // missing handler, and a second handler of a taken type is refused.
    void handler_lifetime()
    {
        {
            recording_handler second(console::handler_type::server);
            const qint64 mark = testsupport::journal_mark();
            console::interpreter::instance()->parse(QStringLiteral("server.cloud.get a b"));
            QCOMPARE(servers->calls, QStringList{"4: a, b"});
            QVERIFY(second.calls.isEmpty());
            Q_UNUSED(mark);
        }
        QCOMPARE(servers->calls.size(), 1);
        const qint64 mark = testsupport::journal_mark();
        sse.reset();
        console::interpreter::instance()->parse(QStringLiteral("sse.status"));
        QCOMPARE(console_records(mark).value(1), QStringLiteral("Missing command handler sse"));
        sse = std::make_unique<recording_handler>(console::handler_type::sse);
        console::interpreter::instance()->parse(QStringLiteral("sse.status"));
        QCOMPARE(sse->calls, QStringList{"9: "});
    }

    void quit_ends_the_event_loop()
    {
        QEventLoop loop;
        QTimer::singleShot(0, [] { console::interpreter::instance()->parse(QStringLiteral("quit")); });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
        guard.start(10000);
        // QCoreApplication::quit leaves the innermost running loop.
        QCOMPARE(loop.exec(), 0);
    }

private:
    std::unique_ptr<recording_handler> window;
    std::unique_ptr<recording_handler> servers;
    std::unique_ptr<recording_handler> sse;
};

VELUNAR_TEST(console_interpreter_test)
#include "test_interpreter.moc"
