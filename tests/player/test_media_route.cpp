#include "support/test_server.h"
#include "support/test_support.h"
#include "test_media.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtTest/QtTest>

// The test server's media route, which the player tests play from.
class media_route_test : public QObject
{
    Q_OBJECT

    testsupport::test_server server;
    QByteArray clip;

private slots:
    void initTestCase()
    {
        const QString path = testmedia::path(testmedia::clip::h264_silent);
        QVERIFY(!path.isEmpty());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        clip = file.readAll();
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        const QJsonObject folder{{"folder", testmedia::folder()}};
        QCOMPARE(server.post("/_control/media", QJsonDocument(folder).toJson(), "application/json").status, 200);
    }
    void init() { QVERIFY(server.reset()); }

    // Archive and live both send the clip whole; an unknown clip is 404.
    void streams_clips_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        const QString name = testmedia::file_name(testmedia::clip::h264_silent);
        QTest::addRow("archive") << QStringLiteral("/media/archive/%1").arg(name) << 200;
        QTest::addRow("live") << QStringLiteral("/media/live/%1").arg(name) << 200;
        QTest::addRow("unknown clip") << QStringLiteral("/media/archive/none.ts") << 404;
        QTest::addRow("outside the folder") << QStringLiteral("/media/archive/..%2Fx") << 404;
    }
    void streams_clips()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        const testsupport::http_result got = server.get(path, true, 30000);
        QCOMPARE(got.status, status);
        if (status == 200)
            QVERIFY(got.body == clip);
        QCOMPARE(server.requests().size(), 1);
    }

    // Rules answer media paths too: a status refuses, and a cut ends the connection
    // after the given bytes; stall and cut go only with media paths.
    void rules_on_media_paths()
    {
        const QString path = QStringLiteral("/media/archive/%1").arg(testmedia::file_name(testmedia::clip::h264_silent));
        QVERIFY(server.add_rule(testsupport::rule(path).status(503)));
        QCOMPARE(server.get(path).status, 503);

        QVERIFY(server.add_rule(QJsonObject{{"path", path}, {"cut_after", 20000}}));
        const testsupport::raw_reply cut =
            testsupport::raw_exchange(server.port(), QStringLiteral("GET %1 HTTP/1.1\r\nHost: x\r\n\r\n").arg(path).toUtf8());
        QCOMPARE(cut.end, testsupport::raw_reply::ending::closed);
        QCOMPARE(cut.body().size(), 20000);
        QVERIFY(cut.body() == clip.left(20000));

        QVERIFY(!server.add_rule(QJsonObject{{"path", "/api/login"}, {"cut_after", 10}}));
        QVERIFY(!server.add_rule(QJsonObject{{"path", path}, {"cut_after", 10}, {"stall_after", 10}}));
        QVERIFY(server.add_rule(QJsonObject{{"path", path}, {"stall_after", 10}}));
    }
};

VELUNAR_TEST(media_route_test)
#include "test_media_route.moc"
