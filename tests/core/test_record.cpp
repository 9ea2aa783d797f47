#include "core/logs/record.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

using logs::message_level;

namespace {

logs::record make(message_level level, int category, const QString& source, QStringList lines)
{
    logs::record r;
    r.level = level;
    r.category = category;
    r.source = source;
    r.lines = std::move(lines);
    r.first_time = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123));
    r.last_time = r.first_time;
    return r;
}

} // namespace

class record_test : public QObject
{
    Q_OBJECT

private slots:
    void names()
    {
        QCOMPARE(logs::level_name(message_level::critical), QStringLiteral("critical"));
        QVERIFY_EXCEPTION_THROWN(logs::level_name(static_cast<message_level>(7)), std::invalid_argument);
        QCOMPARE(logs::category_name(10), QStringLiteral("HW accel."));
        QCOMPARE(logs::category_name(27), QStringLiteral("Unspecified"));
        QCOMPARE(logs::category_name(-1), QStringLiteral("Unspecified"));
        for (int c = 0; c < logs::category::count; ++c)
            QCOMPARE(logs::category_from_name(logs::category_name(c)), c);
        try {
            logs::category_from_name(QStringLiteral("core"));
            QFAIL("no exception");
        } catch (const std::invalid_argument& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Bad string value core"));
        }
        QCOMPARE(logs::source_text(8, QString()), QStringLiteral("Downloads"));
        QCOMPARE(logs::source_text(8, QStringLiteral("manager")), QStringLiteral("Downloads/manager"));
    }

    void default_record()
    {
        const logs::record r;
        QVERIFY(r.is_empty());
        QCOMPARE(r.id, 0);
        QCOMPARE(r.level, message_level::trace);
        QVERIFY(r.first_time.isValid());
        QVERIFY(r.last_time >= r.first_time);
    }

