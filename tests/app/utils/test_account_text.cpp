#include "settings/account_text.h"
#include "settings/account.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

class account_text_test : public QObject
{
    Q_OBJECT

private slots:
    // Half a million lines: 250 000 accounts, then each of them again with
    // another password, last first. The work grows with the number of lines.
    void many_lines()
    {
        constexpr int accounts = 250000;
        QStringList lines;
        lines.reserve(2 * accounts);
        for (int i = 0; i < accounts; ++i)
            lines << QStringLiteral("user%1:first@host%2.example").arg(i).arg(i % 7);
        for (int i = accounts - 1; i >= 0; --i)
            lines << QStringLiteral("user%1:second@host%2.example").arg(i).arg(i % 7);

        int added = 0;
        QStringList duplicates;
        const QList<settings::account> result = utils::parse_accounts(
            lines, {}, [&](const settings::account& a) { return duplicates << a.to_string(), true; }, {},
            [&](const settings::account&) { ++added; });
        QCOMPARE(result.size(), accounts);
        QCOMPARE(added, accounts);
        QCOMPARE(duplicates.size(), accounts);
        QCOMPARE(duplicates.first(), QStringLiteral("user%1@host%2.example").arg(accounts - 1).arg((accounts - 1) % 7));
        QCOMPARE(duplicates.last(), QStringLiteral("user0@host0.example"));
        QCOMPARE(result.last().password(), QStringLiteral("first"));

        // Stopping at the first duplicate keeps what came before.
        QCOMPARE(utils::parse_accounts(lines, {}, [](const settings::account&) { return false; }).size(), accounts);
    }
};

VELUNAR_TEST(account_text_test)
#include "test_account_text.moc"
