#include "core/logs/journal.h"
#include "console/console_handler.h"
#include "console/command.h"
#include "console/interpreter.h"
#include "core/utils/manual_clock.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

#include <memory>

using logs::message_level;

namespace {

// Handler types of their own, so the program's types stay free.
constexpr int test_type = 100;
constexpr int taken_type = 101;

class test_handler : public mixins::console_handler
{
public:
    using console_handler::console_command_process_string;
    using console_handler::console_handler;
    using console_handler::print_console_command_results;
    using console_handler::unhandled_console_command;

    bool handle_command(const console::command&, const QList<QVariant>&, const QString&) override { return false; }
};

// Local times handed out one per read, one second apart.
// Each read of the wall time gives the next second.
class fake_clock final : public utils::clock
{
public:
    explicit fake_clock(QDateTime first)
        : next(std::move(first))
    {
    }
    QDateTime now() const override
    {
        const QDateTime now = next;
        next = next.addSecs(1);
        ++reads;
        return now;
    }
    steady_point steady() const override { return {}; }
    void single_shot(int, QObject*, std::function<void()>) override {}

    mutable QDateTime next;
    mutable int reads = 0;
};

logs::record last_record()
{
    return logs::journal::instance()->last_records(1).first();
}

// The newest record, checked as one of the handler's own: category Console, no
// writer name, the merge flag, the given level and function.
logs::record last_console_record(message_level level, const QString& function)
{
    const logs::record r = last_record();
    [&] {
        QCOMPARE(r.level, level);
        QCOMPARE(r.category, int(logs::category::console));
        QCOMPARE(r.source, QString());
        QCOMPARE(r.function, function);
        QCOMPARE(r.flags, int(logs::flag::merge));
    }();
    return r;
}

QString ts(const QDateTime& time)
{
    return QString::number(time.toSecsSinceEpoch());
}

enum rule_kind { no_rules, shift_under_key_1, shift_under_key_0, null_under_key_0, text_under_key_0,
                 garbage_under_key_0 };

mixins::console_handler::time_rules make_rules(int kind)
{
    const auto shift = [](const QVariant& now) { return QVariant(now.toDateTime().addSecs(3600)); };
    switch (kind) {
    case shift_under_key_1:
        return {{1, shift}};
    case shift_under_key_0:
        return {{0, shift}, {1, [](const QVariant&) { return QVariant(); }}};
    case null_under_key_0:
        return {{0, [](const QVariant&) { return QVariant(); }}};
    case text_under_key_0:
        return {{0, [](const QVariant&) { return QVariant(QStringLiteral("2023-12-31T23:59:58")); }}};
    case garbage_under_key_0:
        return {{0, [](const QVariant&) { return QVariant(QStringLiteral("not a time")); }}};
    default:
        return {};
    }
}

} // namespace

class console_handler_test : public QObject
{
    Q_OBJECT

    const QDateTime t0{QDate(2024, 3, 5), QTime(9, 7, 3)};
    const QDateTime t1 = t0.addSecs(1);
    std::unique_ptr<test_handler> handler;

private slots:
    void initTestCase()
    {
        logs::journal::instance()->set_stdout_enabled(false);
        handler = std::make_unique<test_handler>(test_type);
    }

    void registration_keeps_the_first_handler()
    {
        console::interpreter* const interpreter = console::interpreter::instance();
        QVERIFY(interpreter);
        QCOMPARE(console::interpreter::instance(), interpreter);

        const qint64 before = testsupport::last_journal_id();
        test_handler first(taken_type);
        test_handler second(taken_type);
        const QList<logs::record> records = testsupport::journal_records_since(before, logs::category::console);
        QCOMPARE(records.size(), 2);
        for (const logs::record& r : records) {
            QCOMPARE(r.function, QStringLiteral("register_handler"));
            QCOMPARE(r.source, QString());
            QCOMPARE(r.flags, int(logs::flag::merge));
        }
        QCOMPARE(records[0].level, message_level::info);
        QCOMPARE(records[0].lines, QStringList{QStringLiteral("Registered console handler for type 101")});
        QCOMPARE(records[1].level, message_level::error);
        QCOMPARE(records[1].lines, QStringList{QStringLiteral("Handler for type 101 already registered!")});
    }

    void placeholders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rules");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("reads");

        const QString both = QStringLiteral("%%now_dt%% | %%now_ts%% | %%now_dt%%%%now_ts%%");
        const auto both_as = [](const QString& dt, const QString& seconds) {
            return QStringLiteral("%1 | %2 | %1%2").arg(dt, seconds);
        };
        const QDateTime from_text(QDate(2023, 12, 31), QTime(23, 59, 58));

