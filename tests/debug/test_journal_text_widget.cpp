#include "core/logs/record.h"
#include "debug/VJournalTextLinesWidget.h"
#include "debug/VJournalTextWidget.h"
#include "support/test_support.h"
#include "text_probe.h"

#include <QtGui/QClipboard>
#include <QtGui/QSyntaxHighlighter>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QTextDocumentFragment>
#include <QtTest/QtTest>
#include <QtWidgets/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>

using debug::VJournalTextWidget;

namespace {

logs::record make(qint64 id, const QStringList& lines, qint64 repeats = 0)
{
    logs::record r;
    r.id = id;
    r.level = logs::message_level::info;
    r.category = logs::category::core;
    r.source = QStringLiteral("test");
    r.lines = lines;
    r.repeats = repeats;
    r.first_time = QDateTime(QDate(2024, 3, 5), QTime(13, 0, 0, 123));
    return r;
}

QList<quint64> tags(const VJournalTextWidget& view)
{
    QList<quint64> result;
    for (QTextBlock b = view.document()->firstBlock(); b.isValid(); b = b.next())
        result << VJournalTextWidget::tag_value(b);
    return result;
}

int zero_advance(const VJournalTextWidget& view)
{
    return view.fontMetrics().horizontalAdvance(QLatin1Char('0'));
}

// A right click at the block, as the user gives it; the menu is closed again.
void right_click(VJournalTextWidget& view, const QTextBlock& block)
{
    const QPoint at = view.cursorRect(QTextCursor(block)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &event);
    view.context_menu()->hide();
}

// Counts the blocks it is asked to colour.
class counting_highlighter : public QSyntaxHighlighter
{
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;
    int blocks = 0;

protected:
    void highlightBlock(const QString&) override { ++blocks; }
};

VJournalTextWidget::action_data info_data(const VJournalTextWidget& view)
{
    return view.info_action_item()->data().value<VJournalTextWidget::action_data>();
}

} // namespace

class journal_text_widget_test : public QObject
{
    Q_OBJECT

private slots:
    void construction()
    {
        VJournalTextWidget view;
        QCOMPARE(view.font().family(), QStringLiteral("monospace"));
        QCOMPARE(view.font().styleHint(), QFont::Monospace);
        QVERIFY(!view.is_live());
        QVERIFY(view.is_autoscroll());
        const QList<QAction*> actions = view.context_menu()->actions();
        QCOMPARE(actions.size(), 3);
        QCOMPARE(actions.at(0), view.info_action_item());
        QVERIFY(actions.at(1)->isSeparator());
        QCOMPARE(actions.at(2), view.copy_action_item());
        QCOMPARE(view.copy_action_item()->text(), QStringLiteral("Копировать"));
        QCOMPARE(view.copy_action_item()->data().value<VJournalTextWidget::action_data>(),
                 VJournalTextWidget::action_data(0, {}));
        QVERIFY(QMetaType::type("logs::record_id_list") != QMetaType::UnknownType);
    }

    void live_tags_and_information()
    {
        VJournalTextWidget view;
        view.set_live(true);
        view.resize(600, 400);
        view.show();
        view.append_record(make(7, {"a", "b", "c"}));
        view.append_record(make(8, {"d"}));
        QCOMPARE(tags(view), (QList<quint64>{7, 7, 7, 7, 8, 0}));
        QCOMPARE(view.document()->lastBlock().text(), QString());
        QCOMPARE(view.document()->findBlockByNumber(3).text(), QStringLiteral("└─ c"));

        // A selection over both records.
        QTextCursor selection(view.document()->findBlockByNumber(1));
        selection.setPosition(view.document()->findBlockByNumber(4).position() + 3, QTextCursor::KeepAnchor);
        view.setTextCursor(selection);
        right_click(view, view.document()->firstBlock());
        QCOMPARE(view.info_action_item()->text(), QStringLiteral("Информация о 2 записях"));
        QVERIFY(view.info_action_item()->isEnabled());
        QVERIFY(view.info_action_item()->isVisible());
        QCOMPARE(info_data(view), VJournalTextWidget::action_data(1, {7, 8}));
        QSignalSpy requests(&view, &VJournalTextWidget::info_request);
        view.info_action_item()->trigger();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().first().value<logs::record_id_list>(), (logs::record_id_list{7, 8}));

