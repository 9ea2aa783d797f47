#include "db/events/sse_framing.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

using db::events::sse_framing;

namespace {

const QByteArray chunked_head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n";
const QByteArray plain_head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n";

QByteArray chunk(const QByteArray& payload)
{
    return QByteArray::number(payload.size(), 16) + "\r\n" + payload + "\r\n";
}

// What a framing delivered: head verdicts, event payloads, faults, the end.
struct outcome {
    QStringList heads;
    QList<QByteArray> payloads;
    QStringList faults;
    bool ended = false;
};

outcome run(const QList<QByteArray>& pieces, bool byte_by_byte)
{
    outcome out;
    sse_framing framing;
    framing.set_callbacks({[&](const sse_framing::head& h) {
                               out.heads << QStringLiteral("%1 %2").arg(h.code_text).arg(int(h.judged));
                           },
                           [&](const QByteArray& event) { out.payloads << sse_framing::data_payload(event); },
                           [&](const QString& fault) { out.faults << fault; }, [&] { out.ended = true; }, {}});
    for (const QByteArray& piece : pieces) {
        if (byte_by_byte) {
            for (int i = 0; i < piece.size(); ++i)
                framing.feed(piece.mid(i, 1));
        } else {
            framing.feed(piece);
        }
    }
    return out;
}

} // namespace

class sse_framing_test : public QObject
{
    Q_OBJECT

private slots:
    void framing_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QList<QByteArray>>("payloads");
        QTest::addColumn<QString>("fault"); // part of the one fault expected; empty: none
        QTest::addColumn<bool>("ended");

