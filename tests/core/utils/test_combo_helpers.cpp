#include "core/utils/combo_helpers.h"
#include "support/test_support.h"

#include <QtGui/QImage>
#include <QtTest/QtTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QSpinBox>

using utils::combo_item;

namespace {

bool is_separator(const QComboBox& box, int index)
{
    return box.itemData(index, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
}

// Categories as the journal filter carries them: "any" as int 1000, separators
// as int 0 and the categories as unsigned numbers, 0 among them.
const QList<combo_item> categories{
    {QStringLiteral("Любой"), QVariant(1000), QString()},
    {QString(), QVariant(0), QString()},
    {QStringLiteral("Без уточнения"), QVariant(0u), QString()},
    {QStringLiteral("Ядро"), QVariant(6u), QString()},
    {QStringLiteral("Ядро again"), QVariant(6u), QString()},
};

} // namespace

class combo_helpers_test : public QObject
{
    Q_OBJECT

private slots:
    void fill_with_and_without_separators()
    {
        testsupport::temp_dir dir;
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(dir.file(QStringLiteral("icon.png"))));
        const QList<combo_item> items{
            {QStringLiteral("A"), QVariant(1), dir.file(QStringLiteral("icon.png"))},
            {QString(), QVariant(0), QString()},
            {QStringLiteral("B"), QVariant(QStringLiteral("b")), QString()},
        };

        QComboBox box;
        box.addItem(QStringLiteral("left over"));
        utils::fill_combo(&box, items, true);
        QCOMPARE(box.count(), 3);
        QCOMPARE(box.itemText(0), QStringLiteral("A"));
        QCOMPARE(box.itemData(0), QVariant(1));
        QVERIFY(!box.itemIcon(0).isNull());
        QVERIFY(is_separator(box, 1));
        QCOMPARE(box.itemText(2), QStringLiteral("B"));
        QCOMPARE(box.itemData(2), QVariant(QStringLiteral("b")));
        QVERIFY(box.itemIcon(2).isNull());
        QVERIFY(!is_separator(box, 0) && !is_separator(box, 2));

        utils::fill_combo(&box, items, false);
        QCOMPARE(box.count(), 3);
        QVERIFY(!is_separator(box, 1));
        QCOMPARE(box.itemText(1), QString());
        QCOMPARE(box.itemData(1), QVariant(0));
    }

    void combo_index_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("any") << QVariant(1000) << 0;
        QTest::newRow("first of two carriers") << QVariant(6u) << 3;
        QTest::newRow("int equals unsigned") << QVariant(6) << 3;
        QTest::newRow("not offered: first item") << QVariant(42u) << 0;
        QTest::newRow("null: first item") << QVariant() << 0;
        // The separator carries 0 too, but it is never the answer.
        QTest::newRow("zero is the unspecified category") << QVariant(0u) << 2;
        QTest::newRow("int zero as well") << QVariant(0) << 2;
    }
    void combo_index()
    {
        QFETCH(QVariant, value);
        QFETCH(int, expected);
        QCOMPARE(utils::combo_index(categories, value), expected);
    }

    void select_combo_item_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("expected"); // the box starts at position 3
        QTest::newRow("any") << QVariant(1000) << 0;
        QTest::newRow("unspecified, not the separator") << QVariant(0u) << 2;
        QTest::newRow("not offered keeps the entry") << QVariant(42u) << 3;
        QTest::newRow("null keeps the entry") << QVariant() << 3;
    }
    void select_combo_item()
    {
        QFETCH(QVariant, value);
        QFETCH(int, expected);
        QComboBox box;
        utils::fill_combo(&box, categories, true);
        box.setCurrentIndex(3);
        utils::select_combo_item(&box, categories, value);
        QCOMPARE(box.currentIndex(), expected);
    }

    void spin_box_accepts_data()
    {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("step 5: 0") << 0 << 100 << 5 << 0 << true;
        QTest::newRow("step 5: 5") << 0 << 100 << 5 << 5 << true;
        QTest::newRow("step 5: maximum") << 0 << 100 << 5 << 100 << true;
        QTest::newRow("step 5: 7") << 0 << 100 << 5 << 7 << false;
        QTest::newRow("step 5: above") << 0 << 100 << 5 << 105 << false;
        QTest::newRow("step 5: below") << 0 << 100 << 5 << -5 << false;
        QTest::newRow("counted from 0: 5") << 3 << 99 << 5 << 5 << true;
        QTest::newRow("counted from 0: minimum 3") << 3 << 99 << 5 << 3 << false;
        QTest::newRow("negative range: -15") << -20 << 20 << 5 << -15 << true;
        QTest::newRow("negative range: -7") << -20 << 20 << 5 << -7 << false;
        QTest::newRow("step 1: minimum") << 3 << 99 << 1 << 3 << true;
        QTest::newRow("step 1: below") << 3 << 99 << 1 << 2 << false;
        QTest::newRow("step 0: inside") << 0 << 100 << 0 << 7 << true;
        QTest::newRow("step 0: above") << 0 << 100 << 0 << 101 << false;
    }
    void spin_box_accepts()
    {
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, step);
        QFETCH(int, value);
        QFETCH(bool, accepted);
        QSpinBox box;
        box.setRange(minimum, maximum);
        box.setSingleStep(step);
        QCOMPARE(box.singleStep(), step);
        QCOMPARE(utils::spin_box_accepts(&box, value), accepted);
    }
};

VELUNAR_TEST(combo_helpers_test)
#include "test_combo_helpers.moc"
