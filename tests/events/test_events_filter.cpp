#include "common/camera/ident.h"
#include "events/VEventsFilterCheckboxes.h"
#include "events/events_filter_checkboxes.h"
#include "support/test_support.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QtTest>

namespace {

using item = models::events_filter_checkboxes::item;

QList<item> places()
{
    QList<item> result;
    const QStringList names{QStringLiteral("Вход"), QStringLiteral("Выход"), QStringLiteral("Склад 1"),
                            QStringLiteral("Склад 2"), QStringLiteral("Двор")};
    for (int i = 0; i < names.size(); ++i)
        result << item{QVariant(uint(i + 1)), names.at(i), false};
    return result;
}

// The filter widget with its children as the user reaches them.
struct filter_form {
    VEventsFilterCheckboxes widget;
    QCheckBox* select_all = widget.findChild<QCheckBox*>(QStringLiteral("select_all"));
    QListView* list = widget.findChild<QListView*>(QStringLiteral("list"));
    QLineEdit* search = widget.findChild<QWidget*>(QStringLiteral("search"))->findChild<QLineEdit*>();
    QSignalSpy changed{&widget, &VEventsFilterCheckboxes::changed};

    QAbstractItemModel* shown() const { return list->model(); }
    QStringList shown_texts() const
    {
        QStringList result;
        for (int row = 0; row < shown()->rowCount(); ++row)
            result << shown()->index(row, 0).data().toString();
        return result;
    }
    // A click on the entry's check box.
    void toggle(const QString& text)
    {
        for (int row = 0; row < shown()->rowCount(); ++row) {
            const QModelIndex index = shown()->index(row, 0);
            if (index.data().toString() == text) {
                const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
                shown()->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("no shown entry ") + text));
    }
    QVariantList last_changed() const { return changed.last().at(0).toList(); }
};

} // namespace

class events_filter_test : public QObject
{
    Q_OBJECT

private slots:
    void form()
    {
        VEventsFilterCheckboxes widget;
        QCOMPARE(widget.objectName(), QStringLiteral("VEventsFilterCheckboxes"));
        QCOMPARE(widget.size(), QSize(320, 240));
        auto* select_all = widget.findChild<QCheckBox*>(QStringLiteral("select_all"));
        QVERIFY(select_all);
        QCOMPARE(select_all->text(), QStringLiteral("Выбрать все"));
        QCOMPARE(select_all->accessibleName(), QStringLiteral("Выбрать все в фильтре"));
        QCOMPARE(widget.findChild<QWidget*>(QStringLiteral("search"))->accessibleName(),
                 QStringLiteral("Поиск в фильтре"));
        auto* list = widget.findChild<QListView*>(QStringLiteral("list"));
        QCOMPARE(list->accessibleName(), QStringLiteral("Список элементов фильтра"));
        QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(list->selectionMode(), QAbstractItemView::NoSelection);
        auto* title = widget.findChild<QLabel*>(QStringLiteral("title"));
        QVERIFY(title->text().isEmpty());
        widget.set_title(QStringLiteral("Камеры"));
        QCOMPARE(title->text(), QStringLiteral("Камеры"));
        QVERIFY(!select_all->isChecked());
    }

