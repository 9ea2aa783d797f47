#include "api/form_encoding.h"
#include "api/journal_text.h"
#include "support/test_support.h"

#include <QtCore/QUrlQuery>
#include <QtTest/QtTest>

// The body sent and what the journal shows of it and of the reply.
class api_form_text_test : public QObject
{
    Q_OBJECT

private slots:
    // Items go out exactly as given, whatever characters they hold.
    void items_round_trip()
    {
        const QString tricky = QStringLiteral("a+b & c=d %41 100% #x ü\u00a0");
        const api::form_items items{{QStringLiteral("Name"), tricky},
                                    {QStringLiteral("Value"), QStringLiteral("{\"a\":\"%2B\"}")}};
        const QString body = api::encode_form(items);
        QCOMPARE(body, QStringLiteral("Name=a%2Bb%20%26%20c%3Dd%20%2541%20100%25%20%23x%20%C3%BC%C2%A0"
                                      "&Value=%7B%22a%22%3A%22%252B%22%7D"));
        // A standard form decoder reads back exactly the items.
        QCOMPARE(QUrlQuery(body).queryItems(QUrl::FullyDecoded), items);
        QCOMPARE(api::encode_form({{QStringLiteral("Password"), QStringLiteral("p&ss w+rd%")}}),
                 QStringLiteral("Password=p%26ss%20w%2Brd%25"));
    }

    void hidden_items()
    {
        const api::form_items items{{"Login", "op"},     {"Password", "x"},  {"SessionID", "s"},
                                    {"message", "text"}, {"SipPassword", "y"}, {"ChangePasswordAtNextLogin", "1"}};
        QCOMPARE(api::encode_form(api::hidden_items(items, false)),
                 QStringLiteral("Login=op&Password=hidden&SessionID=hidden&message=text&SipPassword=hidden"
                                "&ChangePasswordAtNextLogin=1"));
        QCOMPARE(api::hidden_items(items, true).at(3).second, QStringLiteral("hidden"));
    }

