// The FLV reader on its own: bytes in, decoder set-up, packets, log lines and
// faults out, with no transfer and no decoders.
#include "flv_writer.h"
#include "test_media.h"

#include "player/flv_reader.h"
#include "support/test_support.h"

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <cmath>
#include <limits>

using player::flv_reader;

namespace {

struct packet {
    QByteArray bytes;
    quint32 pts = 0;
    bool key = false;
    bool operator==(const packet& o) const { return bytes == o.bytes && pts == o.pts && key == o.key; }
};

// Records what the reader reports.
class recorder : public flv_reader::sink
{
public:
    flv_reader::audio_codec audio = flv_reader::audio_codec::aac;
    QStringList lines; // "function: text"
    QList<flv_reader::metadata> metadata_seen;
    QList<packet> video;
    QList<packet> sound;
    int faults = 0;

    void log(logs::message_level, bool, const QString& function, const QString& text) override
    {
        lines << function + QStringLiteral(": ") + text;
    }
    void metadata(const flv_reader::metadata& m) override { metadata_seen << m; }
    void video_unit(const QByteArray& annex_b, quint32 pts, bool key) override { video << packet{annex_b, pts, key}; }
    flv_reader::audio_codec audio_kind() const override { return audio; }
    void audio_data(const QByteArray& bytes, quint32 pts) override { sound << packet{bytes, pts, false}; }
    void data_fault() override { ++faults; }
    bool logged(const QString& text) const
    {
        for (const QString& l : lines)
            if (l.endsWith(text))
                return true;
        return false;
    }
};

QByteArray start_code()
{
    return QByteArray("\x00\x00\x00\x01", 4);
}

// Header, metadata, an H.264 sequence header and a few tags.
QByteArray small_stream()
{
    using namespace testflv;
    QByteArray s = file_header();
    s += tag(18, metadata(640, 360, 7, 10, 48000), 0);
    s += tag(9, avc_sequence_header({"SPS1"}, {"PPS1"}), 0);
    s += tag(8, aac(0, "\x11\x90"), 0);
    s += tag(9, video_units(1, 7, {"idr-a", "idr-b"}), 0);
    s += tag(8, aac(1, "frame1"), 10);
    s += tag(9, video_units(2, 7, {"p1"}), 40);
    s += tag(9, video_units(2, 7, {"p2"}), 80);
    s += tag(9, video_units(2, 7, {"p3"}), 120);
    return s;
}

QList<QByteArray> cut(const QByteArray& bytes, int piece)
{
    QList<QByteArray> pieces;
    for (int i = 0; i < bytes.size(); i += piece)
        pieces << bytes.mid(i, piece);
    return pieces;
}

void feed_all(flv_reader& reader, const QList<QByteArray>& pieces)
{
    for (const QByteArray& p : pieces)
        reader.feed(p);
}

// An FLV remuxed by ffmpeg from the H.264 and AAC MPEG-TS clip.
QByteArray remuxed_flv(QTemporaryDir& dir)
{
    const QString source = testmedia::path(testmedia::clip::h264_aac);
    if (source.isEmpty())
        return {};
    const QString target = dir.filePath(QStringLiteral("remux.flv"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-hide_banner", "-v", "error", "-y", "-i", source, "-c", "copy", "-f", "flv", target});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        return {};
    QFile f(target);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class test_flv_reader : public QObject
{
    Q_OBJECT

private slots:
    void pieces_give_the_same_packets_data();
    void pieces_give_the_same_packets();
    void access_units_and_timestamps();
    void aac_configuration_is_never_a_frame();
    void parameter_sets();
    void parameter_sets_in_the_stream();
    void empty_tags_and_the_end();
    void metadata_once_and_checked_data();
    void metadata_once_and_checked();
    void malformed_data();
    void malformed();
    void bad_signature_ends_the_stream();
    void access_unit_cap();
};

void test_flv_reader::pieces_give_the_same_packets_data()
{
    QTest::addColumn<bool>("remuxed");
    QTest::newRow("written") << false;
    QTest::newRow("remuxed by ffmpeg") << true;
}

void test_flv_reader::pieces_give_the_same_packets()
{
    QFETCH(bool, remuxed);
    QTemporaryDir dir;
    const QByteArray bytes = remuxed ? remuxed_flv(dir) : small_stream();
    QVERIFY(!bytes.isEmpty());

    recorder whole;
    flv_reader a(whole);
    a.feed(bytes);
    QVERIFY(!whole.video.isEmpty());
    QCOMPARE(whole.faults, 0);
    QCOMPARE(whole.metadata_seen.size(), 1);
    if (remuxed) {
        QCOMPARE(whole.metadata_seen[0].width, 1280);
        QCOMPARE(whole.metadata_seen[0].height, 720);
        QCOMPARE(whole.metadata_seen[0].video_codec_id, 7);
        QCOMPARE(whole.metadata_seen[0].audio_codec_id, 10);
        QVERIFY(!whole.sound.isEmpty());
        QVERIFY(whole.video[0].key);
    }

    // Remux of a long clip byte by byte costs time; its odd pieces show the same.
    for (int piece : {1, 7, 4093}) {
        if (remuxed && piece == 1)
            continue;
        recorder parts;
        flv_reader b(parts);
        feed_all(b, cut(bytes, piece));
        QCOMPARE(parts.video, whole.video);
        QCOMPARE(parts.sound, whole.sound);
        QCOMPARE(parts.faults, 0);
        QVERIFY(b.buffered() < piece + flv_reader::tag_header_size + flv_reader::max_tag_data_size);
    }
}

void test_flv_reader::access_units_and_timestamps()
{
    using namespace testflv;
    recorder r;
    flv_reader reader(r);
    QByteArray s = file_header();
    s += tag(18, metadata(640, 360, 10), 0);
    s += tag(9, video_units(1, 10, {"vps", "sps"}), 0);
    s += tag(9, video_units(1, 10, {"pps", "idr"}), 0); // same timestamp: same packet
    s += tag(9, video_units(2, 10, {"p"}), (1u << 24) + 5);
    s += tag(9, video_units(2, 10, {"q"}), (1u << 24) + 45);
    reader.feed(s);

    const QByteArray sc = start_code();
    QCOMPARE(r.video.size(), 2); // the newest unit waits for a later timestamp
    QCOMPARE(r.video[0], (packet{sc + "vps" + sc + "sps" + sc + "pps" + sc + "idr", 0, true}));
    QCOMPARE(r.video[1], (packet{sc + "p", 16777221u, false}));
}

void test_flv_reader::aac_configuration_is_never_a_frame()
{
    using namespace testflv;
    recorder r;
    flv_reader reader(r);
    QByteArray s = file_header();
    s += tag(8, aac(1, "\x11\x90"), 0); // the 4-byte tag at 0
    s += tag(8, aac(0, "\x11\x90"), 20); // a configuration later on
    s += tag(8, aac(1, "f1"), 40);
    s += tag(8, QByteArray("\xaf\x01", 2), 60); // n = 2
    s += tag(8, QByteArray("\xaf", 1), 80); // n = 1
    s += tag(8, QByteArray(), 100); // n = 0
    s += tag(8, aac(1, "f2"), 120);
    reader.feed(s);
    QCOMPARE(r.sound, (QList<packet>{{"f1", 40, false}, {"f2", 120, false}}));
    QCOMPARE(r.faults, 0);

    recorder mp3;
    mp3.audio = flv_reader::audio_codec::mp3;
    flv_reader m(mp3);
    m.feed(file_header() + tag(8, QByteArray("\x2f") + "mp3bytes", 7) + tag(8, QByteArray("\x2f"), 9));
    QCOMPARE(mp3.sound, (QList<packet>{{"mp3bytes", 7, false}}));

    recorder other;
    other.audio = flv_reader::audio_codec::other;
    flv_reader o(other);
    o.feed(file_header() + tag(8, aac(1, "x"), 7));
    QCOMPARE(other.faults, 1);
    QVERIFY(other.logged(QStringLiteral("Packet was not processed correctly")));
}

void test_flv_reader::parameter_sets()
{
    using namespace testflv;
    for (bool screen : {false, true}) {
        recorder r;
        flv_reader reader(r);
        reader.set_screen_record(screen);
        QByteArray s = file_header();
        s += tag(9, avc_sequence_header({"SPS-A", "SPS-B"}, {"PPS-A", "PPS-B"}), 0);
        s += tag(9, video_units(1, 7, {"idr"}), 0);
        reader.feed(s);
        const QByteArray sc = start_code();
        // Of one sequence header the first sets count.
        QCOMPARE(reader.sps(), sc + "SPS-A");
        QCOMPARE(reader.pps(), screen ? sc + "PPS-A" : QByteArray());

        // A new sequence header (a new picture size) replaces them.
        s = tag(9, avc_sequence_header({"SPS-C"}, {"PPS-C"}), 40);
        s += tag(9, video_units(1, 7, {"idr"}), 40);
        s += tag(9, video_units(2, 7, {"p"}), 80);
        reader.feed(s);
        QCOMPARE(reader.sps(), sc + "SPS-C");
        QCOMPARE(reader.pps(), screen ? sc + "PPS-C" : QByteArray());
        QCOMPARE(r.video.size(), 2);
        QCOMPARE(r.video[0].bytes, sc + "SPS-A" + (screen ? sc + "PPS-A" : QByteArray()) + sc + "idr");
        QCOMPARE(r.video[1].bytes, sc + "SPS-C" + (screen ? sc + "PPS-C" : QByteArray()) + sc + "idr");
        QCOMPARE(r.faults, 0);
    }
}

// A sequence parameter set (NAL type 7) sent in the stream replaces the stored
// one from then on; a picture parameter set (type 8) too for a screen-record
// camera. The sets themselves go into the unit once, without the stored ones.
void test_flv_reader::parameter_sets_in_the_stream()
{
    using namespace testflv;
    for (bool screen : {false, true}) {
        recorder r;
        flv_reader reader(r);
        reader.set_screen_record(screen);
        const QByteArray sc = start_code();
        QByteArray s = file_header() + tag(9, avc_sequence_header({"gold"}, {"hold"}), 0);
        s += tag(9, video_units(1, 7, {"gnew", "hnew", "eidr"}), 0);
        s += tag(9, video_units(2, 7, {"Ap"}), 40);
        s += tag(9, video_units(2, 7, {"Ap"}), 80);
        reader.feed(s);
        QCOMPARE(reader.sps(), sc + "gnew");
        QCOMPARE(reader.pps(), screen ? sc + "hnew" : QByteArray());
        const QByteArray stored = sc + "gnew" + (screen ? sc + "hnew" : QByteArray());
        QCOMPARE(r.video.size(), 2);
        QCOMPARE(r.video[0].bytes, sc + "gnew" + sc + "hnew" + stored + sc + "eidr");
        QCOMPARE(r.video[1].bytes, stored + sc + "Ap");
        QCOMPARE(r.faults, 0);
    }
}

// Tags without data: one fault for a run of them, however long; the tags around
// them play. The last unit goes out at the end of the stream.
void test_flv_reader::empty_tags_and_the_end()
{
    using namespace testflv;
    recorder r;
    flv_reader reader(r);
    QByteArray empty_run;
    for (int i = 0; i < 5000; ++i)
        empty_run += tag(i % 2 ? 9 : 8, QByteArray(), 0);
    QByteArray s = file_header() + tag(18, metadata(640, 360, 7), 0) + empty_run;
    s += tag(9, video_units(1, 7, {"idr"}), 0);
    s += empty_run;
    reader.feed(s);
    reader.feed(empty_run.left(empty_run.size() / 2));
    reader.feed(tag(9, video_units(2, 7, {"p"}), 40));
    QCOMPARE(r.faults, 2);
    QCOMPARE(r.video.size(), 1);
    reader.end_of_stream();
    QCOMPARE(r.video.size(), 2);
    QCOMPARE(r.video[1].bytes, start_code() + "p");
    QCOMPARE(r.video[1].pts, quint32(40));
    QCOMPARE(reader.buffered(), 0);
}

void test_flv_reader::metadata_once_and_checked_data()
{
    QTest::addColumn<QByteArray>("object");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("width");
    using fields = QList<QPair<QString, QVariant>>;
    const QString w = QStringLiteral("width");
    const QString h = QStringLiteral("height");
    const QString v = QStringLiteral("videocodecid");
    QTest::newRow("usual") << testflv::metadata(fields{{w, 1920.9}, {h, 1080}, {v, 7}}) << true << QString() << 1920;
    QTest::newRow("no videocodecid") << testflv::metadata(fields{{w, 640}, {h, 360}}) << false
                                     << QStringLiteral("Missing field \"videocodecid\" from FLV metadata") << 0;
    QTest::newRow("no width") << testflv::metadata(fields{{h, 360}, {v, 7}}) << false
                              << QStringLiteral("Missing field \"width\" from FLV metadata") << 0;
    QTest::newRow("width zero") << testflv::metadata(0, 360, 7) << false
                                << QStringLiteral("Bad field \"width\" in FLV metadata: 0") << 0;
    QTest::newRow("height too large") << testflv::metadata(640, 16385, 7) << false
                                      << QStringLiteral("Bad field \"height\" in FLV metadata: 16385") << 0;
    QTest::newRow("width not a number")
        << testflv::metadata(fields{{w, std::numeric_limits<double>::quiet_NaN()}, {h, 360}, {v, 7}}) << false
        << QStringLiteral("Bad field \"width\" in FLV metadata: nan") << 0;
    QTest::newRow("codec infinite")
        << testflv::metadata(fields{{w, 640}, {h, 360}, {v, std::numeric_limits<double>::infinity()}}) << false
        << QStringLiteral("Bad field \"videocodecid\" in FLV metadata: inf") << 0;
    QTest::newRow("width a string") << testflv::metadata(fields{{w, QStringLiteral("640")}, {h, 360}, {v, 7}})
                                    << false << QStringLiteral("Bad field \"width\" in FLV metadata: 640") << 0;
    QTest::newRow("huge sample rate dropped")
        << testflv::metadata(fields{{w, 640}, {h, 360}, {v, 7}, {QStringLiteral("audiosamplerate"), 1e300}}) << true
        << QString() << 640;
}

void test_flv_reader::metadata_once_and_checked()
{
    QFETCH(QByteArray, object);
    QFETCH(bool, accepted);
    QFETCH(QString, line);
    QFETCH(int, width);
    recorder r;
    flv_reader reader(r);
    reader.feed(testflv::file_header() + testflv::tag(18, object, 0)
                + testflv::tag(18, testflv::metadata(320, 240, 10, 2, 44100), 0));
    if (!line.isEmpty())
        QVERIFY2(r.logged(line), qPrintable(r.lines.join('\n')));
    // The first valid object sets the decoders up; a later one nothing.
    QCOMPARE(r.metadata_seen.size(), 1);
    const flv_reader::metadata& m = r.metadata_seen[0];
    if (accepted) {
        QCOMPARE(m.width, width);
        QCOMPARE(m.video_codec_id, 7);
        QCOMPARE(m.audio_sample_rate, 0);
        QCOMPARE(r.faults, 0);
    } else {
        QCOMPARE(m.width, 320);
        QCOMPARE(m.video_codec_id, 10);
        QCOMPARE(m.audio_codec_id, 2);
        QCOMPARE(m.audio_sample_rate, 44100);
        QCOMPARE(r.faults, 1);
    }
    QCOMPARE(reader.video_codec_id(), m.video_codec_id);
}

void test_flv_reader::malformed_data()
{
    using namespace testflv;
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("faults");
    QTest::addColumn<int>("units");
    QTest::addColumn<int>("metadata");

    const QByteArray head = file_header() + tag(18, metadata(640, 360, 7), 0);
    const QByteArray idr = tag(9, video_units(1, 7, {"idr"}), 0);
    const QByteArray p40 = tag(9, video_units(2, 7, {"p"}), 40);
    const QByteArray p80 = tag(9, video_units(2, 7, {"p"}), 80);
    const QByteArray p120 = tag(9, video_units(2, 7, {"p"}), 120);

    // Garbage after the first tag; the recovered tags are read with the next chunk.
    QTest::newRow("garbage between tags")
        << QList<QByteArray>{head + idr + QByteArray("garbage-garbage-garbage") + p40 + p80, p120}
        << QStringList{"read_flv_packet: Failed to read packet information, trying recovery method…",
                       "read_flv_packet: Possibly recovered stream"}
        << 1 << 3 << 1;
    QTest::newRow("garbage, nothing read within the same chunk")
        << QList<QByteArray>{head + idr + QByteArray("garbage-garbage-garbage") + p40 + p80}
        << QStringList{"read_flv_packet: Possibly recovered stream"} << 1 << 0 << 1;
    QTest::newRow("garbage to the end")
        << QList<QByteArray>{head + idr + QByteArray(100, 'g')}
        << QStringList{"fill: Unknown tag type: 103", "read_flv_packet: Failed to recover stream"} << 1 << 0 << 1;
    QTest::newRow("codec id 12")
        << QList<QByteArray>{head + tag(9, video_units(1, 12, {"x"}), 0) + idr + p40}
        << QStringList{"read_flv_video: Bad parameters. Expected codec 10 or 7 and frame type 1 or 2, got 12 and 1 "
                       "respectively",
                       "read_flv_packet: Packet was not processed correctly"}
        << 1 << 1 << 1;
    QTest::newRow("frame type 3")
        << QList<QByteArray>{head + tag(9, video_units(3, 7, {"x"}), 0)}
        << QStringList{"read_flv_video: Bad parameters. Expected codec 10 or 7 and frame type 1 or 2, got 7 and 3 "
                       "respectively"}
        << 1 << 0 << 1;
    {
        QList<QPair<QString, QVariant>> twelve{{"width", 640}, {"height", 360}, {"videocodecid", 7}};
        for (int i = 0; i < 9; ++i)
            twelve.append({QStringLiteral("extra%1").arg(i), i});
        QTest::newRow("ECMA count 13 with 12 names")
            << QList<QByteArray>{file_header() + tag(18, metadata(twelve, 13), 0) + idr + p40}
            << QStringList{"read_ecma: ECMA array mismatch: got 12 instead of 13"} << 0 << 1 << 1;
    }
    QTest::newRow("no videocodecid")
        << QList<QByteArray>{file_header() + tag(18, metadata({{"width", 640}, {"height", 360}}), 0) + idr + p40}
        << QStringList{"read_flv_script_object: Missing field \"videocodecid\" from FLV metadata"} << 1 << 1 << 0;
    {
        QByteArray long_nal = video_units(2, 7, {"p"});
        long_nal[5 + 3] = 50; // the length says 50, one byte follows
        QTest::newRow("NAL length past its tag")
            << QList<QByteArray>{head + idr + tag(9, long_nal, 40) + p80}
            << QStringList{"read_flv_video: Bad calculated NALU length: 50 + 9 (offset) exceeds payload size 10"}
            << 1 << 1 << 1;
        QByteArray huge_nal = video_units(2, 7, {"p"});
        huge_nal[5] = char(0xff);
        huge_nal[6] = char(0xff);
        huge_nal[7] = char(0xff);
        huge_nal[8] = char(0xff);
        QTest::newRow("NAL length near 2^32")
            << QList<QByteArray>{head + idr + tag(9, huge_nal, 40) + p80}
            << QStringList{"read_flv_video: Bad calculated NALU length: 4294967295 + 9 (offset) exceeds payload size 10"}
            << 1 << 1 << 1;
        QTest::newRow("NAL length cut")
            << QList<QByteArray>{head + idr + tag(9, video_units(2, 7, {"p"}) + QByteArray(2, 0), 40) + p80}
            << QStringList{"read_flv_packet: Packet was not processed correctly"} << 1 << 2 << 1;
    }
    {
        QByteArray sps = avc_sequence_header({"SPS"}, {"PPS"});
        sps[11] = char(0x7f); // the first set's length says 0x7f03
        sps.chop(6);
        QTest::newRow("SPS length past its tag")
            << QList<QByteArray>{head + tag(9, sps, 0) + idr + p40}
            << QStringList{"read_flv_video: Sequence header cut short",
                           "read_flv_packet: Packet was not processed correctly"}
            << 1 << 1 << 1;
        QTest::newRow("sequence header without sets")
            << QList<QByteArray>{head + tag(9, QByteArray("\x17\x00\x00\x00\x00\x01", 6), 0) + idr + p40}
            << QStringList{"read_flv_video: Sequence header cut short"} << 1 << 1 << 1;
    }
    QTest::newRow("video tag of one byte")
        << QList<QByteArray>{head + tag(9, QByteArray("\x17"), 0) + idr + p40}
        << QStringList{"read_flv_packet: Packet was not processed correctly"} << 1 << 1 << 1;
    QTest::newRow("script name past its tag")
        << QList<QByteArray>{file_header() + tag(18, QByteArray("\x02\x40\x00onMeta", 9), 0) + idr + p40}
        << QStringList{"read_flv_packet: Packet was not processed correctly"} << 1 << 1 << 0;
    QTest::newRow("script not onMetaData")
        << QList<QByteArray>{file_header() + tag(18, QByteArray("\x02\x00\x03" "abc" "\x08", 7), 0)}
        << QStringList{"read_flv_script_object: Unexpected script data object: abc"} << 1 << 0 << 0;
    QTest::newRow("script not a string")
        << QList<QByteArray>{file_header() + tag(18, QByteArray("\x05"), 0)}
        << QStringList{"read_flv_script_object: Wrong field type. Expected 2, got 5"} << 1 << 0 << 0;
    QTest::newRow("script not an ECMA array")
        << QList<QByteArray>{file_header() + tag(18, QByteArray("\x02\x00\x0aonMetaData\x03", 14), 0)}
        << QStringList{"read_flv_script_object: Unexpected value type. Expected 8 (ECMA array), got 3"} << 1 << 0 << 0;
    {
        // A name length past the tag stops the fields; those before it stay.
        QByteArray m = metadata({{"width", 640}, {"height", 360}, {"videocodecid", 7}, {"extra", 1}}, 4);
        const int at = m.indexOf("extra") - 2;
        m[at] = char(0x7f);
        QTest::newRow("AMF0 name past its tag")
            << QList<QByteArray>{file_header() + tag(18, m, 0) + idr + p40}
            << QStringList{"read_ecma: ECMA array mismatch: got 3 instead of 4"} << 0 << 1 << 1;
        QByteArray t = metadata({{"width", 640}, {"height", 360}, {"videocodecid", 7}, {"name", "abc"}}, 4);
        t[t.indexOf("abc") - 1] = char(0x7f);
        QTest::newRow("AMF0 string past its tag")
            << QList<QByteArray>{file_header() + tag(18, t, 0) + idr + p40}
            << QStringList{"read_ecma: ECMA array mismatch: got 3 instead of 4"} << 0 << 1 << 1;
        QByteArray u = metadata({{"width", 640}, {"height", 360}, {"videocodecid", 7}, {"odd", 1}}, 4);
        u[u.indexOf("odd") + 3] = char(0x0b);
        QTest::newRow("AMF0 unknown type")
            << QList<QByteArray>{file_header() + tag(18, u, 0) + idr + p40}
            << QStringList{"read_ecma_fields: Unknown metatype @ " + QString::number(u.indexOf("odd") + 4) + ": 11",
                           "read_ecma: ECMA array mismatch: got 3 instead of 4"}
            << 0 << 1 << 1;
    }
}

void test_flv_reader::malformed()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QStringList, lines);
    QFETCH(int, faults);
    QFETCH(int, units);
    QFETCH(int, metadata);
    recorder r;
    flv_reader reader(r);
    feed_all(reader, chunks);
    for (const QString& line : lines)
        QVERIFY2(r.lines.contains(line), qPrintable(line + QStringLiteral("\n--- logged:\n") + r.lines.join('\n')));
    QCOMPARE(r.faults, faults);
    QCOMPARE(r.video.size(), units);
    QCOMPARE(r.metadata_seen.size(), metadata);
    for (const packet& p : r.video)
        QVERIFY(p.bytes.endsWith("idr") || p.bytes.endsWith("p"));
}

void test_flv_reader::bad_signature_ends_the_stream()
{
    recorder r;
    flv_reader reader(r);
    QCOMPARE(reader.feed("abc"), flv_reader::status::reading);
    QByteArray filler(4096, 'z');
    flv_reader::status last = flv_reader::status::reading;
    for (int i = 0; i < 256; ++i) {
        last = reader.feed(filler);
        QVERIFY(reader.buffered() <= filler.size() + 3);
    }
    QCOMPARE(last, flv_reader::status::bad_signature);
    QCOMPARE(r.lines, QStringList{"read_flv_header: Bad signature, not FLV: abc"});
    QCOMPARE(reader.buffered(), 0);
    QVERIFY(r.video.isEmpty());
}

void test_flv_reader::access_unit_cap()
{
    using namespace testflv;
    recorder r;
    flv_reader reader(r);
    const QByteArray big(flv_reader::max_unit_size / 2, 'n');
    QByteArray s = file_header();
    s += tag(9, video_units(1, 7, {big}), 0);
    s += tag(9, video_units(1, 7, {big}), 0); // one timestamp: past the cap
    s += tag(9, video_units(2, 7, {"p"}), 40);
    s += tag(9, video_units(2, 7, {"q"}), 80);
    reader.feed(s);
    QCOMPARE(r.faults, 1);
    QVERIFY(r.logged(QStringLiteral("Access unit over 16777216 bytes dropped")));
    QCOMPARE(r.video.size(), 1);
    QCOMPARE(r.video[0].bytes, start_code() + "p");
}

VELUNAR_TEST(test_flv_reader)
#include "test_flv_reader.moc"
