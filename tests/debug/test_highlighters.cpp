#include "debug/VJournalWindowHighlighter.h"
#include "debug/highlighters/record_info.h"
#include "support/test_support.h"
#include "text_probe.h"

#include <QtTest/QtTest>

class highlighters_test : public QObject
{
    Q_OBJECT

private slots:
    void journal_window_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("piece");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("background");
        QTest::newRow("duration") << "request took 12.50 ms" << "" << "12.50 ms" << "#07df95" << "default";
        QTest::newRow("whole number is no duration") << "request took 12 ms" << "" << "12 ms" << "default"
                                                     << "default";
        QTest::newRow("seconds") << "done in 1.25 s" << "" << "1.25 s" << "#07df95" << "default";
        QTest::newRow("dash id before x: cut short") << "-/12x" << "" << "-/1" << "#df0795" << "default";
        QTest::newRow("dash id before x: rest plain") << "-/12x" << "" << "2x" << "default" << "default";
        QTest::newRow("dash id") << "-/12" << "" << "-/12" << "#df0795" << "default";
        QTest::newRow("braced id") << "open {main-1}/7 now" << "" << "{main-1}/7" << "#df0795" << "default";
        QTest::newRow("printed array") << "got QJsonArray([1,2]) end" << "" << "QJsonArray([1,2])" << "#65af07"
                                       << "default";
        QTest::newRow("printed object") << "QJsonObject(x) y" << "" << "QJsonObject(x)" << "#65af07" << "default";
        QTest::newRow("json over duration") << "reply {\"took\": \"12.5 ms\"} ok" << ""
                                            << "{\"took\": \"12.5 ms\"}" << "#95df07" << "default";
        QTest::newRow("search over duration") << "request took 12.50 ms" << "12.5" << "12.5" << "#000000"
                                              << "#ffff00";
        QTest::newRow("search leaves the rest") << "request took 12.50 ms" << "12.5" << "0 ms" << "#07df95"
                                                << "default";
        QTest::newRow("invalid search") << "request took 12.50 ms (x)" << "(" << "12.50 ms" << "#07df95"
                                        << "default";
        QTest::newRow("invalid search, no match shown") << "request took 12.50 ms (x)" << "(" << "(x)"
                                                        << "default" << "default";
    }

    void journal_window()
    {
        QFETCH(QString, text);
        QFETCH(QString, search);
        QFETCH(QString, piece);
        QTextDocument document(text);
        auto* highlighter = new debug::VJournalWindowHighlighter(&document);
        highlighter->search_text = search;
        highlighter->rehighlight();
        const QTextBlock block = document.firstBlock();
        QTEST(probe::highlight_of(block, piece), "colour");
        QTEST(probe::highlight_background_at(block, text.indexOf(piece)), "background");
        QCOMPARE(block.userState(), 0);
    }

    void journal_window_search_cleared()
    {
        QTextDocument document(QStringLiteral("request took 12.50 ms"));
        auto* highlighter = new debug::VJournalWindowHighlighter(&document);
        highlighter->search_text = QStringLiteral("took");
        highlighter->rehighlight();
        QCOMPARE(probe::highlight_background_at(document.firstBlock(), 8), QStringLiteral("#ffff00"));
        highlighter->search_text.clear();
        QCOMPARE(probe::highlight_background_at(document.firstBlock(), 8), QStringLiteral("#ffff00"));
        highlighter->rehighlight();
        QCOMPARE(probe::highlight_background_at(document.firstBlock(), 8), QStringLiteral("default"));
    }

    void record_info_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("piece");
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("colour");
        const QString api = QStringLiteral("GET /api/GetCameras?x=1 took 12.75 ms");
        QTest::newRow("api method") << 0 << api << "GetCameras" << 0 << "#87d7ff";
        QTest::newRow("api path plain") << 0 << api << "/api/" << 0 << "default";
        QTest::newRow("api question mark plain") << 0 << api << "?" << 0 << "default";
        QTest::newRow("duration") << 0 << api << "12.75 ms" << 0 << "#07df95";
        QTest::newRow("whole number is no duration") << 0 << "took 12 ms" << "12 ms" << 0 << "default";
        QTest::newRow("json number") << 1 << "\"id42\": 42," << "42" << 7 << "#b2cdab";
        QTest::newRow("json key with digits") << 1 << "\"id42\": 42," << "\"id42\"" << 0 << "#8cddfc";
        QTest::newRow("json literal") << 1 << "\"on\": true" << "true" << 0 << "#3b9ed2";
        QTest::newRow("json null") << 1 << "\"x\": null," << "null" << 0 << "#3b9ed2";
        QTest::newRow("json string value") << 1 << "\"name\": \"cam 7\"" << "\"cam 7\"" << 0 << "#d68251";
        QTest::newRow("json string key") << 1 << "\"name\": \"cam 7\"" << "\"name\"" << 0 << "#8cddfc";
        QTest::newRow("json colon plain") << 1 << "\"name\": \"cam 7\"" << ":" << 0 << "default";
        QTest::newRow("other state, api") << -1 << api << "GetCameras" << 0 << "default";
        QTest::newRow("other state, duration") << -1 << api << "12.75 ms" << 0 << "default";
        QTest::newRow("other state, json") << -1 << "\"on\": true" << "true" << 0 << "default";
    }

    void record_info()
    {
        QFETCH(int, state);
        QFETCH(QString, text);
        QFETCH(QString, piece);
        QFETCH(int, from);
        QTextDocument document(text);
        document.firstBlock().setUserState(state);
        auto* highlighter = new logs::highlighters::record_info(&document);
        highlighter->rehighlight();
        QTEST(probe::highlight_of(document.firstBlock(), piece, from), "colour");
        QCOMPARE(document.firstBlock().userState(), state);
    }
};

VELUNAR_TEST(highlighters_test)
#include "test_highlighters.moc"