    // Key names are compared without letter case, "_" and "-"; a plural is a secret too.
    void secret_names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("secret");
        QTest::newRow("password") << "Password" << true;
        QTest::newRow("plural list") << "Passwords" << true;
        QTest::newRow("snake case") << "session_id" << true;
        QTest::newRow("kebab case") << "Session-ID" << true;
        QTest::newRow("plural tokens") << "access_tokens" << true;
        QTest::newRow("plural secrets") << "client-secrets" << true;
        QTest::newRow("plural session ids") << "SessionIDs" << true;
        QTest::newRow("flag about a password") << "ChangePasswordAtNextLogin" << false;
        QTest::newRow("password message") << "password_message" << false;
        QTest::newRow("session") << "session" << false;
        QTest::newRow("tokenss") << "tokenss" << false;
    }
    void secret_names()
    {
        QFETCH(QString, name);
        QFETCH(bool, secret);
        QCOMPARE(api::is_secret_name(name), secret);
    }

    void hidden_body_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        QTest::newRow("login reply") << QByteArray("{\"SessionID\":\"abc\",\"UserID\":7}")
                                     << "{\"SessionID\":\"hidden\",\"UserID\":7}";
        QTest::newRow("indented, nested, any case")
            << QByteArray("{\n  \"sip\": {\"password\" : \"se\\\"cret\", \"Login\": \"x\"}\n}")
            << "{\n  \"sip\": {\"password\" : \"hidden\", \"Login\": \"x\"}\n}";
        QTest::newRow("number and token") << QByteArray("[{\"SipPassword\":1234,\"AccessToken\":\"t\"}]")
                                          << "[{\"SipPassword\":\"hidden\",\"AccessToken\":\"hidden\"}]";
        QTest::newRow("cut off") << QByteArray("{\"UserID\":7,\"SessionID\":\"abc") << "{\"UserID\":7,\"SessionID\":\"hidden\"";
        QTest::newRow("flags and texts about passwords stay")
            << QByteArray("{\"ChangePasswordAtNextLogin\":true,\"ChangePasswordNotAllowedMessage\":\"no\"}")
            << "{\"ChangePasswordAtNextLogin\":true,\"ChangePasswordNotAllowedMessage\":\"no\"}";
        QTest::newRow("not JSON") << QByteArray("HTTP error 500") << "HTTP error 500";
        // A secret's value is hidden whole, whatever its type.
        QTest::newRow("object and array values")
            << QByteArray("{\"Token\":{\"a\":\"b\",\"c\":[1,{\"d\":\"}\"}]},"
                          "\"SipPassword\" : [\"p1\", \"p2\"],\"x\":1}")
            << "{\"Token\":\"hidden\",\"SipPassword\" : \"hidden\",\"x\":1}";
        QTest::newRow("literals") << QByteArray("{\"secret\":true,\"token\":null,\"Password\":-1.5e3}")
                                  << "{\"secret\":\"hidden\",\"token\":\"hidden\",\"Password\":\"hidden\"}";
        QTest::newRow("escaped key") << QByteArray("{\"Session\\u0049D\":\"abc\",\"a\\\"token\":\"t\"}")
                                     << "{\"Session\\u0049D\":\"hidden\",\"a\\\"token\":\"hidden\"}";
        QTest::newRow("secret names as values stay")
            << QByteArray("[\"password\", \"token\", {\"k\": \"SessionID\"}]")
            << "[\"password\", \"token\", {\"k\": \"SessionID\"}]";
        QTest::newRow("cut off in an object value") << QByteArray("{\"UserID\":7,\"AccessToken\":{\"v\":\"abc")
                                                    << "{\"UserID\":7,\"AccessToken\":\"hidden\"";
        QTest::newRow("list of passwords and a snake-case session id")
            << QByteArray("{\"Passwords\":[\"a\",\"b\"],\"session_id\":\"s\",\"user_id\":3}")
            << "{\"Passwords\":\"hidden\",\"session_id\":\"hidden\",\"user_id\":3}";
        QTest::newRow("not JSON with a secret") << QByteArray("<p>\"token\": abc, \"x\": 1</p>")
                                                << "<p>\"token\": \"hidden\", \"x\": 1</p>";
        // Escapes that are not valid stay as written, and the reading goes on past them
        // (they once sent it round in circles for good).
        QTest::newRow("invalid escape in a name")
            << QByteArray("{\"a\\q\": 1, \"Pass\\word\": 2, \"Password\": \"p\"}")
            << "{\"a\\q\": 1, \"Pass\\word\": 2, \"Password\": \"hidden\"}";
        QTest::newRow("unicode escape without four hex digits")
            << QByteArray("{\"\\u00zz\\u12\": 1, \"x\\u0041\\q\\u\": 2, \"Token\": 3}")
            << "{\"\\u00zz\\u12\": 1, \"x\\u0041\\q\\u\": 2, \"Token\": \"hidden\"}";
        QTest::newRow("secret name behind an invalid escape") << QByteArray("{\"\\q\\ntoken\": \"t\"}")
                                                              << "{\"\\q\\ntoken\": \"hidden\"}";
    }

    void hidden_body()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        QCOMPARE(api::hidden_body(body), shown);
    }

    // Long bodies: the first max_logged_body_bytes are shown, then the full size;
    // no secret shows, neither past the bound nor cut by it.
    void long_bodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("shown_start");
        QTest::addColumn<QString>("shown_end"); // before the size, when not empty

        const int bound = api::max_logged_body_bytes;
        const QString secret = QStringLiteral("s3cr3t");
        QTest::newRow("10 MB text before the session id")
            << "{\"Note\":\"" + QByteArray(10 * 1024 * 1024, 'x') + "\",\"SessionID\":\"s3cr3t\"}" << secret
            << QStringLiteral("{\"Note\":\"xxx") << QString();
        // The value's opening quote is 3 bytes before the bound.
        QTest::newRow("session id cut by the bound")
            << "{\"Note\":\"" + QByteArray(bound - 26, 'x') + "\",\"SessionID\":\"s3cr3t-and-more\"}" << secret
            << QStringLiteral("{\"Note\":\"xxx") << QStringLiteral("xx\",\"SessionID\":\"hidden\"");
        QTest::newRow("secret in front of a long rest")
            << "[{\"Token\":\"s3cr3t\",\"List\":[" + QByteArray(bound, '1') + "]}]" << secret
            << QStringLiteral("[{\"Token\":\"hidden\",\"List\":[111") << QStringLiteral("111");
        QTest::newRow("not JSON, secret past the bound")
            << "<html>" + QByteArray(bound, ' ') + "\"token\": \"s3cr3t\"" << secret << QStringLiteral("<html>   ")
            << QString();
        // The bound falls inside the second two-byte letter: it is left out whole.
        QTest::newRow("bound inside a letter")
            << "{\"Name\":\"" + QByteArray(bound - 12, 'x') + QStringLiteral("ёёёё").toUtf8() + "\"}" << QString()
            << QStringLiteral("{\"Name\":\"xxx") << QStringLiteral("xxё");
    }

    void long_bodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, secret);
        QFETCH(QString, shown_start);
        QFETCH(QString, shown_end);
        const QString shown = api::hidden_body(body);
        const QString size = QStringLiteral(" \u2026 [%1 bytes in all]").arg(body.size());
        QVERIFY2(shown.startsWith(shown_start), qPrintable(shown.left(80)));
        QVERIFY2(shown.endsWith(shown_end + size), qPrintable(shown.right(80)));
        QVERIFY(secret.isEmpty() || !shown.contains(secret));
        QVERIFY(!shown.contains(QChar::ReplacementCharacter));
        // Room for the size and one "hidden" longer than the value it stands for.
        QVERIFY(shown.size() <= api::max_logged_body_bytes + size.size() + 8);
    }
};

VELUNAR_TEST(api_form_text_test)
#include "test_form_text.moc"
