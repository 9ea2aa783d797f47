#include "core/logs/record.h"
#include "core/utils/constants.h"
#include "core/utils/text_format.h"
#include "debug/textformat.h"
#include "support/test_support.h"
#include "text_probe.h"

#include <QtGui/QTextBlockUserData>
#include <QtTest/QtTest>

#include <memory>

namespace {

const QDateTime format_first_time(QDate(2024, 3, 5), QTime(13, 0, 0, 123));

struct test_tag : QTextBlockUserData {
    explicit test_tag(qint64 v)
        : value(v)
    {
    }
    qint64 value;
};

qint64 tag_of(const QTextBlock& block)
{
    const auto* tag = static_cast<const test_tag*>(block.userData());
    return tag ? tag->value : 0;
}

logs::record make(logs::message_level level, const QStringList& lines, qint64 repeats = 0)
{
    logs::record r;
    r.id = 42;
    r.level = level;
    r.category = logs::category::api;
    r.source = QStringLiteral("client");
    r.function = QStringLiteral("request");
    r.lines = lines;
    r.repeats = repeats;
    r.first_time = format_first_time;
    return r;
}

// Draws the record into the document as the journal view does; returns the
// number of tags made.
int draw(QTextDocument& document, const logs::record& r)
{
    const logs::textformat formats;
    int made = 0;
    QTextCursor cursor(&document);
    formats.render_record(cursor, r, [&made](qint64 id) {
        ++made;
        return new test_tag(id);
    });
    return made;
}

QTextDocument* info_pane(const logs::record& r)
{
    auto* document = new QTextDocument;
    const logs::textformat formats;
    QTextCursor cursor(document);
    formats.render_record_info(cursor, r);
    return document;
}

QList<int> states(const QTextDocument& document)
{
    QList<int> result;
    for (QTextBlock b = document.firstBlock(); b.isValid(); b = b.next())
        result << b.userState();
    return result;
}

} // namespace

class textformat_test : public QObject
{
    Q_OBJECT

private slots:
    void formats()
    {
        const logs::textformat f;
        QVERIFY(f.text.properties().isEmpty());
        QCOMPARE(f.badge.foreground().color(), QColor(Qt::white));
        QCOMPARE(f.badge.background().color(), QColor("#00bb77"));
        QCOMPARE(f.badge.property(QTextFormat::FontWeight).toInt(), 600);
        QCOMPARE(f.number.property(QTextFormat::FontWeight).toInt(), 600);
        QCOMPARE(f.function_name.foreground().color(), QColor("#95dfdf"));
        QCOMPARE(f.rule.foreground().color(), QColor("#aaaaaa"));
        QCOMPARE(f.decoration.foreground().color(), QColor("#aaaaaa"));
        QCOMPARE(f.source.foreground().color(), QColor("#dfdf95"));
        QCOMPARE(f.repeat.foreground().color(), QColor("#ffa500"));
        QCOMPARE(f.time.foreground().color(), QColor("#0795df"));
        QCOMPARE(f.levels.size(), 7);
        QCOMPARE(f.critical().foreground().color(), QColor("#ff3300"));
        QCOMPARE(f.level_format(logs::message_level::info).foreground().color(), QColor("#95df07"));
        QVERIFY(f.level_format(static_cast<logs::message_level>(9)).properties().isEmpty());
    }