        const QByteArray a = R"({"ID": 1})";
        const QByteArray b = R"({"ID": 2})";
        const QByteArray c = R"({"ID": 3})";
        const QByteArray split = "data: " + a + "\r\n\r\n";
        QTest::newRow("chunked: an event over three chunks, two in one, CR LF lines")
            << QList<QByteArray>{chunked_head + chunk(split.left(5)), chunk(split.mid(5, 6)),
                                 chunk(split.mid(11)) + chunk("data: " + b + "\n\ndata: " + c + "\r\n\r\n")}
            << QList<QByteArray>{a, b, c} << QString() << false;
        QTest::newRow("plain: the same bytes without chunks")
            << QList<QByteArray>{plain_head + split.left(5), split.mid(5, 6),
                                 split.mid(11) + "data: " + b + "\n\ndata: " + c + "\r\n\r\n"}
            << QList<QByteArray>{a, b, c} << QString() << false;
        QTest::newRow("data: without the space, comments and ids give no payload")
            << QList<QByteArray>{plain_head + "data:" + a + "\n\n: comment\nid: 5\n\nevent: x\ndata: " + b + "\n\n"}
            << QList<QByteArray>{"", "", b} << QString() << false;
        QTest::newRow("data lines of one event join with LF")
            << QList<QByteArray>{plain_head + "data: [1,\ndata: 2]\n\n"} << QList<QByteArray>{"[1,\n2]"} << QString()
            << false;
        QTest::newRow("a tail without its blank line waits")
            << QList<QByteArray>{plain_head + "data: " + a + "\n"} << QList<QByteArray>{} << QString() << false;
        QTest::newRow("headers over several reads, event in the last")
            << QList<QByteArray>{"HTTP/1.1 20", "0 OK\r\nTransfer-ENCODING: Chunked\r", "\n\r\n" + chunk("data: " + a + "\n\n")}
            << QList<QByteArray>{a} << QString() << false;
        QTest::newRow("chunk extensions are ignored")
            << QList<QByteArray>{chunked_head + "9;name=value\r\ndata: 1\n\n\r\n"} << QList<QByteArray>{"1"} << QString()
            << false;
        QTest::newRow("the last chunk ends the stream")
            << QList<QByteArray>{chunked_head + chunk("data: " + a + "\n\n") + "0\r\n\r\n" + chunk("data: 9\n\n")}
            << QList<QByteArray>{a} << QString() << true;
        QTest::newRow("size line not hex") << QList<QByteArray>{chunked_head + "zz\r\ndata: 1\n\n\r\n"}
                                           << QList<QByteArray>{} << "Bad chunk size line" << false;
        QTest::newRow("size line with a sign") << QList<QByteArray>{chunked_head + "-5\r\n"} << QList<QByteArray>{}
                                               << "Bad chunk size line" << false;
        QTest::newRow("empty size line") << QList<QByteArray>{chunked_head + "\r\n"} << QList<QByteArray>{}
                                         << "Bad chunk size line" << false;
        QTest::newRow("chunk past the bound")
            << QList<QByteArray>{chunked_head + QByteArray::number(sse_framing::max_chunk_bytes + 1, 16) + "\r\n"}
            << QList<QByteArray>{} << "exceeds" << false;
        QTest::newRow("huge size") << QList<QByteArray>{chunked_head + "ffffffffffffffff\r\n"} << QList<QByteArray>{}
                                   << "exceeds" << false;
        QTest::newRow("size line without end")
            << QList<QByteArray>{chunked_head + QByteArray(sse_framing::max_size_line_bytes + 1, '1')}
            << QList<QByteArray>{} << "Chunk size line longer" << false;
        QTest::newRow("chunk without CR LF after it")
            << QList<QByteArray>{chunked_head + "2\r\nabXY"} << QList<QByteArray>{} << "not followed by CR LF" << false;
        QTest::newRow("headers past the bound")
            << QList<QByteArray>{"HTTP/1.1 200 OK\r\n" + QByteArray(sse_framing::max_header_bytes, 'x')}
            << QList<QByteArray>{} << "headers exceed" << false;
        QTest::newRow("bytes after a rejected head are ignored")
            << QList<QByteArray>{"HTTP/1.1 401 Unauthorized\r\n\r\ndata: 1\n\n"} << QList<QByteArray>{} << QString()
            << false;
    }

    void framing()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QList<QByteArray>, payloads);
        QFETCH(QString, fault);
        QFETCH(bool, ended);
        qint64 total = 0;
        for (const QByteArray& p : pieces)
            total += p.size();
        for (bool byte_by_byte : {false, true}) {
            if (byte_by_byte && total > 100000)
                continue;
            const outcome out = run(pieces, byte_by_byte);
            QCOMPARE(out.payloads, payloads);
            QCOMPARE(out.ended, ended);
            if (fault.isEmpty()) {
                QVERIFY2(out.faults.isEmpty(), qPrintable(out.faults.join("; ")));
            } else {
                QCOMPARE(out.faults.size(), 1);
                QVERIFY2(out.faults.at(0).contains(fault), qPrintable(out.faults.at(0)));
            }
        }
    }

    void verdicts_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("verdict");
        const int ok = int(sse_framing::verdict::accepted);
        const int unsupported = int(sse_framing::verdict::unsupported);
        const int bad = int(sse_framing::verdict::bad);
        QTest::newRow("200") << "200" << ok;
        QTest::newRow("204") << "204" << ok;
        QTest::newRow("101") << "101" << ok;
        QTest::newRow("301") << "301" << unsupported;
        QTest::newRow("399") << "399" << unsupported;
        QTest::newRow("401") << "401" << bad;
        QTest::newRow("599") << "599" << bad;
        QTest::newRow("600") << "600" << bad;
        QTest::newRow("99") << "99" << bad;
        QTest::newRow("missing") << "" << bad;
        QTest::newRow("not a number") << "OK" << bad;
        QTest::newRow("signed") << "+20" << bad;
        QTest::newRow("long") << "0200" << bad;
    }

    void verdicts()
    {
        QFETCH(QString, code);
        QFETCH(int, verdict);
        QCOMPARE(int(sse_framing::judge(code)), verdict);
    }

    // "Several data packets in one read", counted per read: a chunked body once for
    // two or more chunks and once more for every chunk holding several events, a plain
    // body once for several events.
    void multiple_packets_data()
    {
        QTest::addColumn<QList<QByteArray>>("reads");
        QTest::addColumn<QList<int>>("counts"); // per read
        const QByteArray one = "data: 1\n\n";
        const QByteArray two = "data: 1\n\ndata: 2\n\n";
        QTest::newRow("chunked: one chunk, one event")
            << QList<QByteArray>{chunked_head + chunk(one), chunk(one)} << QList<int>{0, 0};
        QTest::newRow("chunked: two chunks of one event") << QList<QByteArray>{chunked_head + chunk(one) + chunk(one)}
                                                          << QList<int>{1};
        QTest::newRow("chunked: one chunk of two events") << QList<QByteArray>{chunked_head, chunk(two)}
                                                          << QList<int>{0, 1};
        QTest::newRow("chunked: two chunks of two events")
            << QList<QByteArray>{chunked_head, chunk(two) + chunk(two)} << QList<int>{0, 3};
        QTest::newRow("chunked: a chunk of two events over two reads")
            << QList<QByteArray>{chunked_head + chunk(two).left(12), chunk(two).mid(12)} << QList<int>{0, 1};
        QTest::newRow("plain: one event a read") << QList<QByteArray>{plain_head + one, one} << QList<int>{0, 0};
        QTest::newRow("plain: two events in one read") << QList<QByteArray>{plain_head, two + two}
                                                       << QList<int>{0, 1};
    }

    void multiple_packets()
    {
        QFETCH(QList<QByteArray>, reads);
        QFETCH(QList<int>, counts);
        sse_framing framing;
        QList<int> seen;
        for (const QByteArray& read : reads) {
            framing.feed(read);
            seen << framing.multiple_in_last_feed();
        }
        QCOMPARE(seen, counts);
    }

    // An event past the bound is skipped to its blank line, wherever the reads cut
    // it, and the events behind it arrive; the framing never holds more than one
    // event's bound meanwhile.
    void oversize_event_is_skipped_data()
    {
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<QByteArray>("newline");
        QTest::addColumn<int>("read_size");
        QTest::addColumn<qint64>("big");
        const qint64 bound = sse_framing::max_event_bytes;
        QTest::newRow("plain, LF, 64 KiB reads") << false << QByteArray("\n") << 65536 << qint64(12 * 1024 * 1024);
        QTest::newRow("chunked, CR LF, odd reads") << true << QByteArray("\r\n") << 77777 << qint64(6 * 1024 * 1024);
        QTest::newRow("chunked, one read for all") << true << QByteArray("\n") << 0 << qint64(50 * 1024 * 1024);
        QTest::newRow("just past the bound") << false << QByteArray("\n") << 4096 << bound - 11;
        QTest::newRow("plain, CR LF, blank line cut by reads") << false << QByteArray("\r\n") << 3 << bound + 10;
    }

    void oversize_event_is_skipped()
    {
        QFETCH(bool, chunked);
        QFETCH(QByteArray, newline);
        QFETCH(int, read_size);
        QFETCH(qint64, big);
        // One event before, the large one ("data: " and big bytes over several lines),
        // ten ordinary ones behind it.
        QByteArray body = "data: 0" + newline + newline;
        QByteArray line(static_cast<int>(big), 'A');
        for (qint64 at = 1000; at < big; at += 1000)
            line[static_cast<int>(at)] = '\n';
        const QByteArray large = "id: 7" + newline + "data: " + line + newline + newline;
        body += large;
        for (int i = 1; i <= 10; ++i)
            body += "data: " + QByteArray::number(i) + newline + newline;
        const QByteArray stream = chunked ? chunked_head + chunk(body) : plain_head + body;

        QList<QByteArray> payloads;
        QList<qint64> skipped;
        QStringList faults;
        sse_framing framing({{}, [&](const QByteArray& e) { payloads << sse_framing::data_payload(e); },
                             [&](const QString& f) { faults << f; }, {}, [&](qint64 bytes) { skipped << bytes; }});
        qint64 most_held = 0;
        const int step = read_size > 0 ? read_size : stream.size();
        if (read_size == 3) {
            // Small reads only around the large event's end, so that the test stays quick.
            const int end = stream.indexOf(large) + large.size();
            framing.feed(stream.left(end - 40));
            most_held = qMax(most_held, framing.buffered());
            for (int at = end - 40; at < stream.size(); at += step)
                framing.feed(stream.mid(at, step));
        } else {
            for (int at = 0; at < stream.size(); at += step) {
                framing.feed(stream.mid(at, step));
                most_held = qMax(most_held, framing.buffered());
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
        QList<QByteArray> expected{"0"};
        for (int i = 1; i <= 10; ++i)
            expected << QByteArray::number(i);
        QCOMPARE(payloads, expected);
        QCOMPARE(skipped, QList<qint64>{large.size() - 1});
        QVERIFY(!framing.skipping());
        if (read_size > 0 && read_size < 100000)
            QVERIFY2(most_held <= sse_framing::max_event_bytes + read_size,
                     qPrintable(QString::number(most_held)));
    }

    // Many small events in one large chunk are cut in one pass over the bytes:
    // quadratic cutting would not finish within the test's time-out.
    void many_events_in_one_chunk()
    {
        QByteArray body;
        while (body.size() < 4 * 1024 * 1024 - 16)
            body += "data: 1\n\n";
        int count = 0;
        sse_framing framing({{}, [&](const QByteArray&) { ++count; }, {}, {}, {}});
        framing.feed(chunked_head + chunk(body));
        QCOMPARE(count, body.size() / 9);
        QCOMPARE(framing.buffered(), qint64(0));
    }
};

VELUNAR_TEST(sse_framing_test)
#include "test_sse_framing.moc"