    // "Выбрать все" and the box's own state follow the entries the search leaves shown.
    void select_all_on_shown_rows()
    {
        filter_form form;
        form.widget.set_items(places(), false);
        QCOMPARE(form.changed.size(), 0);
        form.search->setText(QStringLiteral("склад"));
        QCOMPARE(form.shown_texts(), (QStringList{QStringLiteral("Склад 1"), QStringLiteral("Склад 2")}));
        // One report for the entries checked at once.
        form.select_all->click();
        QCOMPARE(form.changed.size(), 1);
        QCOMPARE(form.last_changed(), (QVariantList{uint(3), uint(4)}));
        QVERIFY(form.select_all->isChecked());

        form.search->clear();
        QCOMPARE(form.shown()->rowCount(), 5);
        QVERIFY(!form.select_all->isChecked());
        form.changed.clear();
        for (const QString& text : {QStringLiteral("Вход"), QStringLiteral("Выход"), QStringLiteral("Двор")})
            form.toggle(text);
        // Checked by the entries alone: the box's handler would have reported five more.
        QCOMPARE(form.changed.size(), 3);
        QCOMPARE(form.last_changed(), (QVariantList{uint(1), uint(2), uint(3), uint(4), uint(5)}));
        QVERIFY(form.select_all->isChecked());

        form.search->setText(QStringLiteral("нет такого"));
        QCOMPARE(form.shown()->rowCount(), 0);
        QVERIFY(!form.select_all->isChecked());
        form.search->clear();
        QVERIFY(form.select_all->isChecked());
        form.select_all->click();
        QCOMPARE(form.changed.size(), 4);
        QVERIFY(form.last_changed().isEmpty());
    }

    // A reload that brings an unchecked entry unchecks the box, and the box then
    // checks that entry rather than unchecking the others.
    void reload_with_new_unchecked_entry()
    {
        filter_form form;
        form.widget.set_items(places(), false);
        form.widget.check_all(true);
        QVERIFY(form.select_all->isChecked());
        form.changed.clear();
        QList<item> more = places();
        more << item{QVariant(uint(6)), QStringLiteral("Парковка"), false};
        form.widget.set_items(more, true);
        QCOMPARE(form.changed.size(), 0);
        QVERIFY(!form.select_all->isChecked());
        form.select_all->click();
        QCOMPARE(form.last_changed(), (QVariantList{uint(1), uint(2), uint(3), uint(4), uint(5), uint(6)}));
        QVERIFY(form.select_all->isChecked());
    }

