// The process-wide tool tip guard: a server's text that Qt would lay out as HTML is
// shown as written wherever it reaches a tool tip, a widget's or an item view's, and
// what the places already made plain passes unchanged.
#include "core/utils/markup.h"
#include "support/rich_text_scan.h"
#include "support/test_support.h"
#include "widgets/plain_tool_tips.h"

#include <QtGui/QStandardItemModel>
#include <QtTest/QtTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>

class plain_tool_tips_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { widgets::plain_tool_tips::install(); }

    void shown_as_written_data()
    {
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("shown");
        const QString hostile = testsupport::nested_tables(QStringLiteral("Вход"), 5000);
        QTest::newRow("tables nested 5 000 deep") << hostile << utils::plain_tooltip(hostile);
        QTest::newRow("already made plain") << utils::plain_tooltip(hostile) << utils::plain_tooltip(hostile);
        QTest::newRow("plain lines") << QStringLiteral("Склад\nВход") << QStringLiteral("Склад\nВход");
        QTest::newRow("image") << QStringLiteral("<img src=\"x.png\">") << utils::plain_tooltip("<img src=\"x.png\">");
    }

    // The mouse resting on a label and on a row of a list whose tool tip is the text.
    void shown_as_written()
    {
        QFETCH(QString, tip);
        QFETCH(QString, shown);
        QLabel label(QStringLiteral("Камера"));
        label.setToolTip(tip);
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        QCOMPARE(testsupport::rest_mouse(&label, label.rect().center()), shown);

        QStandardItemModel model;
        auto* item = new QStandardItem(QStringLiteral("Камера"));
        item->setToolTip(tip);
        model.appendRow(item);
        QListView list;
        list.setModel(&model);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const QRect row = list.visualRect(model.index(0, 0));
        QCOMPARE(testsupport::rest_mouse(list.viewport(), row.center()), shown);
        QToolTip::hideText();
    }

    void installed_once()
    {
        widgets::plain_tool_tips::install();
        QCOMPARE(QCoreApplication::instance()->findChildren<widgets::plain_tool_tips*>().size(), 1);
    }
};

VELUNAR_TEST(plain_tool_tips_test)
#include "test_plain_tool_tips.moc"
