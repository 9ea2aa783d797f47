// Talk-back on the test server through a capture of the test's own: the session
// requests, the block posts and their bounds, and what stop leaves behind.
#include "api/client.h"
#include "core/logs/journal.h"
#include "core/utils/g711.h"
#include "core/utils/manual_clock.h"
#include "db/server.h"
#include "db/servers.h"
#include "db/talk_client.h"
#include "support/fake_capture.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QtEndian>
#include <QtTest/QtTest>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

const int camera = 2;

QByteArray filled(int size, char value)
{
    return QByteArray(size, value);
}

QByteArray sine(int rate, int channels, double hz, double amplitude, int frames, int first = 0)
{
    QByteArray out(frames * channels * 2, Qt::Uninitialized);
    for (int f = 0; f < frames; ++f) {
        const auto v = static_cast<qint16>(std::lround(amplitude * std::sin(2 * M_PI * hz * (first + f) / rate)));
        for (int c = 0; c < channels; ++c)
            qToLittleEndian<qint16>(v, out.data() + 2 * (f * channels + c));
    }
    return out;
}

// The method's own items: those before the transport's "SessionID".
QStringList own_items(const testsupport::logged_request& request)
{
    QStringList out;
    for (const auto& p : request.pairs) {
        if (p.first == QLatin1String("SessionID"))
            break;
        out.append(p.first + QLatin1Char('=') + p.second);
    }
    return out;
}

QList<logs::record> sound_records(qint64 since)
{
    return testsupport::journal_records_since(since, logs::category::sound);
}

bool has_record(const QList<logs::record>& records, logs::message_level level, const QString& function,
                const QString& text)
{
    for (const logs::record& r : records) {
        if (r.level == level && r.function == function && r.lines.join(QLatin1Char('\n')).contains(text))
            return true;
    }
    return false;
}

} // namespace

class talk_client_test : public QObject
{
    Q_OBJECT

    testsupport::test_server server;
    std::unique_ptr<db::talk::client> talk;
    QPointer<testsupport::fake_capture> capture;
    QAudioFormat delivered = testsupport::pcm_format(8000, 1);

    QList<testsupport::logged_request> to(const QString& path)
    {
        QList<testsupport::logged_request> found;
        for (const testsupport::logged_request& r : server.requests()) {
            if (r.path.compare(path, Qt::CaseInsensitive) == 0)
                found << r;
        }
        return found;
    }

    // The µ-law bytes of every chunk posted so far.
    QList<QByteArray> chunks()
    {
        QList<QByteArray> out;
        for (const auto& r : to(QStringLiteral("/talk/%1").arg(camera)))
            out << QByteArray::fromBase64(r.value(QStringLiteral("Content")).toLatin1());
        return out;
    }

    void feed(const QByteArray& bytes)
    {
        QVERIFY(capture && capture->device);
        capture->device->feed(bytes);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        QString error;
        QVERIFY2(db::servers::instance()->add(QString(), server.address(), QStringLiteral("op"),
                                              QStringLiteral("p&ss w+rd%"), error, {}, {}, 5000),
                 qPrintable(error));
    }

    void init()
    {
        QVERIFY(server.clear_requests());
        QVERIFY(server.clear_raw());
        delivered = testsupport::pcm_format(8000, 1);
        talk = std::make_unique<db::talk::client>();
        talk->set_capture_factory([this](const QAudioDeviceInfo&, const QAudioFormat&, QObject* parent) {
            capture = new testsupport::fake_capture(delivered, parent);
            return capture.data();
        });
    }

    void cleanup()
    {
        talk.reset();
        db::servers::instance()->find(QString())->api()->set_clock(nullptr);
    }

    void capture_format()
    {
        const QAudioFormat f = db::talk::client::audio_format();
        QCOMPARE(f.codec(), QStringLiteral("audio/pcm"));
        QCOMPARE(f.sampleRate(), 8000);
        QCOMPARE(f.channelCount(), 1);
        QCOMPARE(f.sampleSize(), 16);
        QCOMPARE(f.sampleType(), QAudioFormat::SignedInt);
        QCOMPARE(f.byteOrder(), QAudioFormat::LittleEndian);
        QVERIFY(db::talk::client::encode_ulaw(QByteArray()).isEmpty());
        QVERIFY(db::talk::client::encode_ulaw(QByteArray(3, '\0')).isEmpty());
        QCOMPARE(db::talk::client::encode_ulaw(QByteArray(4, '\0')), QByteArray(2, char(0xFF)));
    }