    // Thousands of entries checked and unchecked at once: one pass, one data-changed
    // and one report each time, the box following.
    void check_all_reports_once()
    {
        filter_form form;
        QList<item> many;
        for (int i = 1; i <= 5000; ++i)
            many << item{QVariant::fromValue(common::camera::ident(QString(), uint(i))), QStringLiteral("Камера %1").arg(i),
                         false};
        form.widget.set_items(many, false);
        QSignalSpy data_changed(form.shown(), &QAbstractItemModel::dataChanged);
        form.widget.check_all(true);
        QCOMPARE(form.changed.size(), 1);
        QCOMPARE(form.last_changed().size(), 5000);
        QCOMPARE(data_changed.size(), 1);
        QVERIFY(form.select_all->isChecked());

        form.search->setText(QStringLiteral("Камера 499"));
        QCOMPARE(form.shown()->rowCount(), 11);
        form.select_all->click();
        QCOMPARE(form.changed.size(), 2);
        QCOMPARE(form.last_changed().size(), 5000 - 11);
        form.search->clear();
        QVERIFY(!form.select_all->isChecked());
        // A reload keeps the checks of the entries by value.
        many.prepend(item{QVariant::fromValue(common::camera::ident(QString(), 9999)), QStringLiteral("Новая"), true});
        form.widget.set_items(many, true);
        QCOMPARE(form.shown()->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(form.shown()->index(499, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(form.shown()->index(498, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    }

    // Numbers of any integer type find the entry of that number.
    void set_checked_matches_numbers_of_any_type()
    {
        models::events_filter_checkboxes model;
        model.set_items(places(), false);
        model.set_checked({QVariant(2), QVariant(qlonglong(4))});
        QCOMPARE(model.selected(), (QVariantList{uint(2), uint(4)}));
        model.set_items(places(), true);
        QCOMPARE(model.selected(), (QVariantList{uint(2), uint(4)}));
    }

    void keep_checks_across_reload()
    {
        models::events_filter_checkboxes model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy changed(&model, &models::events_filter_checkboxes::changed);
        model.set_items(places(), false);
        QVERIFY(model.setData(model.index(2, 0), Qt::Checked, Qt::CheckStateRole));
        changed.clear();
        QList<item> renamed = places();
        renamed[2].text = QStringLiteral("Склад номер 1");
        model.set_items(renamed, true);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(model.index(2, 0).data().toString(), QStringLiteral("Склад номер 1"));
        QCOMPARE(model.index(2, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(model.index(3, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        // Without keep_checks the entries keep the check they came with.
        model.set_items(places(), false);
        QCOMPARE(model.index(2, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    }

    void set_data_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<int>("reports");
        QTest::newRow("checked") << int(Qt::CheckStateRole) << QVariant(Qt::Checked) << true << true << 1;
        QTest::newRow("checked as an int") << int(Qt::CheckStateRole) << QVariant(2) << true << true << 1;
        QTest::newRow("partially checked") << int(Qt::CheckStateRole) << QVariant(1) << true << false << 1;
        QTest::newRow("unchecked") << int(Qt::CheckStateRole) << QVariant(Qt::Unchecked) << true << false << 1;
        QTest::newRow("text") << int(Qt::DisplayRole) << QVariant(QStringLiteral("Новое")) << true << false << 0;
        QTest::newRow("other role") << int(Qt::ToolTipRole) << QVariant(QStringLiteral("x")) << false << false << 0;
    }

    void set_data()
    {
        QFETCH(int, role);
        QFETCH(QVariant, value);
        QFETCH(bool, result);
        QFETCH(bool, checked);
        QFETCH(int, reports);
        models::events_filter_checkboxes model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.set_items(places(), false);
        QSignalSpy changed(&model, &models::events_filter_checkboxes::changed);
        QCOMPARE(model.setData(model.index(1, 0), value, role), result);
        QCOMPARE(model.index(1, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked, checked);
        QCOMPARE(changed.size(), reports);
        if (role == Qt::DisplayRole)
            QCOMPARE(model.index(1, 0).data().toString(), value.toString());
        QVERIFY(model.flags(model.index(1, 0)).testFlag(Qt::ItemIsUserCheckable));
    }

    // set_checked reports the list it was given, values no entry has included.
    void set_checked_reports_its_list()
    {
        models::events_filter_checkboxes model;
        model.set_items(places(), false);
        QSignalSpy changed(&model, &models::events_filter_checkboxes::changed);
        QSignalSpy data_changed(&model, &QAbstractItemModel::dataChanged);
        const QVariantList values{QVariant(uint(2)), QVariant(uint(99))};
        model.set_checked(values);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toList(), values);
        QCOMPARE(data_changed.size(), 1);
        QCOMPARE(model.selected(), (QVariantList{uint(2)}));
    }

    // Cameras are the same entry whatever view options their ident carries.
    void camera_idents_compare_by_server_and_number()
    {
        using common::camera::ident;
        models::events_filter_checkboxes model;
        model.set_items({item{QVariant::fromValue(ident(QStringLiteral("s1"), 4)), QStringLiteral("Вход"), false},
                         item{QVariant::fromValue(ident(QStringLiteral("s2"), 4)), QStringLiteral("Вход 2"), false}},
                        false);
        const ident rotated(QStringLiteral("s1"), 4, common::camera::data(false, true, true));
        QVERIFY(QVariant::fromValue(rotated) == QVariant::fromValue(ident(QStringLiteral("s1"), 4)));
        const auto compare = [](const ident& a, const ident& b) {
            int result = 0;
            return QMetaType::compare(&a, &b, qMetaTypeId<ident>(), &result) ? result : 99;
        };
        QCOMPARE(compare(ident(QStringLiteral("s1"), 4), ident(QStringLiteral("s1"), 5)), -1);
        QCOMPARE(compare(ident(QStringLiteral("s1"), 9), ident(QStringLiteral("s2"), 1)), -1);
        QCOMPARE(compare(ident(QStringLiteral("s2"), 1), ident(QStringLiteral("s1"), 9)), 1);
        QCOMPARE(compare(rotated, ident(QStringLiteral("s1"), 4)), 0);
        model.set_checked({QVariant::fromValue(rotated)});
        QCOMPARE(model.index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(model.index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    }
};

VELUNAR_TEST(events_filter_test)
#include "test_events_filter.moc"
