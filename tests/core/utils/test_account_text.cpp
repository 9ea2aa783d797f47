#include "settings/account_text.h"
#include "settings/account.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

namespace {

// Every callback of one parse_accounts call, in call order: "added login@server",
// "duplicate login@server", "invalid <line>", "comment <line>".
struct parse_log {
    QStringList calls;
    QList<settings::account> result;
};

parse_log parse_logged(const QStringList& lines)
{
    parse_log log;
    log.result = utils::parse_accounts(
        lines, [&](const QString& line) { return log.calls << QStringLiteral("invalid ") + line, true; },
        [&](const settings::account& a) { return log.calls << QStringLiteral("duplicate ") + a.to_string(), true; },
        [&](const QString& line) { log.calls << QStringLiteral("comment ") + line; },
        [&](const settings::account& a) { log.calls << QStringLiteral("added ") + a.to_string(); });
    return log;
}

} // namespace

class account_text_test : public QObject
{
    Q_OBJECT

private slots:
    // An export line's server is a URL host: its name is read in lower case, the
    // port stays; the login keeps its case.
    void export_server_host_in_lower_case_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("server");
        QTest::newRow("host name") << QStringLiteral("b64+acc://User:QUJD@Cloud.Example") << QStringLiteral("User")
                                   << QStringLiteral("cloud.example");
        QTest::newRow("host name and port") << QStringLiteral("b64+acc://user:QUJD@CLOUD.example:8443")
                                            << QStringLiteral("user") << QStringLiteral("cloud.example:8443");
        QTest::newRow("address in brackets") << QStringLiteral("b64+acc://user:QUJD@[FE80::1]:8080")
                                             << QStringLiteral("user") << QStringLiteral("[fe80::1]:8080");
        QTest::newRow("login holding @") << QStringLiteral("b64+acc://Ivan@Corp.Example:QUJD@Host:80")
                                         << QStringLiteral("Ivan@Corp.Example") << QStringLiteral("host:80");
    }
    void export_server_host_in_lower_case()
    {
        QFETCH(QString, line);
        QFETCH(QString, login);
        QFETCH(QString, server);
        const QList<settings::account> accounts = utils::parse_accounts({line});
        QCOMPARE(accounts.size(), 1);
        QCOMPARE(accounts.first().login, login);
        QCOMPARE(accounts.first().server, server);
        QCOMPARE(accounts.first().password_data(), QByteArrayLiteral("ABC"));
    }

    // Duplicates are found by login and server (letter case aside); the callbacks come
    // in line order.
    void callbacks_in_line_order()
    {
        const parse_log log = parse_logged({
            QStringLiteral("# Сервер cloud.example:"),
            QStringLiteral("b64+acc://ivan:QUJD@Cloud.Example"),
            QStringLiteral("b64+acc://ivan:QUJE@cloud.example"), // the same server
            QStringLiteral("b64+acc://Ivan:QUJD@cloud.example"), // another login
            QStringLiteral("garbage"),
            QStringLiteral("olga:pw@Cloud.Example"), // a plain line keeps its server as written
            QStringLiteral("olga:other@CLOUD.example"), // the same server in other letters
            QStringLiteral("ivan:pw@Cloud.Example"),
            QStringLiteral("ivan:pw@cloud.example:8080"),
            QStringLiteral("b64+acc://ivan:QUJD@CLOUD.EXAMPLE:8080"),
        });
        QCOMPARE(log.calls, (QStringList{
                                QStringLiteral("comment # Сервер cloud.example:"),
                                QStringLiteral("added ivan@cloud.example"),
                                QStringLiteral("duplicate ivan@cloud.example"),
                                QStringLiteral("added Ivan@cloud.example"),
                                QStringLiteral("invalid garbage"),
                                QStringLiteral("added olga@Cloud.Example"),
                                QStringLiteral("duplicate olga@CLOUD.example"),
                                QStringLiteral("duplicate ivan@Cloud.Example"),
                                QStringLiteral("added ivan@cloud.example:8080"),
                                QStringLiteral("duplicate ivan@cloud.example:8080"),
                            }));
        QCOMPARE(log.result.size(), 4);
        QCOMPARE(log.result.at(2).password(), QStringLiteral("pw"));
    }

    // Logins compare exactly, servers ignoring letter case; a line without a colon or
    // without a server gives no account.
    void plain_lines()
    {
        const parse_log log = parse_logged({QStringLiteral("k:pw@h"), QStringLiteral("k:other@H"),
                                            QStringLiteral("K:pw@h"), QStringLiteral("x@y"), QStringLiteral("v:pw@")});
        QCOMPARE(log.calls, (QStringList{QStringLiteral("added k@h"), QStringLiteral("duplicate k@H"),
                                         QStringLiteral("added K@h"), QStringLiteral("invalid x@y"),
                                         QStringLiteral("invalid v:pw@")}));
        QCOMPARE(log.result.first().password(), QStringLiteral("pw"));
    }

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