    // One block per notification: 4095 bytes post nothing, one more posts 2048
    // µ-law bytes; 10000 bytes at once post one block and keep 5904 for later.
    void blocks_and_session()
    {
        QVERIFY(talk->start(common::camera::ident(QString(), camera)));
        QCOMPARE(talk->active_camera().id, uint(camera));
        const auto open = to(QStringLiteral("/api/cameraTalk"));
        QCOMPARE(open.size(), 1);
        QCOMPARE(own_items(open.first()),
                 (QStringList{QStringLiteral("ID=2"), QStringLiteral("Format=ulaw"), QStringLiteral("Bitrate=8000")}));

        feed(filled(4095, 0));
        QCOMPARE(chunks().size(), 0);
        feed(filled(1, 0));
        QCOMPARE(chunks().size(), 1);
        const auto post = to(QStringLiteral("/talk/2")).first();
        QCOMPARE(post.method, QStringLiteral("POST"));
        QCOMPARE(post.names(), (QStringList{QStringLiteral("Content"), QStringLiteral("SessionID")}));
        QCOMPARE(chunks().first(), QByteArray(2048, char(0xFF)));

        feed(filled(10000, 0));
        QCOMPARE(chunks().size(), 2);
        feed(QByteArray()); // 5904 kept: one more block
        QCOMPARE(chunks().size(), 3);
        feed(filled(2287, 0)); // 1808 left + 2287 = 4095
        QCOMPARE(chunks().size(), 3);
        feed(filled(1, 0));
        QCOMPARE(chunks().size(), 4);

        // Bytes left in the buffer belong to this session only.
        feed(filled(1000, 0x10));
        talk->stop();
        QVERIFY(!talk->active_camera().is_valid());
        const auto close = to(QStringLiteral("/api/cameraTalk"));
        QCOMPARE(close.size(), 2);
        QCOMPARE(own_items(close.last()), QStringList{QStringLiteral("ID=2")});
        QVERIFY(capture.isNull());

        QVERIFY(talk->start(common::camera::ident(QString(), camera)));
        QByteArray speech;
        for (int i = 0; i < 2048; ++i) {
            speech.append(char(i & 0x7F));
            speech.append(char(0x20));
        }
        feed(speech);
        QCOMPARE(chunks().size(), 5);
        QCOMPARE(chunks().last(), utils::g711::encode_ulaw(speech));
        talk->stop();
    }

    // The microphone going away mid-session ends the session as stop does (the
    // server is told, the capture released) and says so once, with the camera.
    void capture_fails_mid_session()
    {
        QSignalSpy failed(talk.get(), &db::talk::client::failed);
        QVERIFY(talk->start(common::camera::ident(QString(), camera)));
        feed(filled(4096, 0));
        QCOMPARE(chunks().size(), 1);
        capture->fail(3);
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
        QCOMPARE(failed.first().first().value<common::camera::ident>().id, uint(camera));
        QVERIFY(!talk->active_camera().is_valid());
        QVERIFY(capture.isNull());
        const auto requests = to(QStringLiteral("/api/cameraTalk"));
        QCOMPARE(requests.size(), 2);
        QCOMPARE(own_items(requests.last()), QStringList{QStringLiteral("ID=2")});
        QTest::qWait(100);
        QCOMPARE(failed.size(), 1);
        // A stop by the operator is no failure.
        QVERIFY(talk->start(common::camera::ident(QString(), camera)));
        talk->stop();
        QTest::qWait(100);
        QCOMPARE(failed.size(), 1);
    }

    void failures()
    {
        // Idle, stop sends nothing.
        talk->stop();
        QCOMPARE(to(QStringLiteral("/api/cameraTalk")).size(), 0);

        const qint64 since = testsupport::journal_mark();
        QVERIFY(server.add_rule(QJsonObject{{"path", "/api/cameraTalk"}, {"body", R"({"ProxyURL": ""})"}}));
        QVERIFY(!talk->start(common::camera::ident(QString(), camera)));
        QVERIFY(has_record(sound_records(since), logs::message_level::error, QStringLiteral("start"),
                           QStringLiteral("Camera proxy URL is empty or API error occured")));
        talk->stop();
        const auto requests = to(QStringLiteral("/api/cameraTalk"));
        QCOMPARE(requests.size(), 2);
        QCOMPARE(own_items(requests.last()), QStringList{QStringLiteral("ID=2")});

        // A stop that comes while the closing request waits for its answer (a cell
        // set up from a timer) closes nothing more.
        QVERIFY(server.add_rule(QJsonObject{{"path", "/api/cameraTalk"}, {"body", R"({"ProxyURL": ""})"}}));
        QVERIFY(!talk->start(common::camera::ident(QString(), camera)));
        QVERIFY(server.add_rule(QJsonObject{{"path", "/api/cameraTalk"}, {"delay_ms", 300}}));
        bool inner = false;
        QTimer::singleShot(0, talk.get(), [this, &inner] {
            inner = true;
            talk->stop();
        });
        talk->stop();
        QVERIFY(inner);
        QCOMPARE(to(QStringLiteral("/api/cameraTalk")).size(), 4);

        // A camera of no signed-in server fails at once.
        QVERIFY(!talk->start(common::camera::ident(QStringLiteral("{nowhere}"), camera)));
        QVERIFY(has_record(sound_records(since), logs::message_level::error, QStringLiteral("start"),
                           QStringLiteral("Server {nowhere} not found")));
        talk->stop();

        // The capture gives no device.
        talk->set_capture_factory([this](const QAudioDeviceInfo&, const QAudioFormat&, QObject* parent) {
            capture = new testsupport::fake_capture(delivered, parent);
            capture->fail_start = true;
            return capture.data();
        });
        QVERIFY(!talk->start(common::camera::ident(QString(), camera)));
        QVERIFY(has_record(sound_records(since), logs::message_level::error, QStringLiteral("start"),
                           QStringLiteral("No audio device created")));
        talk->stop();
    }

