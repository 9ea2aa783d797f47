// The account picker: its form, the list it keeps when the same accounts come again,
// the filter, and the keys of its search field.
#include "settings/account.h"
#include "settings_ui/VAccountSelectionWidget.h"
#include "support/test_support.h"
#include "widgets/VSearch.h"

#include <QtCore/QCryptographicHash>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>

namespace {

settings::account selection_account(const char* login, const char* server, const char* password = "pw")
{
    return settings::account(QString::fromUtf8(server), QString::fromUtf8(login), QString::fromUtf8(password));
}

// Made when asked: a password is scrambled with a key that static initialisation may
// not have set up yet.
QList<settings::account> four_accounts()
{
    return {selection_account("alice", "h"), selection_account("bob", "h"), selection_account("carol", "x"), selection_account("alina", "y")};
}

QListWidget* list_of(const VAccountSelectionWidget& w)
{
    return w.findChild<QListWidget*>(QStringLiteral("list"));
}

QLineEdit* input_of(const VAccountSelectionWidget& w)
{
    return w.findChild<VSearch*>(QStringLiteral("search"))->findChild<QLineEdit*>();
}

QStringList shown_rows(const VAccountSelectionWidget& w)
{
    QStringList rows;
    QListWidget* list = list_of(w);
    for (int i = 0; i < list->count(); ++i) {
        if (!list->item(i)->isHidden())
            rows << list->item(i)->text();
    }
    return rows;
}

QString current_text(const VAccountSelectionWidget& w)
{
    QListWidgetItem* item = list_of(w)->currentItem();
    return item ? item->text() : QString();
}

} // namespace

class account_selection_test : public QObject
{
    Q_OBJECT

private slots:
    void form()
    {
        VAccountSelectionWidget w(four_accounts());
        QCOMPARE(w.objectName(), QStringLiteral("VAccountSelectionWidget"));
        QCOMPARE(w.size(), QSize(400, 250));
        QCOMPARE(w.minimumSize(), QSize(350, 0));
        QCOMPARE(w.maximumSize(), QSize(QWIDGETSIZE_MAX, 250));
        auto* layout = w.findChild<QLayout*>(QStringLiteral("main_layout"));
        QVERIFY(layout);
        QCOMPARE(layout->spacing(), 8);
        QCOMPARE(layout->contentsMargins(), QMargins(8, 8, 8, 8));

        QListWidget* list = list_of(w);
        QCOMPARE(list->count(), 4);
        QCOMPARE(list->item(0)->text(), QStringLiteral("alice@h"));
        QCOMPARE(list->item(3)->data(Qt::UserRole).value<settings::account>(), selection_account("alina", "y"));
        QCOMPARE(list->currentRow(), 0);
        QCOMPARE(VAccountSelectionWidget::fingerprint(four_accounts()),
                 QCryptographicHash::hash(QByteArrayLiteral("alice@h,bob@h,carol@x,alina@y"),
                                          QCryptographicHash::Sha256));

        VAccountSelectionWidget empty({});
        QCOMPARE(list_of(empty)->count(), 0);
        QCOMPARE(list_of(empty)->currentRow(), -1);
        QSignalSpy picked(&empty, &VAccountSelectionWidget::account_selected);
        QTest::keyClick(input_of(empty), Qt::Key_Down);
        QTest::keyClick(input_of(empty), Qt::Key_Return);
        QCOMPARE(list_of(empty)->currentRow(), -1);
        QCOMPARE(picked.count(), 0);
    }

