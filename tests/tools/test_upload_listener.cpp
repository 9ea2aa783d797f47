// The test server's upload listener: heads read up to the first empty line (LF or
// CR LF), the answer the test sets, silence, closing, and bodies stored in files.
#include "../player/upload_support.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

class upload_listener_test : public QObject
{
    Q_OBJECT

    testsupport::test_server server;
    QTemporaryDir folder;

private slots:
    void initTestCase()
    {
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        QVERIFY(folder.isValid());
    }

    void serves_as_set_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QString>("mode");       // "answer", "custom", "silent", "close"
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("closed");        // the listener closed the connection
        QTest::newRow("LF head, 100 Continue")
            << QByteArray("PUT /camera/1/upload/online HTTP/1.1\nHost: 127.0.0.1:1\n\n") << "answer"
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\n") << false;
        QTest::newRow("CR LF head, answer set by the test")
            << QByteArray("PUT /a HTTP/1.1\r\nHost: x\r\n\r\n") << "custom"
            << QByteArray("HTTP/1.1 401 Unauthorized\r\n\r\n") << false;
        QTest::newRow("silent") << QByteArray("PUT /a HTTP/1.1\n\n") << "silent" << QByteArray() << false;
        QTest::newRow("closed after the head") << QByteArray("PUT /a HTTP/1.1\n\n") << "close" << QByteArray() << true;
    }

    void serves_as_set()
    {
        QFETCH(QByteArray, head);
        QFETCH(QString, mode);
        QFETCH(QByteArray, reply);
        QFETCH(bool, closed);
        upload_test::mode m;
        m.folder = folder.path();
        m.silent = mode == "silent";
        m.close = mode == "close";
        if (mode == "custom")
            m.answer = reply;
        QVERIFY(upload_test::set_mode(server, m));
        const int port = upload_test::start_listener(server);
        QVERIFY(port > 0);

        const testsupport::raw_reply got = testsupport::raw_exchange(port, head + "BODY", 500);
        QCOMPARE(got.bytes, reply);
        QCOMPARE(got.end == testsupport::raw_reply::ending::closed, closed);

        QList<upload_test::upload> uploads;
        QTRY_VERIFY_WITH_TIMEOUT((uploads = upload_test::uploads(server)).size() == 1, testsupport::event_deadline_ms);
        QCOMPARE(uploads.first().head, head);
        if (mode == "answer" || mode == "custom") {
            QTRY_VERIFY_WITH_TIMEOUT(!(uploads = upload_test::uploads(server)).first().open,
                                     testsupport::event_deadline_ms);
            QCOMPARE(uploads.first().body_size, qint64(4));
            QFile body(uploads.first().body_file);
            QVERIFY(body.open(QIODevice::ReadOnly));
            QCOMPARE(body.readAll(), QByteArray("BODY"));
        }
    }
};

VELUNAR_TEST(upload_listener_test)
#include "test_upload_listener.moc"
