#include "settings/account_text.h"
#include "core/utils/constants.h"
#include "core/utils/scrambling.h"
#include "settings/account.h"
#include "settings/password_key.h"
#include "settings/server.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

namespace {

// Scrambled bytes holding 0x00, 0x7F and 0xFF.
QByteArray edge_bytes()
{
    return QByteArray("\x00\x7f\xff\x01", 4);
}

// Scrambled bytes whose base64 text holds both "+" and "/".
QByteArray base64_edge_bytes()
{
    return QByteArray("\xfb\xef\xff\x3e", 4);
}

QJsonObject through_text(const QJsonObject& object)
{
    return QJsonDocument::fromJson(QJsonDocument(object).toJson(QJsonDocument::Compact)).object();
}

} // namespace

class account_test : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { settings::set_account_password_key(QByteArray()); }

    void xor_bytes_repeats_the_key()
    {
        const QByteArray key("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
        QCOMPARE(utils::xor_bytes(QByteArray(3, '\0'), key), key.left(3));
        QCOMPARE(utils::xor_bytes(QByteArray(10, '\0'), key), key + key.left(2));
        QCOMPARE(utils::xor_bytes(utils::xor_bytes(QByteArrayLiteral("secret"), key), key),
                 QByteArrayLiteral("secret"));
        QVERIFY(utils::xor_bytes(QByteArray(), key).isEmpty());
        QVERIFY(utils::xor_bytes(QByteArrayLiteral("abc"), QByteArray()).isEmpty());
    }

    void one_key_for_every_scrambling_call()
    {
        QCOMPARE(settings::account_password_key(), utils::password_key);
        QCOMPARE(utils::password_key.size(), 8);
        const settings::account a(QStringLiteral("h"), QStringLiteral("u"), QStringLiteral("pw"));
        QCOMPARE(a.password_data(), utils::xor_bytes(QByteArrayLiteral("pw"), utils::password_key));

        settings::set_account_password_key(QByteArrayLiteral("K3y0ther"));
        QCOMPARE(settings::account_password_key(), QByteArrayLiteral("K3y0ther"));
        QVERIFY(a.password() != QStringLiteral("pw")); // bytes saved under another key
        const settings::account b(QStringLiteral("h"), QStringLiteral("u"), QStringLiteral("pw"));
        QCOMPARE(b.password_data(), utils::xor_bytes(QByteArrayLiteral("pw"), QByteArrayLiteral("K3y0ther")));
        QCOMPARE(b.password(), QStringLiteral("pw"));

        settings::set_account_password_key(QByteArray());
        QCOMPARE(settings::account_password_key(), utils::password_key);
        QCOMPARE(a.password(), QStringLiteral("pw"));
    }

    void password_is_kept_scrambled()
    {
        settings::account a(QStringLiteral("srv"), QStringLiteral("user"), QStringLiteral("Пароль-é"));
        QVERIFY(!a.password_data().contains("Пароль"));
        QVERIFY(!a.password_data().contains(QStringLiteral("Пароль").toUtf8()));
        QCOMPARE(a.password(), QStringLiteral("Пароль-é"));
        a.set_password(QString());
        QVERIFY(a.password_data().isEmpty());
        QVERIFY(!a.is_complete());
    }

    // clear_bytes: what the password key is combined with.
    void scrambling_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("clear_bytes");
        QTest::addColumn<QString>("read_back");

        auto latin1 = [](const QString& text) { return text.toLatin1(); };
        auto row = [](const char* name, const QString& password, const QByteArray& bytes, const QString& read_back) {
            QTest::newRow(name) << password << bytes << read_back;
        };
        const QString with_zero = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
        const QString surrogate = QStringLiteral("í") + QChar(0xa0) + QChar(0x80);
        const QString above_max = QStringLiteral("ô") + QChar(0x90) + QChar(0x80) + QChar(0x80);

        // Latin-1 passwords keep the bytes every build has written.
        row("ascii", QStringLiteral("pw"), QByteArrayLiteral("pw"), QStringLiteral("pw"));
        row("latin-1 letter", QStringLiteral("é"), QByteArray("\xe9"), QStringLiteral("é"));
        row("zero inside", with_zero, QByteArray("a\0b", 3), with_zero);
        // Any other text goes as UTF-8 and comes back whole.
        row("cyrillic with latin-1", QStringLiteral("пароль-é"), QStringLiteral("пароль-é").toUtf8(),
            QStringLiteral("пароль-é"));
        row("cjk", QStringLiteral("日本"), QStringLiteral("日本").toUtf8(), QStringLiteral("日本"));
        row("outside the basic plane", QStringLiteral("𝄞"), QByteArray("\xf0\x9d\x84\x9e"), QStringLiteral("𝄞"));
        row("highest code point", QString::fromUcs4(U"\U0010FFFF"), QByteArray("\xf4\x8f\xbf\xbf"),
            QString::fromUcs4(U"\U0010FFFF"));
        // Latin-1 bytes that are UTF-8 only of Latin-1 text, or no strict UTF-8 at all.
        row("utf-8 of a latin-1 letter", QStringLiteral("Ã©"), latin1(QStringLiteral("Ã©")), QStringLiteral("Ã©"));
        row("overlong", QStringLiteral("À¯"), latin1(QStringLiteral("À¯")), QStringLiteral("À¯"));
        row("surrogate", surrogate, latin1(surrogate), surrogate);
        row("above U+10FFFF", above_max, latin1(above_max), above_max);
        row("cut sequence", QStringLiteral("Ð"), latin1(QStringLiteral("Ð")), QStringLiteral("Ð"));
        row("stray continuation", QStringLiteral("¿Ñ±"), latin1(QStringLiteral("¿Ñ±")), QStringLiteral("¿Ñ±"));
        // The one ambiguous case: stored as ever, read as the text its bytes spell.
        row("latin-1 spelling utf-8", QStringLiteral("Ñ±"), latin1(QStringLiteral("Ñ±")), QStringLiteral("ѱ"));
    }
    void scrambling()
    {
        QFETCH(QString, password);
        QFETCH(QByteArray, clear_bytes);
        QFETCH(QString, read_back);

        const QByteArray stored = settings::account::scramble(password);
        QCOMPARE(stored, utils::xor_bytes(clear_bytes, settings::account_password_key()));
        QCOMPARE(settings::account::unscramble(stored), read_back);
        QCOMPARE(settings::account::survives_scrambling(password), read_back == password);

        // The same through the user file's JSON form.
        const settings::account a(QStringLiteral("h"), QStringLiteral("u"), password);
        const settings::account from_file(through_text(a.write()));
        QCOMPARE(from_file.password_data(), stored);
        QCOMPARE(from_file.password(), read_back);
    }

    // Stored bytes read and stored again stay the same bytes, whatever they are: every
    // string of up to two bytes, and the three- and four-byte strings that start where
    // UTF-8 sequences change their rules.
    void any_stored_bytes_are_stored_again_unchanged()
    {
        const QByteArray key = settings::account_password_key();
        QList<QByteArray> changed;
        auto check = [&](const QByteArray& clear) {
            const QByteArray stored = utils::xor_bytes(clear, key);
            if (settings::account::scramble(settings::account::unscramble(stored)) != stored && changed.size() < 5)
                changed << clear.toHex(' ');
        };
        auto bytes = [](std::initializer_list<int> values) {
            QByteArray out;
            for (int v : values)
                out.append(char(v));
            return out;
        };
        for (int a = 0; a < 256; ++a) {
            check(bytes({a}));
            for (int b = 0; b < 256; ++b)
                check(bytes({a, b}));
        }
        for (int lead : {0xc1, 0xc2, 0xdf, 0xe0, 0xe1, 0xed, 0xee, 0xef, 0xf0, 0xf1, 0xf4, 0xf5}) {
            for (int b = 0; b < 256; ++b) {
                for (int c = 0; c < 256; ++c) {
                    const QByteArray three = bytes({lead, b, c});
                    check(three);
                    check(three + '\x80');
                    check(three + 'A');
                }
            }
        }
        QCOMPARE(changed, QList<QByteArray>());
    }

    void bytes_of_older_builds_read_as_before()
    {
        // What earlier builds stored for "é": its Latin-1 byte under the key, in JSON.
        const QByteArray stored = utils::xor_bytes(QByteArray("\xe9"), utils::password_key);
        const settings::account a(QJsonObject{{QStringLiteral("login"), QStringLiteral("u")},
                                              {QStringLiteral("password"), QString::fromLatin1(stored)},
                                              {QStringLiteral("server"), QStringLiteral("h")}});
        QCOMPARE(a.password(), QStringLiteral("é"));
    }

    void edge_bytes_round_trip_through_json_ipc_and_export()
    {
        // Clear text chosen so that the scrambled bytes are exactly the edge bytes.
        const QByteArray clear_bytes = utils::xor_bytes(edge_bytes(), settings::account_password_key());
        const QString clear = QString::fromLatin1(clear_bytes.constData(), clear_bytes.size());
        const settings::account a(QStringLiteral("host:8080"), QStringLiteral("operator"), clear);
        QCOMPARE(a.password_data(), edge_bytes());

        settings::account from_file(through_text(a.write()));
        QCOMPARE(from_file.password_data(), edge_bytes());
        QCOMPARE(from_file.password(), clear);
        QCOMPARE(from_file, a);

        const QJsonObject message =
            through_text({{QStringLiteral("action"), QStringLiteral("change_user")}, {QStringLiteral("account"), a.write()}});
        const settings::account from_ipc(message.value(QStringLiteral("account")).toObject());
        QCOMPARE(from_ipc, a);

        const QStringList lines = utils::export_accounts({a}).split(QLatin1Char('\n'));
        const QList<settings::account> imported = utils::parse_accounts(lines);
        QCOMPARE(imported.size(), 1);
        QCOMPARE(imported.first(), a);
        QCOMPARE(imported.first().password(), clear);
    }

    void json_form_and_comparisons()
    {
        settings::account a(QStringLiteral("srv"), QStringLiteral("user"), QByteArrayLiteral("\x10\x20"), 1);
        const QJsonObject o = a.write();
        QCOMPARE(o.keys(), (QStringList{QStringLiteral("login"), QStringLiteral("password"), QStringLiteral("server")}));
        QCOMPARE(a.key(), QStringLiteral("account"));

        settings::account read;
        read.flag = 7;
        read.read(o);
        QCOMPARE(read.flag, 7); // not stored
        QCOMPARE(read, a);      // and not compared

        read.read(QJsonObject{{QStringLiteral("login"), 5}});
        QVERIFY(read.login.isEmpty());
        QVERIFY(read.server.isEmpty());
        QVERIFY(read.password_data().isEmpty());

        settings::account other = a;
        other.set_password(QStringLiteral("x"));
        QVERIFY(settings::account::same_login(a, other));
        QVERIFY(a != other);
        other.server = QStringLiteral("srv2");
        QVERIFY(!settings::account::same_login(a, other));
        QCOMPARE(other.diff(a, QString()),
                 (QStringList{QStringLiteral("account/password"), QStringLiteral("account/server")}));

        settings::account no_login(QStringLiteral("s"), QString(), QStringLiteral("p"));
        QVERIFY(no_login.is_empty());
        QVERIFY(!no_login.is_complete());
        QVERIFY(a.is_complete());
    }

    void text_form_never_shows_the_password()
    {
        const settings::account a(QStringLiteral("host:8080"), QStringLiteral("ivan"), QStringLiteral("s3cret"));
        QCOMPARE(a.to_string(), QStringLiteral("ivan@host:8080"));
    }

    void server_record()
    {
        const settings::server s(QStringLiteral("{guid}"),
                                 settings::account(QStringLiteral("h"), QStringLiteral("u"), QStringLiteral("p")),
                                 QStringLiteral("Склад"));
        settings::server back;
        back.read(s.write());
        QCOMPARE(back.guid, s.guid);
        QCOMPARE(back.account, s.account);
        QCOMPARE(back.name, s.name);
        QCOMPARE(s.key(), QStringLiteral("server"));

        // A non-object "account" leaves the account alone; missing texts read as empty.
        back.read(QJsonObject{{QStringLiteral("account"), 3}});
        QCOMPARE(back.account, s.account);
        QVERIFY(back.guid.isEmpty());
        QVERIFY(back.name.isEmpty());

        settings::server changed = s;
        changed.name = QStringLiteral("other");
        QVERIFY(changed.diff(s, QString()).isEmpty());
        changed.guid = QStringLiteral("{other}");
        changed.account.login = QStringLiteral("v");
        QCOMPARE(changed.diff(s, QString()),
                 (QStringList{QStringLiteral("server/ident"), QStringLiteral("server/account/login")}));
        QCOMPARE(changed.diff(s, QStringLiteral("servers")),
                 (QStringList{QStringLiteral("servers/ident"), QStringLiteral("servers/account/login")}));
    }

    void line_forms_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("outcome"); // account, invalid or comment
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("server");

        const QString ok = QStringLiteral("account");
        const QString bad = QStringLiteral("invalid");
        const QString comment = QStringLiteral("comment");
        auto row = [](const char* name, const QString& line, const QString& outcome, const QString& login = {},
                      const QString& password = {}, const QString& server = {}) {
            QTest::newRow(name) << line << outcome << login << password << server;
        };

        row("plain", QStringLiteral("user:password@host"), ok, QStringLiteral("user"), QStringLiteral("password"),
            QStringLiteral("host"));
        row("blanks around", QStringLiteral("  user:pw@host \t"), ok, QStringLiteral("user"), QStringLiteral("pw"),
            QStringLiteral("host"));
        row("server with port", QStringLiteral("user:pw@10.0.0.1:8080"), ok, QStringLiteral("user"),
            QStringLiteral("pw"), QStringLiteral("10.0.0.1:8080"));
        row("server holding @", QStringLiteral("user:pw@a@b"), ok, QStringLiteral("user"), QStringLiteral("pw"),
            QStringLiteral("a@b"));
        row("server with scheme", QStringLiteral("user:pw@https://Host.Example/"), ok, QStringLiteral("user"),
            QStringLiteral("pw"), QStringLiteral("https://Host.Example/"));
        row("password with colon", QStringLiteral("user:pa:ss@host"), bad);
        row("login with @", QStringLiteral("us@er:pw@host"), bad);
        row("empty login", QStringLiteral(":pw@host"), bad);
        row("empty password", QStringLiteral("user:@host"), bad);
        row("empty server", QStringLiteral("user:pw@"), bad);
        row("no colon", QStringLiteral("userpw@host"), bad);
        row("no at", QStringLiteral("user:pw"), bad);
        row("words", QStringLiteral("just some text"), bad);
        row("empty line", QString(), bad);
        row("blank line", QStringLiteral("   "), bad);
        row("export prefix in capitals", QStringLiteral("B64+ACC://user:QUJD@host"), bad);
        row("export line", QStringLiteral("b64+acc://user:QUJD@host"), ok, QStringLiteral("user"), QString(),
            QStringLiteral("host"));
        row("export line keeps port, host in lower case", QStringLiteral("b64+acc://user:QUJD@Host.Example:8080"), ok,
            QStringLiteral("user"), QString(), QStringLiteral("host.example:8080"));
        row("export login with @", QStringLiteral("b64+acc://ivan@corp.example:QUJD@host"), ok,
            QStringLiteral("ivan@corp.example"), QString(), QStringLiteral("host"));
        row("export without password", QStringLiteral("b64+acc://user:@host"), bad);
        row("export without login", QStringLiteral("b64+acc://:QUJD@host"), bad);
        row("export without server", QStringLiteral("b64+acc://user:QUJD@"), bad);
        row("export with broken base64", QStringLiteral("b64+acc://user:QU=D@host"), bad);
        row("export without separator", QStringLiteral("b64+acc://userQUJDhost"), bad);
        row("comment", QStringLiteral("# Сервер host:"), comment);
        row("comment after blanks", QStringLiteral("   #user:pw@host"), comment);
    }
    void line_forms()
    {
        QFETCH(QString, line);
        QFETCH(QString, outcome);
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, server);

        QStringList invalid, comments;
        const QList<settings::account> accounts = utils::parse_accounts(
            {line}, [&](const QString& l) { return invalid << l, true; }, {},
            [&](const QString& l) { comments << l; });

        QCOMPARE(accounts.size(), outcome == QLatin1String("account") ? 1 : 0);
        QCOMPARE(invalid, outcome == QLatin1String("invalid") ? QStringList{line.trimmed()} : QStringList());
        QCOMPARE(comments, outcome == QLatin1String("comment") ? QStringList{line.trimmed()} : QStringList());
        if (accounts.isEmpty())
            return;
        const settings::account& a = accounts.first();
        QCOMPARE(a.login, login);
        QCOMPARE(a.server, server);
        if (line.trimmed().startsWith(QLatin1String("b64+acc://"))) {
            QCOMPARE(a.password_data(), QByteArrayLiteral("ABC"));
            QCOMPARE(a.flag, 0);
        } else {
            QCOMPARE(a.password(), password);
            QCOMPARE(a.flag, 1);
        }
    }

    void export_imports_back_equal()
    {
        settings::account plain_key(QStringLiteral("10.0.0.1"), QStringLiteral("ivan"), base64_edge_bytes());
        QVERIFY(plain_key.password_data().toBase64().contains('+'));
        QVERIFY(plain_key.password_data().toBase64().contains('/'));
        const QList<settings::account> accounts{
            settings::account(QStringLiteral("host:8080"), QStringLiteral("operator"), QStringLiteral("Pa55:w@rd/+")),
            plain_key,
            settings::account(QStringLiteral("host:8080"), QStringLiteral("guard@corp.example"), base64_edge_bytes()),
            settings::account(QStringLiteral("10.0.0.1"), QStringLiteral("admin"), edge_bytes()),
        };

        const QString text = utils::export_accounts(accounts);
        // Servers, then logins under each, in ascending order; no line break at the end.
        const QString expected = QStringLiteral("# Сервер 10.0.0.1:\n"
                                                "b64+acc://admin:%2@10.0.0.1\n"
                                                "b64+acc://ivan:%1@10.0.0.1\n"
                                                "\n"
                                                "# Сервер host:8080:\n"
                                                "b64+acc://guard@corp.example:%1@host:8080\n"
                                                "b64+acc://operator:%3@host:8080")
                                     .arg(QString::fromLatin1(base64_edge_bytes().toBase64()),
                                          QString::fromLatin1(edge_bytes().toBase64()),
                                          QString::fromLatin1(accounts.at(0).password_data().toBase64()));
        QCOMPARE(text, expected);

        QStringList invalid, comments;
        const QList<settings::account> imported = utils::parse_accounts(
            text.split(QLatin1Char('\n')), [&](const QString& l) { return invalid << l, true; }, {},
            [&](const QString& l) { comments << l; });
        // The group separator is the only line without an account.
        QCOMPARE(invalid, QStringList{QString()});
        QCOMPARE(comments, (QStringList{QStringLiteral("# Сервер 10.0.0.1:"), QStringLiteral("# Сервер host:8080:")}));
        QCOMPARE(imported, (QList<settings::account>{accounts.at(3), accounts.at(1), accounts.at(2), accounts.at(0)}));
        QCOMPARE(imported.at(3).password(), QStringLiteral("Pa55:w@rd/+"));
        for (const settings::account& a : imported)
            QCOMPARE(a.flag, 0);
    }

    void duplicates_go_to_their_callback()
    {
        const QStringList lines{QStringLiteral("u:p1@h"), QStringLiteral("u:p2@h"), QStringLiteral("u:p3@h2"),
                                QStringLiteral("u:p4@h")};
        QList<settings::account> duplicates, added;
        QList<settings::account> result = utils::parse_accounts(
            lines, {}, [&](const settings::account& a) { return duplicates << a, true; }, {},
            [&](const settings::account& a) { added << a; });
        QCOMPARE(result.size(), 2);
        QCOMPARE(result.first().password(), QStringLiteral("p1"));
        QCOMPARE(result, added);
        QCOMPARE(duplicates.size(), 2);
        QCOMPARE(duplicates.at(0).password(), QStringLiteral("p2"));
        QCOMPARE(duplicates.at(1).password(), QStringLiteral("p4"));

        // False stops at the first duplicate: what came before is kept.
        added.clear();
        result = utils::parse_accounts(
            lines, {}, [](const settings::account&) { return false; }, {},
            [&](const settings::account& a) { added << a; });
        QCOMPARE(result.size(), 1);
        QCOMPARE(added.size(), 1);
    }

    void invalid_line_stops_on_false()
    {
        const QStringList lines{QStringLiteral("a:1@h"), QStringLiteral("garbage"), QStringLiteral("c:3@h")};
        int invalid_calls = 0;
        QCOMPARE(utils::parse_accounts(lines, [&](const QString&) { return ++invalid_calls, false; }).size(), 1);
        QCOMPARE(invalid_calls, 1);
        QCOMPARE(utils::parse_accounts(lines, [](const QString&) { return true; }).size(), 2);
        QCOMPARE(utils::parse_accounts(lines).size(), 2); // no callback: skip and go on
    }
};

VELUNAR_TEST(account_test)
#include "test_account.moc"