    // The same accounts again keep the typed filter and the current row; a new password
    // alone keeps them too, but a pick then carries the new password; other accounts
    // rebuild the list under the same filter.
    void same_accounts_keep_the_list()
    {
        VAccountSelectionWidget w(four_accounts());
        QSignalSpy picked(&w, &VAccountSelectionWidget::account_selected);
        QTest::keyClicks(input_of(w), QStringLiteral("ali"));
        QCOMPARE(shown_rows(w), (QStringList{QStringLiteral("alice@h"), QStringLiteral("alina@y")}));
        QTest::keyClick(input_of(w), Qt::Key_Down);
        QCOMPARE(current_text(w), QStringLiteral("alina@y"));

        w.set_accounts(four_accounts());
        QCOMPARE(shown_rows(w), (QStringList{QStringLiteral("alice@h"), QStringLiteral("alina@y")}));
        QCOMPARE(current_text(w), QStringLiteral("alina@y"));

        QList<settings::account> changed = four_accounts();
        changed[3] = selection_account("alina", "y", "new-pw");
        w.set_accounts(changed);
        QCOMPARE(current_text(w), QStringLiteral("alina@y"));
        QCOMPARE(shown_rows(w).size(), 2);
        QTest::keyClick(input_of(w), Qt::Key_Return);
        QCOMPARE(picked.count(), 1);
        const settings::account chosen = picked.first().first().value<settings::account>();
        QCOMPARE(chosen, selection_account("alina", "y", "new-pw"));
        QCOMPARE(chosen.password(), QStringLiteral("new-pw"));

        w.set_accounts({selection_account("zed", "h"), selection_account("Alix", "q")});
        QCOMPARE(shown_rows(w), QStringList{QStringLiteral("Alix@q")});
        QCOMPARE(current_text(w), QStringLiteral("Alix@q"));
    }

    void filter_ignores_letter_case_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("current");
        QTest::newRow("capitals") << QStringLiteral("ALICE") << QStringList{QStringLiteral("alice@h")}
                                  << QStringLiteral("alice@h");
        QTest::newRow("server part") << QStringLiteral("@H") << QStringList{QStringLiteral("alice@h"), QStringLiteral("bob@h")}
                                     << QStringLiteral("alice@h");
        QTest::newRow("later row") << QStringLiteral("Car") << QStringList{QStringLiteral("carol@x")}
                                   << QStringLiteral("carol@x");
        // Nothing matches: everything hidden, the current row where it was.
        QTest::newRow("nothing") << QStringLiteral("zzz") << QStringList() << QStringLiteral("bob@h");
    }
    void filter_ignores_letter_case()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        QFETCH(QString, current);
        VAccountSelectionWidget w(four_accounts());
        list_of(w)->setCurrentRow(1);
        input_of(w)->setText(text);
        QCOMPARE(shown_rows(w), shown);
        QCOMPARE(current_text(w), current);
        input_of(w)->clear();
        QCOMPARE(shown_rows(w).size(), 4);
    }

    // Up and Down from the search field step over hidden rows and stop at the ends;
    // Enter picks only a shown current row. All three stay in the search field's keys.
    void keys_of_the_search_field()
    {
        VAccountSelectionWidget w(four_accounts());
        QSignalSpy picked(&w, &VAccountSelectionWidget::account_selected);
        QLineEdit* input = input_of(w);
        input->setText(QStringLiteral("a")); // alice, carol, alina: bob hidden
        QCOMPARE(current_text(w), QStringLiteral("alice@h"));
        QTest::keyClick(input, Qt::Key_Up);
        QCOMPARE(current_text(w), QStringLiteral("alice@h"));
        QTest::keyClick(input, Qt::Key_Down);
        QCOMPARE(current_text(w), QStringLiteral("carol@x"));
        QTest::keyClick(input, Qt::Key_Down);
        QCOMPARE(current_text(w), QStringLiteral("alina@y"));
        QTest::keyClick(input, Qt::Key_Down);
        QCOMPARE(current_text(w), QStringLiteral("alina@y"));
        QTest::keyClick(input, Qt::Key_Up);
        QCOMPARE(current_text(w), QStringLiteral("carol@x"));
        QTest::keyClick(input, Qt::Key_Enter);
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picked.last().first().value<settings::account>(), selection_account("carol", "x"));
        // The keys never reached the text.
        QCOMPARE(input->text(), QStringLiteral("a"));

        // The current row hidden by the filter: Enter picks nothing.
        input->setText(QStringLiteral("zzz"));
        QTest::keyClick(input, Qt::Key_Return);
        QCOMPARE(picked.count(), 1);

        // Activation in the list itself (double click, Enter there) picks too.
        input->clear();
        emit list_of(w)->itemActivated(list_of(w)->item(1));
        QCOMPARE(picked.count(), 2);
        QCOMPARE(picked.last().first().value<settings::account>(), selection_account("bob", "h"));
    }
};

VELUNAR_TEST(account_selection_test)
#include "test_account_selection.moc"