        // Copy puts the selection's plain text on the clipboard.
        view.copy_action_item()->trigger();
        QCOMPARE(QApplication::clipboard()->text(), selection.selection().toPlainText());
        QVERIFY(QApplication::clipboard()->text().contains(QStringLiteral("├─ b\n")));

        // No selection: the block under the mouse.
        view.setTextCursor(QTextCursor(view.document()));
        right_click(view, view.document()->findBlockByNumber(2));
        QCOMPARE(view.info_action_item()->text(), QStringLiteral("Информация о записи №7"));
        QVERIFY(view.info_action_item()->isEnabled());
        QCOMPARE(info_data(view), VJournalTextWidget::action_data(1, {7}));

        right_click(view, view.document()->lastBlock());
        QCOMPARE(view.info_action_item()->text(), QStringLiteral("Информация"));
        QVERIFY(!view.info_action_item()->isEnabled());
        QCOMPARE(info_data(view), VJournalTextWidget::action_data(1, {}));
    }

    void gutter_width_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<int>("advances");
        QTest::newRow("live, empty") << true << qint64(0) << 1;
        QTest::newRow("live, one digit") << true << qint64(7) << 1;
        QTest::newRow("live, ten digits") << true << qint64(1234567890) << 10;
        QTest::newRow("not live, empty") << false << qint64(0) << 3;
        QTest::newRow("not live, line 1") << false << qint64(1234567890) << 3;
    }

    void gutter_width()
    {
        QFETCH(bool, live);
        QFETCH(qint64, id);
        QFETCH(int, advances);
        VJournalTextWidget view;
        view.set_live(live);
        if (id != 0)
            view.append_record(make(id, {"x"}));
        // Group separators widen a long number beyond its digits.
        const int painted = view.fontMetrics().horizontalAdvance(QStringLiteral("%L1").arg(id));
        QCOMPARE(view.lines_width(), qMax(zero_advance(view) * advances, live ? painted : 0) + 16);
        QCOMPARE(view.viewport()->geometry().left() - view.contentsRect().left(), view.lines_width());
        QCOMPARE(view.findChild<debug::VJournalTextLinesWidget*>()->sizeHint(), QSize(view.lines_width(), 0));
    }

    // With the locale's group separators, "с" and the number never meet: from
    // 7-digit line numbers on the separators take room of their own.
    void gutter_fits_painted_numbers_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<qint64>("skipped");
        QTest::newRow("6 digits") << false << qint64(999990);
        QTest::newRow("7 digits") << false << qint64(1234560);
        QTest::newRow("8 digits") << false << qint64(98765430);
        QTest::newRow("live, 10 digits") << true << qint64(0);
    }
    void gutter_fits_painted_numbers()
    {
        QFETCH(bool, live);
        QFETCH(qint64, skipped);
        const QLocale former;
        testsupport::use_russian_locale();
        VJournalTextWidget view;
        view.set_live(live);
        view.skip_line_numbers(skipped);
        view.append_records({make(1234567890, {"a", "b"}), make(1234567891, {"c"})});
        const quint64 largest = live ? 1234567891 : quint64(skipped) + 4;
        const QFontMetrics metrics = view.fontMetrics();
        const int number = metrics.horizontalAdvance(QStringLiteral("%L1").arg(largest));
        const int mark = live ? 0 : metrics.horizontalAdvance(QStringLiteral("с")) + zero_advance(view) / 2;
        QLocale::setDefault(former);
        // The painted strip is the gutter less 8 pixels on the right.
        QVERIFY2(mark + number <= view.lines_width() - 8,
                 qPrintable(QStringLiteral("%1 + %2 > %3").arg(mark).arg(number).arg(view.lines_width() - 8)));
        QVERIFY(view.lines_width() >= zero_advance(view) * (QString::number(largest).size() + (live ? 0 : 2)) + 16);
    }

    void not_live_numbers_lines()
    {
        VJournalTextWidget view;
        view.append_records({make(7, {"a", "b", "c"}), make(8, {"d"})});
        QCOMPARE(tags(view), (QList<quint64>{1, 2, 3, 4, 5, 0}));
        QCOMPARE(view.lines_width(), zero_advance(view) * 3 + 16);
        right_click(view, view.document()->firstBlock());
        QVERIFY(!view.info_action_item()->isVisible());

        view.clear_records();
        QCOMPARE(tags(view), QList<quint64>{0});
        view.append_record(make(9, {"e"}));
        QCOMPARE(tags(view), (QList<quint64>{1, 0}));
        view.set_live(false);
        view.append_record(make(9, {"e", "f"}));
        QCOMPARE(tags(view), (QList<quint64>{1, 2, 3, 0}));
    }

    void replacing()
    {
        VJournalTextWidget view;
        view.set_live(true);
        view.append_records({make(6, {"z"}), make(7, {"a", "b", "c"}), make(8, {"d"})});
        view.replace_record(make(7, {"x", "y"}, 1));
        QCOMPARE(tags(view), (QList<quint64>{6, 7, 7, 7, 8, 0}));
        const QStringList texts = probe::block_texts(*view.document());
        QVERIFY(texts.at(1).endsWith(QStringLiteral("-- Multiline, repeated 1 times --:")));
        QCOMPARE(texts.mid(2, 2), (QStringList{"├─ x", "└─ y"}));
        QVERIFY(texts.at(4).endsWith(QStringLiteral("<Core/test>: d")));

        view.replace_record(make(8, {"d"}, 4));
        QVERIFY(view.document()->findBlockByNumber(4).text().endsWith(QStringLiteral("d — repeated 4 times")));
        QCOMPARE(tags(view), (QList<quint64>{6, 7, 7, 7, 8, 0}));

        const QStringList before = probe::block_texts(*view.document());
        view.replace_record(make(5, {"gone"}));
        view.replace_record(make(99, {"never shown"}));
        QCOMPARE(probe::block_texts(*view.document()), before);
    }

    // A carriage return in a line (common in HTTP text) stays inside its block,
    // so that replacing the record leaves no stray blocks behind.
    void carriage_return_is_one_block()
    {
        VJournalTextWidget view;
        view.set_live(true);
        view.append_record(make(5, {"HTTP/1.1 200 OK\r"}));
        view.append_record(make(6, {"next"}));
        QCOMPARE(tags(view), (QList<quint64>{5, 6, 0}));
        for (int i = 1; i <= 3; ++i)
            view.replace_record(make(5, {"HTTP/1.1 200 OK\r"}, i));
        QCOMPARE(tags(view), (QList<quint64>{5, 6, 0}));
        QVERIFY(view.document()->firstBlock().text().endsWith(QStringLiteral("HTTP/1.1 200 OK  — repeated 3 times")));
    }

    void scrolling()
    {
        VJournalTextWidget view;
        view.set_live(true);
        // One line per block: the scroll value counts lines, and wrapped blocks
        // count as one until they are laid out.
        view.setLineWrapMode(QPlainTextEdit::NoWrap);
        view.resize(400, 200);
        view.show();
        QList<logs::record> many;
        for (int i = 1; i <= 100; ++i)
            many << make(i, {QStringLiteral("line %1").arg(i)});
        view.append_records(many);
        QScrollBar* bar = view.verticalScrollBar();
        QVERIFY(bar->maximum() > 20);
        QCOMPARE(bar->value(), 0);

        bar->setValue(10);
        view.append_records({make(101, {"x"})});
        QCOMPARE(bar->value(), 10);
        view.set_autoscroll(false);
        view.append_record(make(102, {"y"}));
        QCOMPARE(bar->value(), 10);
        view.set_autoscroll(true);
        QCOMPARE(bar->value(), bar->maximum());
        bar->setValue(10);
        view.append_record(make(103, {"z"}));
        QCOMPARE(bar->value(), bar->maximum());
        view.scroll_to_bottom();
        QCOMPARE(bar->value(), bar->maximum());

        // Changes in a group scroll once, at their end.
        bar->setValue(10);
        view.begin_changes();
        view.append_record(make(104, {"w"}));
        view.replace_record(make(103, {"z"}, 1));
        QCOMPARE(bar->value(), 10);
        view.end_changes();
        QCOMPARE(bar->value(), bar->maximum());
    }

    void skipped_records_note()
    {
        VJournalTextWidget view;
        view.set_live(true);
        view.append_record(make(1, {"a"}));
        view.append_skipped(5);
        view.append_skipped(7);
        view.append_record(make(20, {"b"}));
        view.append_skipped(3);
        const QStringList texts = probe::block_texts(*view.document());
        QCOMPARE(texts.at(1), QStringLiteral("Пропущено записей: %L1").arg(12));
        QCOMPARE(texts.at(3), QStringLiteral("Пропущено записей: %L1").arg(3));
        QCOMPARE(tags(view), (QList<quint64>{1, 0, 20, 0, 0}));
        QCOMPARE(probe::colour_of(view.document()->findBlockByNumber(1), "Пропущено"), QStringLiteral("#aaaaaa"));
    }

    void gutter_painting()
    {
        VJournalTextWidget view;
        view.set_live(true);
        view.resize(400, 300);
        view.show();
        view.append_records({make(7, {"a", "b", "c"}), make(8, {"d"})});
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* gutter = view.findChild<debug::VJournalTextLinesWidget*>();
        QCOMPARE(gutter->width(), view.lines_width());
        const QImage image = gutter->grab().toImage();
        const int x = view.lines_width() - 12;
        const QRect second = view.cursorRect(QTextCursor(view.document()->findBlockByNumber(1)));
        const QRect last = view.cursorRect(QTextCursor(view.document()->findBlockByNumber(3)));
        QCOMPARE(QColor(image.pixel(x, second.top() + 2)), QColor("#6a6c6d"));
        QCOMPARE(QColor(image.pixel(view.lines_width() - 9, last.top() + view.fontMetrics().height() / 2)),
                 QColor("#6a6c6d"));
        QCOMPARE(QColor(image.pixel(1, second.top() + 2)), QColor("#4a4c4d"));
        // The id in white (antialiased) on the first block of each record.
        bool white = false;
        const QRect first = view.cursorRect(QTextCursor(view.document()->firstBlock()));
        for (int px = 0; px < view.lines_width() && !white; ++px) {
            for (int py = first.top(); py < first.bottom() && !white; ++py)
                white = QColor(image.pixel(px, py)).lightness() > 200;
        }
        QVERIFY(white);
    }

    void keeps_the_newest_blocks()
    {
        VJournalTextWidget view;
        view.set_live(true);
        counting_highlighter colours(view.document());
        // Its first colouring of the whole document, due at the next event loop.
        QCoreApplication::processEvents();
        QList<logs::record> records;
        for (int i = 1; i <= VJournalTextWidget::max_blocks + 10; ++i)
            records << make(i, {QStringLiteral("r")});
        view.append_records(records);
        const QTextDocument* document = view.document();
        QCOMPARE(document->blockCount(), VJournalTextWidget::max_blocks);
        QCOMPARE(VJournalTextWidget::tag_value(document->lastBlock().previous()),
                 quint64(VJournalTextWidget::max_blocks + 10));
        QCOMPARE(VJournalTextWidget::tag_value(document->firstBlock()), quint64(12));

        // Full: each change drops exactly as many of the oldest blocks as it adds,
        // and the first one left is whole, tag and text.
        const qint64 next = VJournalTextWidget::max_blocks + 11;
        view.append_record(make(next, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        QCOMPARE(document->blockCount(), VJournalTextWidget::max_blocks);
        QCOMPARE(VJournalTextWidget::tag_value(document->firstBlock()), quint64(16));
        QVERIFY(document->firstBlock().text().endsWith(QStringLiteral("<Core/test>: r")));

        // A group of changes drops what it added in the end: 5 records and a note
        // in, the three-line record shrunk to one line.
        colours.blocks = 0;
        view.begin_changes();
        view.append_records({make(next + 1, {"r"}), make(next + 2, {"r"}), make(next + 3, {"r"}),
                             make(next + 4, {"r"}), make(next + 5, {"r"})});
        view.append_skipped(3);
        view.replace_record(make(next, {QStringLiteral("a")}));
        view.end_changes();
        // Only the changed blocks and the new first one are coloured again: the
        // oldest go in an edit of their own, not one spanning the whole view.
        QVERIFY2(colours.blocks < 20, qPrintable(QString::number(colours.blocks)));
        QCOMPARE(document->blockCount(), VJournalTextWidget::max_blocks);
        QCOMPARE(VJournalTextWidget::tag_value(document->firstBlock()), quint64(19));
        QCOMPARE(document->lastBlock().previous().text(), QStringLiteral("Пропущено записей: 3"));
        QCOMPARE(VJournalTextWidget::tag_value(document->lastBlock().previous().previous()), quint64(next + 5));

        view.clear_records();
        QCOMPARE(document->blockCount(), 1);
    }
};

VELUNAR_TEST(journal_text_widget_test)
#include "test_journal_text_widget.moc"
