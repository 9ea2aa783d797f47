#include "support/test_support.h"
#include "widgets/VPagination.h"

#include <QtTest/QtTest>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

QGridLayout* row_of(VPagination& pagination)
{
    return pagination.findChild<QGridLayout*>(QStringLiteral("page_btn_layout"));
}

QPushButton* button_at(VPagination& pagination, int column)
{
    QLayoutItem* item = row_of(pagination)->itemAtPosition(0, column);
    auto* button = item ? qobject_cast<QPushButton*>(item->widget()) : nullptr;
    return button && !button->isHidden() ? button : nullptr;
}

// The row by column: "-" for an empty place, "[n]" for the checked button. A gap
// must be disabled and every page button enabled.
QString row_text(VPagination& pagination)
{
    QStringList places;
    for (int column = 0; column < VPagination::row_columns; ++column) {
        QPushButton* button = button_at(pagination, column);
        if (!button) {
            places << QStringLiteral("-");
            continue;
        }
        const bool gap = button->text() == QStringLiteral("…");
        if (gap == button->isEnabled())
            return QStringLiteral("gap enabled or page disabled at %1").arg(column);
        places << (button->isChecked() ? QStringLiteral("[%1]").arg(button->text()) : button->text());
    }
    return places.join(QLatin1Char(' '));
}

QString total_text(VPagination& pagination)
{
    return pagination.findChild<QLabel*>(QStringLiteral("total_label"))->text();
}

bool arrows_shown(VPagination& pagination)
{
    return !pagination.findChild<QPushButton*>(QStringLiteral("left_btn"))->isHidden()
           && !pagination.findChild<QPushButton*>(QStringLiteral("right_btn"))->isHidden();
}

} // namespace

