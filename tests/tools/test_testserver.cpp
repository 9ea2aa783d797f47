#include "support/test_server.h"
#include "support/test_support.h"

#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtTest/QtTest>

class testserver_test : public QObject
{
    Q_OBJECT

private slots:
    void starts_answers_and_stops()
    {
        testsupport::test_server server;
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        QVERIFY(server.port() > 0);

        QNetworkAccessManager manager;
        QNetworkReply* reply = manager.get(QNetworkRequest(server.base_url().resolved(QUrl(QStringLiteral("/health")))));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(5000));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("status")).toString(),
                 QStringLiteral("ok"));
        reply->deleteLater();

        QVERIFY(server.stop());
        QVERIFY(!server.is_running());
    }

    void refuses_other_addresses()
    {
        QProcess p;
        p.start(QStringLiteral(VELUNAR_TESTSERVER_PATH), {QStringLiteral("--host"), QStringLiteral("0.0.0.0")});
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitCode(), 2);
    }
};

VELUNAR_TEST(testserver_test)
#include "test_testserver.moc"
