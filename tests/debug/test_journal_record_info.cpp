#include "core/logs/journal.h"
#include "core/utils/manual_clock.h"
#include "debug/VJournalRecordInfo.h"
#include "debug/VJournalRecordInfoTabBar.h"
#include "support/test_support.h"
#include "text_probe.h"
#include "widgets/VSearch.h"

#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTextEdit>

using debug::VJournalRecordInfo;
using debug::VJournalRecordInfoTabBar;

namespace {

logs::journal* record_info_journal()
{
    return logs::journal::instance();
}

VJournalRecordInfoTabBar* tabs(const VJournalRecordInfo& dialog)
{
    return dialog.findChild<VJournalRecordInfoTabBar*>();
}

QTextEdit* pane(const VJournalRecordInfo& dialog)
{
    return dialog.findChild<QTextEdit*>(QStringLiteral("info"));
}

void type_search(const VJournalRecordInfo& dialog, const QString& text)
{
    dialog.findChild<VSearch*>(QStringLiteral("search"))->findChild<QLineEdit*>()->setText(text);
}

void find(const VJournalRecordInfo& dialog, const QString& text)
{
    emit dialog.findChild<VSearch*>(QStringLiteral("search"))->find(text);
}

} // namespace

class journal_record_info_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        record_info_journal()->set_stdout_enabled(false);
        clock.set_now(QDateTime(QDate(2024, 3, 5), QTime(13, 0, 0, 123)));
        record_info_journal()->set_clock(&clock);
        for (const QString& text : {QStringLiteral("alpha first"), QStringLiteral("beta needle here and needle"),
                                    QStringLiteral("gamma third")})
            ids << static_cast<qulonglong>(
                record_info_journal()->info(logs::category::core, QStringLiteral("test"), QStringLiteral("info"), text, 0));
        record_info_journal()->set_clock(nullptr);
    }

    void one_record()
    {
        VJournalRecordInfo dialog;
        dialog.load_records({ids.at(1)});
        QVERIFY(tabs(dialog)->isHidden());
        QCOMPARE(dialog.property("tabs").toBool(), false);
        QVERIFY(pane(dialog)->toPlainText().contains(QStringLiteral("beta needle")));
        QVERIFY(!pane(dialog)->toPlainText().contains(QStringLiteral("alpha")));
    }

    void tabs_and_gone_ids()
    {
        VJournalRecordInfo dialog;
        dialog.load_records({ids.at(0), 999999999, ids.at(1), ids.at(2)});
        QCOMPARE(dialog.shown_records().size(), 3);
        QVERIFY(!tabs(dialog)->isHidden());
        QCOMPARE(dialog.property("tabs").toBool(), true);
        QCOMPARE(tabs(dialog)->count(), 4);
        QCOMPARE(tabs(dialog)->tabText(0), QStringLiteral("Сводка"));
        QCOMPARE(tabs(dialog)->tabText(2), QStringLiteral("№%1").arg(ids.at(1)));
        QCOMPARE(tabs(dialog)->tabToolTip(1), QStringLiteral("[05.03.2024, 13:00:00.123] info"));
        tabs(dialog)->setCurrentIndex(3);
        QVERIFY(pane(dialog)->toPlainText().contains(QStringLiteral("gamma third")));
        QVERIFY(!pane(dialog)->toPlainText().contains(QStringLiteral("alpha")));
    }

    void search_marks_and_find()
    {
        VJournalRecordInfo dialog;
        dialog.load_records({ids.at(0), ids.at(1), ids.at(2)});
        type_search(dialog, QStringLiteral("needle"));
        QCOMPARE(dialog.marked_tabs(), (QSet<int>{0, 2}));
        QCOMPARE(tabs(dialog)->marked(), (QSet<int>{0, 2}));
        QCOMPARE(pane(dialog)->extraSelections().size(), 2);

        // From the summary, the summary's own matches come first, round and round.
        find(dialog, QStringLiteral("needle"));
        QCOMPARE(tabs(dialog)->currentIndex(), 0);
        const int first = pane(dialog)->textCursor().selectionStart();
        find(dialog, QStringLiteral("needle"));
        QCOMPARE(tabs(dialog)->currentIndex(), 0);
        QVERIFY(pane(dialog)->textCursor().selectionStart() > first);
        find(dialog, QStringLiteral("needle"));
        QCOMPARE(tabs(dialog)->currentIndex(), 0);
        QCOMPARE(pane(dialog)->textCursor().selectionStart(), first);

        // Typing on another tab keeps it; a find moves to a marked tab.
        tabs(dialog)->setCurrentIndex(3);
        type_search(dialog, QStringLiteral("needle here"));
        QCOMPARE(tabs(dialog)->currentIndex(), 3);
        QCOMPARE(dialog.marked_tabs(), (QSet<int>{0, 2}));
        find(dialog, QStringLiteral("needle here"));
        QCOMPARE(tabs(dialog)->currentIndex(), 0);
        tabs(dialog)->setCurrentIndex(1);
        find(dialog, QStringLiteral("needle here"));
        QCOMPARE(tabs(dialog)->currentIndex(), 2);
        QVERIFY(pane(dialog)->textCursor().hasSelection());

        // An invalid pattern removes the marks and highlights.
        type_search(dialog, QStringLiteral("needle("));
        QVERIFY(dialog.marked_tabs().isEmpty());
        QVERIFY(pane(dialog)->extraSelections().isEmpty());
    }

    // The pane is coloured as the dialog draws it: on the summary, on a record's
    // tab and after switching back (the highlighter reads the states the drawing sets).
    void pane_coloured()
    {
        const auto add = [](const QString& text) {
            return static_cast<qulonglong>(
                record_info_journal()->info(logs::category::core, QStringLiteral("test"), QStringLiteral("info"), text, 0));
        };
        const qulonglong json = add(QStringLiteral("{\"a\": 1, \"b\": \"x\"}"));
        const qulonglong api = add(QStringLiteral("GET /api/GetX? took 12.50 ms"));
        VJournalRecordInfo dialog;
        dialog.load_records({json, api});
        const auto colour = [&dialog](const QString& piece) {
            const QTextDocument* document = pane(dialog)->document();
            for (QTextBlock b = document->firstBlock(); b.isValid(); b = b.next()) {
                if (b.text().contains(piece))
                    return probe::highlight_of(b, piece);
            }
            return QStringLiteral("missing");
        };
        for (const int tab : {0, 1, 2, 0}) {
            tabs(dialog)->setCurrentIndex(tab);
            if (tab != 2) {
                QCOMPARE(colour(QStringLiteral("\"a\"")), QStringLiteral("#8cddfc"));
                QCOMPARE(colour(QStringLiteral("\"x\"")), QStringLiteral("#d68251"));
            }
            if (tab != 1) {
                QCOMPARE(colour(QStringLiteral("12.50 ms")), QStringLiteral("#07df95"));
                QCOMPARE(colour(QStringLiteral("GetX")), QStringLiteral("#87d7ff"));
            }
        }
    }

    void marks_painted()
    {
        VJournalRecordInfoTabBar bar;
        bar.addTab(QStringLiteral("one"));
        bar.addTab(QStringLiteral("two"));
        bar.resize(300, 40);
        bar.set_marked(1, true);
        const QImage image = bar.grab().toImage();
        const QRect tab = bar.tabRect(1);
        const qreal ratio = image.devicePixelRatio();
        const QColor mark = image.pixelColor(QPoint(tab.center().x(), tab.bottom() - 1) * ratio);
        QCOMPARE(mark, VJournalRecordInfoTabBar::mark_color);
        const QColor plain = image.pixelColor(QPoint(bar.tabRect(0).center().x(), tab.bottom() - 1) * ratio);
        QVERIFY(plain != VJournalRecordInfoTabBar::mark_color);
    }

private:
    utils::manual_clock clock;
    logs::record_id_list ids;
};

VELUNAR_TEST(journal_record_info_test)
#include "test_journal_record_info.moc"