        QTest::newRow("date-time") << QStringLiteral("at %%now_dt%%.") << int(no_rules)
                                   << QStringLiteral("at 2024-03-05 09:07:03.") << 1;
        QTest::newRow("seconds") << QStringLiteral("%%now_ts%%") << int(no_rules) << ts(t0) << 1;
        // Each placeholder reads the clock once, date-time first.
        QTest::newRow("both, every occurrence")
            << both << int(no_rules) << both_as(QStringLiteral("2024-03-05 09:07:03"), ts(t1)) << 2;
        QTest::newRow("neither") << QStringLiteral("sse.create main {}") << int(no_rules)
                                 << QStringLiteral("sse.create main {}") << 0;
        const QString capitals = QStringLiteral("%%NOW_DT%% %%Now_Ts%% %%now_dt");
        QTest::newRow("capitals are no placeholders") << capitals << int(no_rules) << capitals << 0;
        QTest::newRow("rule under key 0 shifts the time")
            << both << int(shift_under_key_0) << both_as(QStringLiteral("2024-03-05 10:07:03"), ts(t1.addSecs(3600)))
            << 2;
        QTest::newRow("rule under key 1 has no effect")
            << both << int(shift_under_key_1) << both_as(QStringLiteral("2024-03-05 09:07:03"), ts(t1)) << 2;
        QTest::newRow("null result keeps the placeholders") << both << int(null_under_key_0) << both << 2;
        QTest::newRow("text result is converted")
            << both << int(text_under_key_0) << both_as(QStringLiteral("2023-12-31 23:59:58"), ts(from_text)) << 2;
        QTest::newRow("result that is no time gives empty texts")
            << both << int(garbage_under_key_0) << both_as(QString(), QString()) << 2;
    }

    void placeholders()
    {
        QFETCH(QString, text);
        QFETCH(int, rules);
        QFETCH(QString, expected);
        QFETCH(int, reads);

        fake_clock clock(t0);
        handler->set_console_clock(&clock);
        const mixins::console_handler::time_rules rule_map = make_rules(rules);
        QCOMPARE(handler->console_command_process_string(text, rule_map), expected);
        QCOMPARE(clock.reads, reads);

        const logs::record r =
            last_console_record(message_level::debug, QStringLiteral("console_command_process_string"));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(r.lines, (QStringList{QStringLiteral("Processed string"), text, expected,
                                       QStringLiteral("Rules: %1").arg(rule_map.size())}));
    }

    void rule_receives_each_read_of_the_clock()
    {
        fake_clock clock(t0);
        handler->set_console_clock(&clock);
        QList<QVariant> seen;
        const mixins::console_handler::time_rules rules{{0, [&seen](const QVariant& now) {
                                                             seen.append(now);
                                                             return now;
                                                         }}};
        handler->console_command_process_string(QStringLiteral("%%now_ts%% %%now_dt%%"), rules);
        QCOMPARE(seen.size(), 2);
        for (const QVariant& now : seen)
            QCOMPARE(now.userType(), int(QMetaType::QDateTime));
        QCOMPARE(seen[0].toDateTime(), t0);
        QCOMPARE(seen[1].toDateTime(), t1);
    }

    void epoch_seconds_are_utc()
    {
        utils::manual_clock clock(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3), Qt::UTC));
        handler->set_console_clock(&clock);
        QCOMPARE(handler->console_command_process_string(QStringLiteral("%%now_ts%%")), QStringLiteral("1709629623"));
        handler->set_console_clock(nullptr);
    }

    void without_clock_uses_the_current_time()
    {
        handler->set_console_clock(nullptr);
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const QString text = handler->console_command_process_string(QStringLiteral("%%now_dt%%"));
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);
        const QDateTime parsed = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QVERIFY2(parsed.isValid(), qPrintable(text));
        QVERIFY(parsed >= before && parsed <= after);
    }

    void results_data()
    {
        QTest::addColumn<bool>("error");
        QTest::addColumn<int>("level");
        QTest::newRow("info") << false << int(message_level::info);
        QTest::newRow("error") << true << int(message_level::error);
    }

    void results()
    {
        QFETCH(bool, error);
        QFETCH(int, level);
        const QStringList lines{QStringLiteral("Server \"main\""), QStringLiteral("cloud: {}")};
        test_handler::print_console_command_results(lines, error);
        const logs::record r =
            last_console_record(message_level(level), QStringLiteral("print_console_command_results"));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(r.lines, lines);
    }

    void unhandled_command()
    {
        test_handler::unhandled_console_command(QStringLiteral("sse.bogus"));
        const logs::record r = last_console_record(message_level::warning, QStringLiteral("unhandled_console_command"));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(r.lines, QStringList{QStringLiteral("Unhandled command sse.bogus")});
    }
};

VELUNAR_TEST(console_handler_test)
#include "test_console_handler.moc"
