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
        QUrlQuery query;
        const QString tricky = QStringLiteral("a+b & c=d %41 100% #x ü\u00a0");
        api::add_item(query, QStringLiteral("Name"), tricky);
        api::add_item(query, QStringLiteral("Value"), QStringLiteral("{\"a\":\"%2B\"}"));
        const api::form_items items = api::decoded_items(query);
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(0).second, tricky);
        QCOMPARE(items.at(1).second, QStringLiteral("{\"a\":\"%2B\"}"));
        QCOMPARE(api::encode_form(items),
                 QStringLiteral("Name=a%2Bb%20%26%20c%3Dd%20%2541%20100%25%20%23x%20%C3%BC%C2%A0"
                                "&Value=%7B%22a%22%3A%22%252B%22%7D"));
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
    }

    void hidden_body()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        QCOMPARE(api::hidden_body(body), shown);
    }
};

VELUNAR_TEST(api_form_text_test)
#include "test_form_text.moc"