class pagination_test : public QObject
{
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale::c()); }

    void rows_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("row");
        QTest::newRow("1 of 1") << 1 << 1 << 0 << "[1] - - - - - - - - -";
        QTest::newRow("1 of 5") << 5 << 1 << 0 << "[1] 2 3 4 5 - - - - -";
        QTest::newRow("4 of 10") << 10 << 1 << 3 << "1 2 3 [4] 5 6 7 8 9 10";
        QTest::newRow("3 of 20") << 20 << 1 << 2 << "1 2 [3] 4 5 6 7 8 … 20";
        QTest::newRow("11 of 20") << 20 << 1 << 10 << "1 … 9 10 [11] 12 13 14 … 20";
        QTest::newRow("19 of 20") << 20 << 1 << 18 << "1 … 13 14 15 16 17 18 [19] 20";
        QTest::newRow("6 of 11") << 11 << 1 << 5 << "1 … 4 5 [6] 7 8 9 10 11";
        QTest::newRow("10 items of 4") << 10 << 4 << 0 << "[1] 2 3 - - - - - - -";
        QTest::newRow("3 of 3") << 3 << 1 << 2 << "1 2 [3] - - - - - - -";
        QTest::newRow("2 of 4") << 4 << 1 << 1 << "1 [2] 3 4 - - - - - -";
    }

    void rows()
    {
        QFETCH(int, total);
        QFETCH(int, size);
        QFETCH(int, current);
        QFETCH(QString, row);
        VPagination pagination;
        pagination.set_page_size(size);
        pagination.set_total_count(total);
        pagination.set_page(current);
        QCOMPARE(row_text(pagination), row);
        QCOMPARE(pagination.current_page(), uint(current));
        QCOMPARE(total_text(pagination), QStringLiteral("из %1").arg(total));
        QVERIFY(arrows_shown(pagination));
    }

    // Walking from the far end back to the start leaves no gap or button behind.
    void rows_follow_moves()
    {
        VPagination pagination;
        pagination.set_page_size(1);
        pagination.set_total_count(20);
        pagination.set_page(18);
        pagination.set_page(10);
        QCOMPARE(row_text(pagination), QStringLiteral("1 … 9 10 [11] 12 13 14 … 20"));
        pagination.set_page(0);
        QCOMPARE(row_text(pagination), QStringLiteral("[1] 2 3 4 5 6 7 8 … 20"));
    }

    void no_items_empty_the_row()
    {
        VPagination pagination;
        QCOMPARE(total_text(pagination), QStringLiteral("из N"));
        pagination.set_page_size(1);
        pagination.set_total_count(20);
        pagination.set_page(10);
        QSignalSpy requested(&pagination, &VPagination::page_requested);
        pagination.set_total_count(0);
        QVERIFY(!arrows_shown(pagination));
        QCOMPARE(total_text(pagination), QStringLiteral("из 0"));
        QCOMPARE(requested.size(), 1);
        QCOMPARE(requested.at(0).at(0).toUInt(), 0u);
        QCOMPARE(pagination.page_count(), size_t(0));
        QCOMPARE(row_text(pagination), QStringLiteral("- - - - - - - - - -"));

        pagination.set_total_count(3);
        QVERIFY(arrows_shown(pagination));
        QCOMPARE(row_text(pagination), QStringLiteral("[1] 2 3 - - - - - - -"));
    }

    void page_size_changes()
    {
        VPagination pagination;
        pagination.set_page_size(1);
        pagination.set_total_count(5);
        pagination.set_page(3);
        QSignalSpy requested(&pagination, &VPagination::page_requested);
        QSignalSpy changed(&pagination, &VPagination::pagination_changed);

        pagination.set_page_size(0);
        QCOMPARE(pagination.page_count(), size_t(5));
        QCOMPARE(row_text(pagination), QStringLiteral("1 2 3 [4] 5 - - - - -"));
        QVERIFY(requested.isEmpty());

        pagination.set_page_size(3);
        QCOMPARE(pagination.page_count(), size_t(2));
        QCOMPARE(pagination.current_page(), 0u);
        QCOMPARE(requested.size(), 1);
        QCOMPARE(requested.at(0).at(0).toUInt(), 0u);
        QCOMPARE(changed.last().at(0).value<size_t>(), size_t(3));
        QCOMPARE(row_text(pagination), QStringLiteral("[1] 2 - - - - - - - -"));
    }

    void moves_outside_the_pages_do_nothing()
    {
        VPagination pagination;
        pagination.set_page_size(1);
        pagination.set_total_count(5);
        QSignalSpy requested(&pagination, &VPagination::page_requested);
        auto* left = pagination.findChild<QPushButton*>(QStringLiteral("left_btn"));
        auto* right = pagination.findChild<QPushButton*>(QStringLiteral("right_btn"));
        left->click();
        pagination.set_page(7);
        pagination.set_page(4);
        QCOMPARE(requested.size(), 1);
        right->click();
        QCOMPARE(requested.size(), 1);
        left->click();
        QCOMPARE(requested.size(), 2);
        QCOMPARE(requested.last().at(0).toUInt(), 3u);
        QCOMPARE(row_text(pagination), QStringLiteral("1 2 3 [4] 5 - - - - -"));
    }

    void clicking_the_current_page_requests_it_again()
    {
        VPagination pagination;
        pagination.set_page_size(1);
        pagination.set_total_count(5);
        QSignalSpy requested(&pagination, &VPagination::page_requested);
        button_at(pagination, 0)->click();
        QCOMPARE(requested.size(), 1);
        QCOMPARE(requested.last().at(0).toUInt(), 0u);
        QCOMPARE(row_text(pagination), QStringLiteral("[1] 2 3 4 5 - - - - -"));

        button_at(pagination, 2)->click();
        button_at(pagination, 2)->click();
        QCOMPARE(requested.size(), 3);
        QCOMPARE(requested.last().at(0).toUInt(), 2u);
        QCOMPARE(row_text(pagination), QStringLiteral("1 2 [3] 4 5 - - - - -"));
    }

    void page_numbers_follow_the_locale()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        VPagination pagination;
        pagination.set_page_size(1);
        pagination.set_total_count(1000);
        QCOMPARE(button_at(pagination, 9)->text(), QStringLiteral("1\u00a0000"));
        QCOMPARE(total_text(pagination), QStringLiteral("из 1000"));
    }
};

VELUNAR_TEST(pagination_test)
#include "test_pagination.moc"
