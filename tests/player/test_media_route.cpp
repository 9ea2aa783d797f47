#include "support/test_server.h"
#include "support/test_support.h"
#include "flv_writer.h"
#include "test_media.h"

#include <QtCore/QElapsedTimer>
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

    // A live FLV clip goes out as a live server sends an encoder's tags: no byte of a
    // tag before its time stamp, however small the tags before a large one are (a
    // pace by the bytes sends them early); a step back or over a second in the time
    // stamps counts nothing.
    void paces_a_live_flv_by_its_time_stamps_data()
    {
        QTest::addColumn<QList<int>>("stamps");
        QTest::addColumn<QList<int>>("due");
        QList<int> steady;
        for (int ms = 0; ms <= 800; ms += 40)
            steady << ms;
        QTest::addRow("steady") << steady << steady;
        QTest::addRow("a jump and a step back")
            << QList<int>{0, 200, 400, 3600400, 3600600, 3600500, 3600700}
            << QList<int>{0, 200, 400, 400, 600, 600, 800};
    }
    void paces_a_live_flv_by_its_time_stamps()
    {
        QFETCH(QList<int>, stamps);
        QFETCH(QList<int>, due);
        QTemporaryDir folder;
        const QJsonObject media{{"folder", folder.path()}};
        QCOMPARE(server.post("/_control/media", QJsonDocument(media).toJson(), "application/json").status, 200);
        QByteArray clip = testflv::file_header() + testflv::tag(18, testflv::metadata(320, 180, 7), 0);
        QList<int> starts; // where each picture's tag begins
        for (int i = 0; i < stamps.size(); ++i) {
            starts << clip.size() + 4;
            // The last picture is large: it holds most of the clip's bytes.
            const QByteArray unit(i + 1 == stamps.size() ? 400000 : 100, char('a' + i));
            clip += testflv::tag(9, testflv::video_units(i == 0 ? 1 : 2, 7, {unit}), quint32(stamps.at(i)));
        }
        clip += QByteArray(4, '\0');
        QFile file(folder.filePath(QStringLiteral("paced.flv")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(clip), qint64(clip.size()));
        file.close();

        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(server.port()));
        QVERIFY(socket.waitForConnected(10000));
        socket.write("GET /media/live/paced.flv HTTP/1.1\r\nHost: x\r\n\r\n");
        // Times count from the request: the server can send nothing before it, so a
        // reading made late by a busy machine can only make a picture later, never
        // early, as one made from the first byte's late reading would.
        QElapsedTimer wall;
        wall.start();
        QByteArray got;
        QList<qint64> arrived; // when each picture's first byte came
        int head_end = -1;
        while (wall.elapsed() < testsupport::process_deadline_ms) {
            if (!socket.waitForReadyRead(1000) && socket.state() != QAbstractSocket::ConnectedState)
                break;
            got += socket.readAll();
            if (head_end < 0 && (head_end = got.indexOf("\r\n\r\n")) >= 0)
                head_end += 4;
            if (head_end < 0)
                continue;
            const qint64 body = got.size() - head_end;
            while (arrived.size() < starts.size() && body > starts.at(arrived.size()))
                arrived << wall.elapsed();
            if (body >= clip.size())
                break;
        }
        QVERIFY(head_end > 0);
        QVERIFY(got.mid(head_end) == clip);
        QCOMPARE(arrived.size(), due.size());
        for (int i = 0; i < due.size(); ++i) {
            // A little slack for the server's timers.
            QVERIFY2(arrived.at(i) >= due.at(i) - 20, qPrintable(QStringLiteral("picture %1 after %2 ms, due at %3 ms")
                                                                     .arg(i)
                                                                     .arg(arrived.at(i))
                                                                     .arg(due.at(i))));
        }
        socket.abort();

        const QJsonObject back{{"folder", testmedia::folder()}};
        QCOMPARE(server.post("/_control/media", QJsonDocument(back).toJson(), "application/json").status, 200);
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