    void text_form_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("flags");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("expected");
        const QString head = QStringLiteral("[2024.03.05, 14:07:09.123] [   debug] <Core>: ");
        QTest::newRow("one line") << 1 << QStringList{QStringLiteral("started")} << 0 << qint64(0)
                                  << head + QStringLiteral("started");
        QTest::newRow("show id") << 1 << QStringList{QStringLiteral("started")} << int(logs::flag::show_id)
                                 << qint64(412) << head + QStringLiteral("[    412] started");
        QTest::newRow("wide id") << 1 << QStringList{QStringLiteral("x")} << int(logs::flag::show_id)
                                 << qint64(12345678) << head + QStringLiteral("[12345678] x");
        QTest::newRow("two lines") << 1 << QStringList{QStringLiteral("a"), QStringLiteral("b")} << 0 << qint64(0)
                                   << head + QStringLiteral(" ┬─ a\n") + head + QStringLiteral(" └─ b");
        QTest::newRow("three lines") << 1 << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}
                                     << 0 << qint64(0)
                                     << head + QStringLiteral(" ┬─ a\n") + head + QStringLiteral(" ├─ b\n") + head
                                            + QStringLiteral(" └─ c");
        QTest::newRow("critical fills") << 6 << QStringList{QStringLiteral("x")} << 0 << qint64(0)
                                        << QStringLiteral("[2024.03.05, 14:07:09.123] [critical] <Core>: x");
        QTest::newRow("perf padded") << 2 << QStringList{QStringLiteral("x")} << 0 << qint64(0)
                                     << QStringLiteral("[2024.03.05, 14:07:09.123] [    perf] <Core>: x");
    }
    void text_form()
    {
        QFETCH(int, level);
        QFETCH(QStringList, lines);
        QFETCH(int, flags);
        QFETCH(qint64, id);
        QFETCH(QString, expected);
        logs::record r = make(static_cast<message_level>(level), logs::category::core, QString(), lines);
        r.flags = flags;
        r.id = id;
        QCOMPARE(logs::record_to_log_text(r, false), expected);
        QCOMPARE(logs::record_to_log_text(r, true), expected + QLatin1Char('\n'));
    }

    void text_form_shows_last_change()
    {
        logs::record r = make(message_level::info, logs::category::core, QStringLiteral("src"),
                              {QStringLiteral("a"), QStringLiteral("b")});
        r.last_time = r.first_time.addSecs(61);
        const QStringList out = logs::record_to_log_text(r, false).split(QLatin1Char('\n'));
        QCOMPARE(out.size(), 2);
        for (const QString& line : out)
            QVERIFY(line.startsWith(QStringLiteral("[2024.03.05, 14:08:10.123] [    info] <Core/src>: ")));
    }

    void round_trip_three_lines()
    {
        const logs::record r = make(message_level::warning, logs::category::downloads, QStringLiteral("a/b"),
                                    {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")});
        const QStringList block = logs::record_to_log_text(r, false).split(QLatin1Char('\n'));
        const logs::record parsed = logs::parse_line(block);
        QCOMPARE(parsed.level, message_level::warning);
        QCOMPARE(parsed.category, int(logs::category::downloads));
        QCOMPARE(parsed.source, QStringLiteral("a/b"));
        QCOMPARE(parsed.first_time, r.first_time);
        // The head line's message is not used in a multi-line block.
        QCOMPARE(parsed.lines, (QStringList{QStringLiteral("second"), QStringLiteral("third")}));
        QCOMPARE(parsed.id, 0);
        QCOMPARE(parsed.repeats, 0);
    }

    void parse_one_line()
    {
        const logs::record parsed =
            logs::parse_line({QStringLiteral("[2024.03.05, 14:07:09.123] [    info] <Core>: started")});
        QCOMPARE(parsed.level, message_level::info);
        QCOMPARE(parsed.category, int(logs::category::core));
        QVERIFY(parsed.source.isEmpty());
        QCOMPARE(parsed.lines, QStringList{QStringLiteral("started")});
        QCOMPARE(parsed.repeats, 0);
        QCOMPARE(parsed.memory, 312 + 7);
    }

    void parse_repeats_and_export_lines()
    {
        const logs::record single = logs::parse_line(
            {QStringLiteral("[2024.03.05, 14:07:09.123] [   error] <API>: failed — repeated 12 times")});
        QCOMPARE(single.lines, QStringList{QStringLiteral("failed")});
        QCOMPARE(single.repeats, 12);

        const logs::record plain = logs::parse_line(
            {QStringLiteral("[2024.03.05, 14:07:09.123] [   error] <API>: says repeated 3 times")});
        QCOMPARE(plain.lines, QStringList{QStringLiteral("says")});
        QCOMPARE(plain.repeats, 3);

        // Export text: a head line of its own, then lines with a three-character prefix,
        // and a trailing empty line that is dropped.
        const logs::record exported = logs::parse_line({
            QStringLiteral("[2024.03.05, 14:07:09.123] [    info] <View/grid>: head repeated 2 times --:"),
            QStringLiteral("├─ one"),
            QStringLiteral("└─ two"),
            QStringLiteral("└─ "),
        });
        QCOMPARE(exported.lines, (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
        QCOMPARE(exported.repeats, 2);
        QCOMPARE(exported.source, QStringLiteral("grid"));
    }

    void parse_failures_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("month 13") << QStringLiteral("[2024.13.05, 14:07:09.123] [    info] <Core>: x");
        QTest::newRow("unknown level") << QStringLiteral("[2024.03.05, 14:07:09.123] [  notice] <Core>: x");
        QTest::newRow("unknown category") << QStringLiteral("[2024.03.05, 14:07:09.123] [    info] <Kernel>: x");
        QTest::newRow("not a record") << QStringLiteral("hello");
        QTest::newRow("empty source") << QStringLiteral("[2024.03.05, 14:07:09.123] [    info] <>: x");
        // The time's separators are the format's own, though the pattern takes any.
        QTest::newRow("dashes in the date") << QStringLiteral("[2024-03-05, 14:07:09.123] [    info] <Core>: x");
        QTest::newRow("comma in the time") << QStringLiteral("[2024.03.05, 14:07:09,123] [    info] <Core>: x");
        QTest::newRow("hour 24") << QStringLiteral("[2024.03.05, 24:07:09.123] [    info] <Core>: x");
        QTest::newRow("february 30") << QStringLiteral("[2024.02.30, 14:07:09.123] [    info] <Core>: x");
    }
    void parse_failures()
    {
        QFETCH(QString, line);
        QVERIFY(logs::parse_line({line}).is_empty());
        QVERIFY(logs::parse_line({}).is_empty());
    }

    void split_lines()
    {
        QCOMPARE(logs::split_lines({QStringLiteral("a\n")}), (QStringList{QStringLiteral("a"), QString()}));
        QCOMPARE(logs::split_lines({QStringLiteral("x"), QStringLiteral("a\n\nb\r")}),
                 (QStringList{QStringLiteral("x"), QStringLiteral("a"), QString(), QStringLiteral("b\r")}));
        QVERIFY(logs::has_line_breaks({QStringLiteral("a"), QStringLiteral("b\n")}));
        QVERIFY(!logs::has_line_breaks({QStringLiteral("a")}));
    }

    void equality_and_memory()
    {
        logs::record a = make(message_level::info, 6, QStringLiteral("s"), {QStringLiteral("ab"), QStringLiteral("ж")});
        logs::record b = a;
        b.id = 7;
        b.repeats = 3;
        b.flags = 4;
        b.first_time = a.first_time.addSecs(60);
        QVERIFY(a == b);
        b.lines = QStringList{QStringLiteral("ab")};
        QVERIFY(a != b);
        a.calculate_memory();
        QCOMPARE(a.memory, 316);
    }
};

VELUNAR_TEST(record_test)
#include "test_record.moc"
