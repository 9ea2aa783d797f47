#include "core/logs/journal.h"
#include "core/logs/log_routing.h"
#include "styling/parser.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

namespace {

// Every Qt warning stored after the given record, once per occurrence
// (a folded record counts its repeats).
QStringList qt_warnings_since(qint64 id)
{
    QStringList texts;
    for (const auto& r : testsupport::journal_records_since(id, logs::category::qt)) {
        if (r.level != logs::message_level::warning)
            continue;
        for (qint64 i = 0; i <= r.repeats; ++i)
            texts.append(r.lines.join(QLatin1Char('\n')));
    }
    return texts;
}

// Processes the text with a fresh parser; the result and the Qt warnings it
// raised must be the expected ones.
void check_process(const QString& text, const QString& expected, const QStringList& warnings)
{
    const qint64 before = testsupport::journal_mark();
    styling::parser p;
    QCOMPARE(p.process(text), expected);
    QCOMPARE(qt_warnings_since(before), warnings);
}

const QString button_blue = QStringLiteral("@constants {\n  button_blue: #0795df;\n}\n");

} // namespace

class parser_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        logs::journal::instance()->set_stdout_enabled(false);
        logs::install_log_routing();
    }

    void cleanupTestCase() { qInstallMessageHandler(nullptr); }

    void color_mix_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("90% white") << QStringLiteral("color-mix(in srgb, var(button_blue) 90%, white)")
                                   << QStringLiteral("rgba(32, 160, 226, 1.000)");
        QTest::newRow("90% black") << QStringLiteral("color-mix(in srgb, var(button_blue) 90%, black)")
                                   << QStringLiteral("rgba(6, 134, 201, 1.000)");
        QTest::newRow("50% transparent") << QStringLiteral("color-mix(in srgb, #0795df 50%, transparent)")
                                         << QStringLiteral("rgba(7, 149, 223, 0.500)");
        QTest::newRow("0% takes the second") << QStringLiteral("color-mix(in srgb, red 0%, blue)")
                                             << QStringLiteral("rgba(0, 0, 255, 1.000)");
        QTest::newRow("two transparents") << QStringLiteral("color-mix(in srgb, transparent 50%, transparent)")
                                          << QStringLiteral("rgba(0, 0, 0, 0.000)");
        QTest::newRow("above 100% is clamped") << QStringLiteral("color-mix(in srgb, red 150%, blue)")
                                               << QStringLiteral("rgba(255, 0, 0, 1.000)");
        QTest::newRow("fractional percentage, spaces")
            << QStringLiteral("color-mix( in  srgb ,#ffffff 25.5% , #000000 )")
            << QStringLiteral("rgba(65, 65, 65, 1.000)");
        QTest::newRow("several in one rule")
            << QStringLiteral("a { color: color-mix(in srgb, red 0%, blue); background: "
                              "color-mix(in srgb, red 100%, blue); }")
            << QStringLiteral("a { color: rgba(0, 0, 255, 1.000); background: rgba(255, 0, 0, 1.000); }");
    }
    void color_mix()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        check_process(button_blue + text, expected, {});
    }

    void invalid_color_mix_stays_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("warning"); // empty: the pattern does not match at all
        QTest::newRow("bad hex") << QStringLiteral("color-mix(in srgb, #12345 50%, white)")
                                 << QStringLiteral("parse_color_mix Invalid colors in color-mix(): \"#12345\" or "
                                                   "\"white\"");
        QTest::newRow("rgba second colour")
            << QStringLiteral("color-mix(in srgb, red 50%, rgba(0, 0, 0, 1))")
            << QStringLiteral("parse_color_mix Invalid colors in color-mix(): \"red\" or \"rgba(0, 0, 0, 1\"");
        QTest::newRow("unknown word") << QStringLiteral("color-mix(in srgb, reddish 50%, blue)")
                                      << QStringLiteral("parse_color_mix Invalid colors in color-mix(): \"reddish\" "
                                                        "or \"blue\"");
        QTest::newRow("space in first colour") << QStringLiteral("color-mix(in srgb, rgb(1, 2, 3) 50%, blue)")
                                               << QString();
        QTest::newRow("no percent sign") << QStringLiteral("color-mix(in srgb, red 50, blue)") << QString();
    }
    void invalid_color_mix_stays()
    {
        QFETCH(QString, text);
        QFETCH(QString, warning);
        check_process(text, text, warning.isEmpty() ? QStringList() : QStringList{warning});
    }

    void mix_weights()
    {
        // Premultiplied alpha: a transparent partner leaves the colour, only the alpha drops.
        const QColor half = styling::parser::mix(QColor(200, 100, 0), 25, QColor(0, 0, 0, 0));
        QCOMPARE(half.red(), 200);
        QCOMPARE(half.green(), 100);
        QCOMPARE(half.alpha(), 64);
        // A negative second weight larger than the first gives no alpha at all.
        const QColor none = styling::parser::mix(QColor(0, 0, 0, 0), 200, QColor(Qt::red));
        QCOMPARE(none, QColor::fromRgbF(0, 0, 0, 0));
    }

    void plain_text_is_only_trimmed()
    {
        const QString sheet = QStringLiteral("QPushButton { color: #fff; }\n\nQLabel[warning=\"true\"] { color: red; }");
        styling::parser p;
        QCOMPARE(p.process(QStringLiteral("\n  ") + sheet + QStringLiteral("\n\t ")), sheet);
    }

    void constants_blocks_vanish()
    {
        styling::parser p;
        QCOMPARE(p.process(QStringLiteral("  @constants { a: red; b: 1px solid var(a); }  \n")), QString());
        QCOMPARE(p.process(QStringLiteral("@constants{a:red;}QLabel { color: var(a); }")),
                 QStringLiteral("QLabel { color: red; }"));
    }

    void constants_resolve_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("reference before the block")
            << QStringLiteral("QLabel { color: var(fg); }\n@constants { fg: #102030; }")
            << QStringLiteral("QLabel { color: #102030; }");
        QTest::newRow("defined later in the block")
            << QStringLiteral("@constants { border: 1px solid var(line); line: #333; }\nQFrame { border: var(border); }")
            << QStringLiteral("QFrame { border: 1px solid #333; }");
        QTest::newRow("defined in a later block")
            << QStringLiteral("@constants { b: var(z); }\nQFrame { color: var(b); }\n@constants { z: blue; }")
            << QStringLiteral("QFrame { color: blue; }");
        QTest::newRow("later definition wins across blocks")
            << QStringLiteral("@constants { c: red; }\n@constants { c: green; }\nQFrame { color: var(c); }")
            << QStringLiteral("QFrame { color: green; }");
        QTest::newRow("names and values trimmed, any text between definitions")
            << QStringLiteral("@constants {\n /* main colour */ input_field-bg :  #fafafa  ;\n}\nQLineEdit { "
                              "background: var(input_field-bg); }")
            << QStringLiteral("QLineEdit { background: #fafafa; }");
        QTest::newRow("spaces inside the reference")
            << QStringLiteral("@constants { blue: #00f; }\nQLabel { color: var( blue ); }")
            << QStringLiteral("QLabel { color: #00f; }");
        QTest::newRow("constants in a colour mix")
            << QStringLiteral("@constants { base: #000000; light: color-mix(in srgb, var(base) 50%, white); }\n"
                              "QLabel { color: var(light); }")
            << QStringLiteral("QLabel { color: rgba(128, 128, 128, 1.000); }");
        QTest::newRow("name outside the allowed characters stays")
            << QStringLiteral("@constants { blue: #00f; }\nQLabel { color: var(bl.ue); }")
            << QStringLiteral("QLabel { color: var(bl.ue); }");
    }
    void constants_resolve()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        check_process(text, expected, {});
    }

    void chain_resolves_without_warning()
    {
        // c01 refers to c02, c02 to c03 … c20 is a colour: twenty links, more
        // than ten passes could follow one link at a time.
        QString block = QStringLiteral("@constants {\n");
        for (int i = 1; i < 20; ++i)
            block += QStringLiteral("c%1: var(c%2);\n").arg(i, 2, 10, QLatin1Char('0')).arg(i + 1, 2, 10, QLatin1Char('0'));
        block += QStringLiteral("c20: #abcdef;\n}\n");
        check_process(block + QStringLiteral("QLabel { color: var(c01); border-color: var(c10); }"),
                      QStringLiteral("QLabel { color: #abcdef; border-color: #abcdef; }"), {});
    }

    // A reference back to a constant that is being resolved is a cycle: it stays
    // as written, once, and the constants left holding it are listed in one warning.
    void circular_constants_stay_and_warn_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("unresolved"); // the warning's list of constants
        QTest::newRow("self reference with text")
            << QStringLiteral("@constants { a: x var(a); ok: red; }\nQLabel { color: var(a); background: var(ok); }")
            << QStringLiteral("QLabel { color: x var(a); background: red; }") << QStringLiteral("a: x var(a)");
        QTest::newRow("self reference twice")
            << QStringLiteral("@constants { a: var(a) var(a); }") << QString() << QStringLiteral("a: var(a) var(a)");
        QTest::newRow("self reference twice, used")
            << QStringLiteral("@constants { a: var(a) var(a); }\nQLabel { color: var(a); }")
            << QStringLiteral("QLabel { color: var(a) var(a); }") << QStringLiteral("a: var(a) var(a)");
        QTest::newRow("mutual references")
            << QStringLiteral("@constants { a: var(b); b: var(a); }\nQLabel { color: var(a); background: var(b); }")
            << QStringLiteral("QLabel { color: var(a); background: var(a); }")
            << QStringLiteral("a: var(a), b: var(a)");
        QTest::newRow("mutual references with text")
            << QStringLiteral("@constants { p: 1 var(q); q: 2 var(p); }\nQLabel { color: var(p); }")
            << QStringLiteral("QLabel { color: 1 2 var(p); }") << QStringLiteral("p: 1 2 var(p), q: 2 var(p)");
        QTest::newRow("cycle behind a chain")
            << QStringLiteral("@constants { a: var(b); b: var(c) var(c); c: var(b) x; d: var(a); }")
            << QString()
            << QStringLiteral("a: var(b) x var(b) x, b: var(b) x var(b) x, c: var(b) x, d: var(b) x var(b) x");
    }
    void circular_constants_stay_and_warn()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(QString, unresolved);
        check_process(text, expected,
                      {QStringLiteral("parse_constants \"Circular dependency (recursion) detected or nesting depth "
                                      "exceeded (max: %1) for variables: %2\"")
                           .arg(styling::parser::max_depth)
                           .arg(unresolved)});
    }

    void nesting_deeper_than_the_limit_warns()
    {
        // c01 refers to c02 and so on; the last one is a colour.
        const auto chain = [](int length) -> QString {
            QString block = QStringLiteral("@constants {\n");
            for (int i = 1; i < length; ++i)
                block += QStringLiteral("c%1: var(c%2);\n").arg(i, 2, 10, QLatin1Char('0')).arg(i + 1, 2, 10, QLatin1Char('0'));
            return block + QStringLiteral("c%1: #abcdef;\n}\nQLabel { color: var(c01); }").arg(length, 2, 10, QLatin1Char('0'));
        };
        check_process(chain(styling::parser::max_depth), QStringLiteral("QLabel { color: #abcdef; }"), {});

        const qint64 before = testsupport::journal_mark();
        styling::parser p;
        const QString last = QStringLiteral("c%1").arg(styling::parser::max_depth + 1);
        QCOMPARE(p.process(chain(styling::parser::max_depth + 1)), QStringLiteral("QLabel { color: var(%1); }").arg(last));
        QCOMPARE(p.error(), styling::parser::error_type::none);
        const QStringList warnings = qt_warnings_since(before);
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().contains(QStringLiteral("(max: %1) for variables: c01: var(%2), ")
                                               .arg(styling::parser::max_depth)
                                               .arg(last)),
                 qPrintable(warnings.first()));
    }

    // Texts whose constants or references would expand beyond the limit give
    // nothing, report too_large and warn once; the next text is processed afresh.
    void expansion_is_bounded_data()
    {
        QTest::addColumn<QString>("text");
        QString doubling = QStringLiteral("@constants { c00: 0123456789abcdef;");
        for (int i = 1; i <= 40; ++i)
            doubling += QStringLiteral(" c%1: var(c%2) var(c%2);").arg(i, 2, 10, QLatin1Char('0')).arg(i - 1, 2, 10, QLatin1Char('0'));
        doubling += QStringLiteral(" }\nQLabel { color: var(c40); }");
        QTest::newRow("doubling constants") << doubling;
        QTest::newRow("doubling constants, unused") << doubling.left(doubling.indexOf(QLatin1Char('}')) + 1);

        // Each reference alone is small; together they pass the limit.
        const int value_length = styling::parser::max_expanded_length / 64;
        QTest::newRow("many references to a long constant")
            << QStringLiteral("@constants { long: %1; }\n").arg(QString(value_length, QLatin1Char('x')))
                   + QStringLiteral("QLabel { color: var(long); }\n").repeated(65);
        QTest::newRow("many references in one constant")
            << QStringLiteral("@constants { long: %1; many: %2; }\n")
                   .arg(QString(value_length, QLatin1Char('x')), QStringLiteral("var(long) ").repeated(65));
    }
    void expansion_is_bounded()
    {
        QFETCH(QString, text);
        const QString warning = QStringLiteral("process \"Expanded text exceeds %1 characters: left out\"")
                                    .arg(styling::parser::max_expanded_length);
        styling::parser p;
        const qint64 before = testsupport::journal_mark();
        QCOMPARE(p.process(text), QString());
        QCOMPARE(p.error(), styling::parser::error_type::too_large);
        QCOMPARE(qt_warnings_since(before), QStringList{warning});

        QCOMPARE(p.process(QStringLiteral("@constants { a: red; }\nQLabel { color: var(a); }")),
                 QStringLiteral("QLabel { color: red; }"));
        QCOMPARE(p.error(), styling::parser::error_type::none);
    }

    void undefined_reference_stays_and_warns_each_time()
    {
        const QString sheet = QStringLiteral("QLabel { color: var(undefined_fg); border-color: var(undefined_fg); }");
        const QString warning = QStringLiteral("replace_variables Variable \"undefined_fg\"  not defined");
        check_process(sheet, sheet, {warning, warning});
    }

    void parser_keeps_nothing_between_texts()
    {
        styling::parser p;
        QCOMPARE(p.process(QStringLiteral("@constants { kept: red; } QLabel { color: var(kept); }")),
                 QStringLiteral("QLabel { color: red; }"));
        const qint64 before = testsupport::last_journal_id();
        QCOMPARE(p.process(QStringLiteral("QLabel { color: var(kept); }")), QStringLiteral("QLabel { color: var(kept); }"));
        QCOMPARE(qt_warnings_since(before).size(), 1);
    }
};

VELUNAR_TEST(parser_test)
#include "test_parser.moc"