    // At most 2 s of sound wait: older bytes go first, with one warning a session.
    void buffer_is_bounded()
    {
        QVERIFY(talk->start(common::camera::ident(QString(), camera)));
        const qint64 since = testsupport::journal_mark();
        QByteArray old_then_new = filled(20000, 0x11) + filled(db::talk::client::max_buffer_bytes, 0);
        feed(old_then_new);
        QCOMPARE(chunks().size(), 1);
        QCOMPARE(chunks().first(), QByteArray(2048, char(0xFF)));
        feed(filled(40000, 0));
        int warnings = 0;
        for (const logs::record& r : sound_records(since)) {
            if (r.level == logs::message_level::warning && r.lines.join(QString()).contains(QStringLiteral("falls behind")))
                warnings += 1 + int(r.repeats);
        }
        QCOMPARE(warnings, 1);
        for (int i = 0; i < 10; ++i)
            feed(QByteArray());
        // 32000 kept at the second notification, less its block: 27904 make 6 more.
        QCOMPARE(chunks().size(),
                 2 + (db::talk::client::max_buffer_bytes - db::talk::client::block_bytes) / db::talk::client::block_bytes);
        talk->stop();
    }

    // A capture of another format is turned into 8000 Hz mono before encoding: the
    // tone arrives as the same tone.
    void converts_other_formats()
    {
        delivered = testsupport::pcm_format(48000, 2);
        QVERIFY(talk->start(common::camera::ident(QString(), camera)));
        // 1 s in notifications of 4800 frames (100 ms).
        for (int i = 0; i < 10; ++i)
            feed(sine(48000, 2, 440, 8000, 4800, i * 4800));
        talk->stop();
        QByteArray pcm;
        for (const QByteArray& chunk : chunks())
            pcm += utils::g711::decode_ulaw(chunk);
        QCOMPARE(pcm.size(), 3 * 4096);
        int crossings = 0;
        int peak = 0;
        for (int i = 1; i < pcm.size() / 2; ++i) {
            const qint16 a = qFromLittleEndian<qint16>(pcm.constData() + 2 * (i - 1));
            const qint16 b = qFromLittleEndian<qint16>(pcm.constData() + 2 * i);
            crossings += a < 0 && b >= 0;
            peak = std::max(peak, std::abs(int(b)));
        }
        const double hz = crossings * 8000.0 / (pcm.size() / 2);
        QVERIFY2(std::abs(hz - 440) < 5, qPrintable(QString::number(hz)));
        QVERIFY2(std::abs(peak - 8000) < 400, qPrintable(QString::number(peak)));
    }

    // A post that the server holds or drips is cut at the talk time-out of the
    // client's clock, with one warning for the session; the next block goes out.
    void late_posts_are_cut_data()
    {
        QTest::addColumn<QJsonObject>("rule");
        QTest::newRow("held 60 s") << QJsonObject{{"path", "/talk/2"}, {"delay_ms", 60000}};
        QTest::newRow("dripped") << QJsonObject{{"path", "/talk/2"},
                                                {"body", "{\"Result\": 1,     }"},
                                                {"drip", QJsonObject{{"bytes", 1}, {"every_ms", 400}}}};
    }

    void late_posts_are_cut()
    {
        QFETCH(QJsonObject, rule);
        QVERIFY(talk->start(common::camera::ident(QString(), camera)));
        rule.insert("count", 2);
        QVERIFY(server.add_rule(rule));
        utils::manual_clock clock;
        api::client* api = db::servers::instance()->find(QString())->api();
        api->set_clock(&clock);
        const qint64 since = testsupport::journal_mark();
        // Time runs fast while the posts wait; advance() finds no single shots to
        // run, the chunk posts take none.
        std::atomic_bool advancing{true};
        std::thread advancer([&] {
            while (advancing) {
                clock.advance(50);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        feed(filled(4096, 0));
        feed(filled(4096, 0));
        feed(filled(4096, 0));
        advancing = false;
        advancer.join();
        api->set_clock(nullptr);
        QCOMPARE(chunks().size(), 3);
        int warnings = 0;
        for (const logs::record& r : sound_records(since)) {
            if (r.level == logs::message_level::warning
                && r.lines.join(QString()).contains(QStringLiteral("took longer than 1000 ms")))
                warnings += 1 + int(r.repeats);
        }
        QCOMPARE(warnings, 1);
        talk->stop();
    }
};

VELUNAR_TEST(talk_client_test)

#include "test_talk_client.moc"