    void drawn_single_line_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<qint64>("repeats");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("level_colour");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("line");
        const QString head = QStringLiteral("[2024.03.05, 13:00:00.123] ");
        QTest::newRow("info") << 3 << qint64(0) << head + "[    info] <API/client>: Started" << "#0795df"
                              << "#95df07" << "#dfdf95" << "default";
        QTest::newRow("warning, folded") << 4 << qint64(2)
                                         << head + "[ warning] <API/client>: Started — repeated 2 times"
                                         << "#0795df" << "#ffa500" << "#dfdf95" << "default";
        QTest::newRow("critical") << 6 << qint64(0) << head + "[critical] <API/client>: Started" << "#ff3300"
                                  << "#ff3300" << "#ff3300" << "#ff3300";
    }

    void drawn_single_line()
    {
        QFETCH(int, level);
        QFETCH(qint64, repeats);
        QFETCH(QString, text);
        QTextDocument document;
        QCOMPARE(draw(document, make(static_cast<logs::message_level>(level), {"Started"}, repeats)), 1);
        QCOMPARE(probe::block_texts(document), QStringList{text});
        const QTextBlock block = document.firstBlock();
        QCOMPARE(tag_of(block), qint64(42));
        QTEST(probe::colour_of(block, "[2024.03.05, 13:00:00.123]"), "time");
        QTEST(probe::colour_of(block, "]"), "time");
        QTEST(probe::colour_of(block, logs::level_name(static_cast<logs::message_level>(level))), "level_colour");
        QTEST(probe::colour_of(block, "<API/client>:"), "source");
        QTEST(probe::colour_of(block, "Started"), "line");
        // The blanks between the fields are plain.
        QCOMPARE(probe::format_at(block, 26).hasProperty(QTextFormat::ForegroundBrush), false);
        QCOMPARE(probe::format_at(block, 37).hasProperty(QTextFormat::ForegroundBrush), false);
        if (repeats != 0)
            QCOMPARE(probe::colour_of(block, " — repeated 2 times"), QStringLiteral("#ffa500"));
    }

    void drawn_several_lines_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<qint64>("repeats");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<QString>("line");
        QTest::newRow("info") << 3 << qint64(0) << " -- Multiline --:" << "default";
        QTest::newRow("folded") << 3 << qint64(3) << " -- Multiline, repeated 3 times --:" << "default";
        QTest::newRow("critical") << 6 << qint64(0) << " -- Multiline --:" << "#ff3300";
    }

    void drawn_several_lines()
    {
        QFETCH(int, level);
        QFETCH(qint64, repeats);
        QFETCH(QString, marker);
        const auto lvl = static_cast<logs::message_level>(level);
        QTextDocument document;
        QCOMPARE(draw(document, make(lvl, {"a", "b", "c"}, repeats)), 4);
        const QString header = QStringLiteral("[2024.03.05, 13:00:00.123] [%1] <API/client>:")
                                   .arg(logs::level_name(lvl).rightJustified(8, QLatin1Char(' ')));
        QCOMPARE(probe::block_texts(document), (QStringList{header + marker, "├─ a", "├─ b", "└─ c"}));
        for (QTextBlock b = document.firstBlock(); b.isValid(); b = b.next())
            QCOMPARE(tag_of(b), qint64(42));
        const QTextBlock first = document.firstBlock();
        if (repeats != 0) {
            QCOMPARE(probe::colour_of(first, " -- Multiline, "), QStringLiteral("#aaaaaa"));
            QCOMPARE(probe::colour_of(first, "repeated 3 times"), QStringLiteral("#ffa500"));
            QCOMPARE(probe::colour_of(first, " --:"), QStringLiteral("#aaaaaa"));
        } else {
            QCOMPARE(probe::colour_of(first, marker), QStringLiteral("#aaaaaa"));
        }
        QTEST(probe::colour_of(document.lastBlock(), "└─ c"), "line");
    }

    // One line of a record is one block whatever characters it holds.
    void drawn_line_is_one_block()
    {
        QTextDocument document;
        QCOMPARE(draw(document, make(logs::message_level::info, {"HTTP/1.1 200 OK\r", "x\ny" + QString(QChar(0x2029))})),
                 3);
        QCOMPARE(document.blockCount(), 3);
        QCOMPARE(document.findBlockByNumber(1).text(), QStringLiteral("├─ HTTP/1.1 200 OK "));
        QCOMPARE(document.findBlockByNumber(2).text(), QStringLiteral("└─ x y "));
    }

    // A line past the view's bound is drawn cut, with its mark in the decoration
    // colour, in a one-line and a multi-line record; the details pane keeps it whole.
    void long_line_drawn_cut()
    {
        const int length = logs::textformat::max_shown_line * 3;
        const QString line = QString(logs::textformat::max_shown_line, QLatin1Char('a')) +
                             QString(length - logs::textformat::max_shown_line, QLatin1Char('b'));
        const QString mark = QStringLiteral(" … [строка обрезана: показано %L1 из %L2 символов]")
                                 .arg(logs::textformat::max_shown_line)
                                 .arg(length);
        QTextDocument single;
        draw(single, make(logs::message_level::info, {line}));
        QVERIFY(single.firstBlock().text().endsWith(QStringLiteral("<API/client>: ") +
                                                    QString(logs::textformat::max_shown_line, QLatin1Char('a')) + mark));
        QCOMPARE(probe::colour_of(single.firstBlock(), mark), QStringLiteral("#aaaaaa"));
        QTextDocument several;
        draw(several, make(logs::message_level::info, {QStringLiteral("short"), line}));
        QCOMPARE(several.lastBlock().text(),
                 QStringLiteral("└─ ") + QString(logs::textformat::max_shown_line, QLatin1Char('a')) + mark);

        const std::unique_ptr<QTextDocument> details(info_pane(make(logs::message_level::info, {line})));
        QVERIFY(details->toPlainText().contains(line));
    }

    void drawn_without_lines()
    {
        QTextDocument document;
        QCOMPARE(draw(document, make(logs::message_level::info, {})), 1);
        QVERIFY(document.firstBlock().text().endsWith(QStringLiteral("<API/client>: ")));
    }

    void details_pane()
    {
        logs::record r = make(logs::message_level::info, {"{\"a\":1}", "plain"}, 2);
        r.memory = 0;
        QScopedPointer<QTextDocument> document(info_pane(r));
        QCOMPARE(probe::block_texts(*document),
                 (QStringList{"Record 42, [05.03.2024, 13:00:00.123] memory size not yet calculated", "info",
                              "Repeated 2 times", "From API/client", "From function request", "Messages (2):", "1:",
                              "Detected:  JSON ", "{", "    \"a\": 1", "}", "", "2:", "plain", QString(48, QChar(0x2500)),
                              ""}));
        QCOMPARE(states(*document), (QList<int>{-1, -1, -1, -1, -1, -1, -1, -1, 1, 1, 1, -1, -1, 0, -1, -1}));
        const QList<int> margins{0, 16, 16, 16, 16, 0, 16, 32, 32, 32, 32, 32, 16, 32, 0, 0};
        for (int i = 0; i < margins.size(); ++i)
            QCOMPARE(int(document->findBlockByNumber(i).blockFormat().leftMargin()), margins.at(i));

        const QTextBlock head = document->firstBlock();
        QCOMPARE(probe::colour_of(head, "Record 42, "), QStringLiteral("default"));
        QCOMPARE(probe::colour_of(head, "[05.03.2024, 13:00:00.123]"), QStringLiteral("#0795df"));
        QCOMPARE(probe::colour_of(document->findBlockByNumber(1), "info"), QStringLiteral("#95df07"));
        QCOMPARE(probe::colour_of(document->findBlockByNumber(2), "Repeated 2 times"), QStringLiteral("#ffa500"));
        QCOMPARE(probe::colour_of(document->findBlockByNumber(3), "API/client"), QStringLiteral("#dfdf95"));
        QCOMPARE(probe::colour_of(document->findBlockByNumber(4), "request"), QStringLiteral("#95dfdf"));
        QCOMPARE(probe::format_at(document->findBlockByNumber(6), 0).property(QTextFormat::FontWeight).toInt(), 600);
        const QTextBlock detected = document->findBlockByNumber(7);
        QCOMPARE(probe::colour_of(detected, " JSON "), QStringLiteral("#ffffff"));
        QCOMPARE(probe::format_at(detected, 11).background().color(), QColor("#00bb77"));
        QCOMPARE(probe::colour_of(document->findBlockByNumber(14), "─"), QStringLiteral("#aaaaaa"));
    }

    void details_pane_messages_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QList<int>>("shown_states");
        QTest::addColumn<bool>("detected");
        QTest::newRow("empty object") << QStringList{"{}"} << 0 << QStringList{"{", "}", ""} << QList<int>{1, 1, -1}
                                      << true;
        QTest::newRow("broken array") << QStringList{"[1,"} << 0 << QStringList{"[1,"} << QList<int>{0} << false;
        QTest::newRow("empty message") << QStringList{""} << 0 << QStringList{""} << QList<int>{0} << false;
        QTest::newRow("json flag joins the lines")
            << QStringList{"{", "\"b\": [1, 2]", "}"} << int(logs::flag::json)
            << QStringList{"{", "    \"b\": [", "        1,", "        2", "    ]", "}", ""}
            << QList<int>{1, 1, 1, 1, 1, 1, -1} << true;
        QTest::newRow("carriage return is a blank")
            << QStringList{"HTTP/1.1 200 OK\r"} << 0 << QStringList{"HTTP/1.1 200 OK "} << QList<int>{0} << false;
    }

    void details_pane_messages()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, flags);
        QFETCH(QStringList, shown);
        QFETCH(QList<int>, shown_states);
        QFETCH(bool, detected);
        logs::record r = make(logs::message_level::critical, lines);
        r.flags = flags;
        r.function.clear();
        r.memory = 2048;
        QScopedPointer<QTextDocument> document(info_pane(r));
        const QStringList texts = probe::block_texts(*document);
        QCOMPARE(texts.first(), QStringLiteral("Record 42, [05.03.2024, 13:00:00.123] ")
                                    + utils::size_text(2048, utils::size_units(), true));
        QCOMPARE(probe::colour_of(document->firstBlock(), "Record 42, "), QStringLiteral("#ff3300"));
        QVERIFY(!texts.contains(QStringLiteral("Repeated 0 times")));
        QVERIFY(!texts.join('|').contains(QStringLiteral("From function")));
        const int message = texts.indexOf(QStringLiteral("Message:"));
        QVERIFY(message > 0);
        const int first = message + (detected ? 2 : 1);
        QCOMPARE(texts.mid(first, shown.size()), shown);
        QCOMPARE(texts.at(message + 1) == QStringLiteral("Detected:  JSON "), detected);
        QCOMPARE(states(*document).mid(first, shown.size()), shown_states);
        QCOMPARE(texts.at(first + shown.size()), QString(48, QChar(0x2500)));
    }
};

VELUNAR_TEST(textformat_test)
#include "test_textformat.moc"
