#include "support/test_server.h"
#include "support/test_support.h"
#include "flv_writer.h"
#include "test_media.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

namespace {

// The body of a chunked answer as far as its chunks are complete.
QByteArray dechunk(const QByteArray& bytes)
{
    QByteArray body;
    int at = bytes.indexOf("\r\n\r\n");
    if (at < 0)
        return body;
    at += 4;
    for (;;) {
        const int line_end = bytes.indexOf("\r\n", at);
        if (line_end < 0)
            return body;
        bool ok = false;
        const int size = bytes.mid(at, line_end - at).toInt(&ok, 16);
        if (!ok || size == 0 || line_end + 2 + size > bytes.size())
            return body;
        body += bytes.mid(line_end + 2, size);
        at = line_end + 2 + size + 2;
    }
}

} // namespace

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

    // A clip that an encoder is still writing is relayed as a live server does: the
    // header and the tags before the first picture, then from the latest key frame
    // on, then what is added as it comes.
    void relays_a_growing_flv_from_its_latest_key_frame()
    {
        QTemporaryDir folder;
        const QJsonObject media{{"folder", folder.path()}, {"followed", QJsonArray{"grow.flv"}}};
        QCOMPARE(server.post("/_control/media", QJsonDocument(media).toJson(), "application/json").status, 200);
        const QByteArray head = testflv::file_header() + testflv::tag(18, testflv::metadata(320, 180, 7), 0)
                                + testflv::tag(9, testflv::avc_sequence_header({"sps"}, {"pps"}), 0);
        const QByteArray first_key = testflv::tag(9, testflv::video_units(1, 7, {"idr 1"}), 0);
        const QByteArray before = testflv::tag(9, testflv::video_units(2, 7, {"p 1"}), 40);
        const QByteArray latest_key = testflv::tag(9, testflv::video_units(1, 7, {"idr 2"}), 80);
        const QByteArray after = testflv::tag(9, testflv::video_units(2, 7, {"p 2"}), 120);
        const QByteArray trailer(4, '\0'); // the last tag's size field
        QFile file(folder.filePath(QStringLiteral("grow.flv")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(head + first_key + before + latest_key + after + trailer);
        file.flush();

        // Records are [tag][size] after the header's trailing size: each testflv tag's
        // leading size field ends the record before it.
        const QByteArray expected = head + first_key.left(4) + latest_key.mid(4) + after + trailer;
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(server.port()));
        QVERIFY(socket.waitForConnected(10000));
        socket.write("GET /media/live/grow.flv HTTP/1.1\r\nHost: x\r\n\r\n");
        QByteArray got;
        QTRY_VERIFY_WITH_TIMEOUT((got += socket.readAll(), dechunk(got).size() >= expected.size()), 20000);
        QVERIFY(dechunk(got) == expected);

        const QByteArray added = testflv::tag(9, testflv::video_units(2, 7, {"p 3"}), 160).mid(4) + trailer;
        file.write(added);
        file.flush();
        QTRY_VERIFY_WITH_TIMEOUT((got += socket.readAll(), dechunk(got).size() >= expected.size() + added.size()),
                                 20000);
        QVERIFY(dechunk(got) == expected + added);
        socket.abort();

        const QJsonObject back{{"folder", testmedia::folder()}};
        QCOMPARE(server.post("/_control/media", QJsonDocument(back).toJson(), "application/json").status, 200);
    }
};

VELUNAR_TEST(media_route_test)
#include "test_media_route.moc"
