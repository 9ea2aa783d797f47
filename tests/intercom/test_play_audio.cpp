// The play-audio dialog's audio preparation (sound files to G.711, G.711 back to
// WAV, play times, the recording's header), its microphone block handling and the
// level meter's drawing.
#include "core/utils/g711.h"
#include "intercom/VMicLevel.h"
#include "intercom/VPlayAudioDialog.h"
#include "support/fake_capture.h"
#include "support/test_support.h"

#include <QtCore/QDataStream>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QtEndian>
#include <QtGui/QImage>
#include <QtTest/QtTest>

#include <cmath>
#include <cstring>
#include <limits>

Q_DECLARE_METATYPE(VPlayAudioDialog::load_error)

namespace {

using load_error = VPlayAudioDialog::load_error;

QByteArray wav_header(int data_size, int channels = 1, int rate = 8000, int bits = 16)
{
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    VPlayAudioDialog::writeWavHeader(stream, data_size, channels, rate, bits);
    return out;
}

qint32 i32(const QByteArray& bytes, int at)
{
    return qFromLittleEndian<qint32>(bytes.constData() + at);
}

qint16 i16(const QByteArray& bytes, int at)
{
    return qFromLittleEndian<qint16>(bytes.constData() + at);
}

QByteArray le16(const QList<int>& values)
{
    QByteArray out(values.size() * 2, Qt::Uninitialized);
    for (int i = 0; i < values.size(); ++i)
        qToLittleEndian<qint16>(static_cast<qint16>(values.at(i)), out.data() + 2 * i);
    return out;
}

bool ffmpeg(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray float_block(float value)
{
    QByteArray out(4, Qt::Uninitialized);
    std::memcpy(out.data(), &value, 4);
    return out;
}

} // namespace

class play_audio_test : public QObject
{
    Q_OBJECT

    testsupport::temp_dir dir;

private slots:
    void wav_header_table()
    {
        const QByteArray h = wav_header(16000);
        QCOMPARE(h.size(), VPlayAudioDialog::wav_header_bytes);
        QCOMPARE(h.left(4), QByteArray("RIFF"));
        QCOMPARE(i32(h, 4), 16036);
        QCOMPARE(h.mid(8, 8), QByteArray("WAVEfmt "));
        QCOMPARE(i32(h, 16), 16);
        QCOMPARE(i16(h, 20), qint16(1));
        QCOMPARE(i16(h, 22), qint16(1));
        QCOMPARE(i32(h, 24), 8000);
        QCOMPARE(i32(h, 28), 16000);
        QCOMPARE(i16(h, 32), qint16(2));
        QCOMPARE(i16(h, 34), qint16(16));
        QCOMPARE(h.mid(36, 4), QByteArray("data"));
        QCOMPARE(i32(h, 40), 16000);
    }

    // 12 000 G.711 bytes become 1 s of 8000 Hz mono 16-bit PCM, each byte decoded.
    void g711_to_wav()
    {
        QByteArray audio(12000, char(0xFF));
        audio[1] = char(0xD5);
        QString path;
        QCOMPARE(VPlayAudioDialog::writeG711Wav(dir.path(), audio, VPlayAudioDialog::ulaw, &path), 1);
        QCOMPARE(path, dir.file("output.wav"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes.size(), 24044);
        QCOMPARE(i32(bytes, 4), 24036);
        QCOMPARE(i32(bytes, 28), 16000);
        QCOMPARE(i16(bytes, 32), qint16(2));
        QCOMPARE(i16(bytes, 44), qint16(0));
        QCOMPARE(i16(bytes, 46), utils::g711::decode_ulaw(0xD5));
        QCOMPARE(VPlayAudioDialog::playSeconds(path), 1);

        QVERIFY(VPlayAudioDialog::writeG711Wav(dir.path(), audio, VPlayAudioDialog::alaw) == 1);
        QVERIFY(file.seek(46));
        QCOMPARE(qFromLittleEndian<qint16>(file.read(2).constData()), qint16(8));

        QTest::ignoreMessage(QtWarningMsg, "Cannot open output file!");
        QCOMPARE(VPlayAudioDialog::writeG711Wav(dir.file("missing/folder"), audio, 0), -1);
    }

    void play_seconds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("seconds");

        QTest::newRow("no header, 16 044 bytes") << "a.g711" << QByteArray(16044, 'x') << 1;
        QTest::newRow("no header, 16 043 bytes") << "b.g711" << QByteArray(16043, 'x') << 0;
        QTest::newRow("a WAV by its byte rate") << "c.wav" << wav_header(88200, 2, 22050) + QByteArray(88200, 0) << 1;
        QTest::newRow("a WAV cut short") << "d.wav" << wav_header(16000) + QByteArray(15999, 0) << 0;
    }

    void play_seconds()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, seconds);
        QVERIFY(dir.write(name, bytes));
        QCOMPARE(VPlayAudioDialog::playSeconds(dir.file(name)), seconds);
    }

    void load_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("codec");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<load_error>("why");
        QTest::addColumn<QByteArray>("audio");

        const QByteArray pcm = le16({0x1000, -5, 0});
        QTest::newRow("bare header") << "bare.wav" << wav_header(0) << 0 << true << load_error::none << QByteArray();
        QTest::newRow("µ-law") << "mu.wav" << wav_header(6) + pcm << 0 << true << load_error::none
                               << utils::g711::encode_ulaw(pcm);
        QTest::newRow("A-law") << "a.wav" << wav_header(6) + pcm << 1 << true << load_error::none
                               << utils::g711::encode_alaw(pcm);
        QTest::newRow("suffix in capitals") << "X.WAV" << wav_header(6) + pcm << 0 << true << load_error::none
                                            << utils::g711::encode_ulaw(pcm);
        QTest::newRow("odd last byte") << "odd.wav" << wav_header(5) + pcm.left(4) + "\x7f" << 0 << true
                                       << load_error::none << utils::g711::encode_ulaw(pcm);
        QTest::newRow("other file unchanged") << "tone.g711" << QByteArray("\x01\x02\x03", 3) << 0 << true
                                              << load_error::none << QByteArray("\x01\x02\x03", 3);
        QTest::newRow("8-bit") << "u8.wav" << wav_header(4, 1, 8000, 8) + QByteArray(4, char(0x80)) << 0 << false
                               << load_error::unconvertible << QByteArray();
        QTest::newRow("20 bytes") << "short.wav" << wav_header(0).left(20) << 0 << false << load_error::broken
                                  << QByteArray();
        QTest::newRow("data cut short") << "cut.wav" << wav_header(100) + QByteArray(10, 0) << 0 << false
                                        << load_error::broken << QByteArray();
        QByteArray no_data = wav_header(0);
        no_data.replace(36, 4, "junk");
        QTest::newRow("no data chunk") << "nodata.wav" << no_data << 0 << false << load_error::broken << QByteArray();
        QTest::newRow("missing file") << "" << QByteArray() << 0 << false << load_error::unreadable << QByteArray();
    }

    void load()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, codec);
        QFETCH(bool, loaded);
        QFETCH(load_error, why);
        QFETCH(QByteArray, audio);
        QString path = dir.file(QStringLiteral("absent.wav"));
        if (!name.isEmpty()) {
            QVERIFY(dir.write(name, bytes));
            path = dir.file(name);
        }
        QByteArray out("left over");
        load_error reason = load_error::none;
        QCOMPARE(VPlayAudioDialog::loadAudioFile(path, out, codec, &reason), loaded);
        QCOMPARE(reason, why);
        QCOMPARE(out, audio);
    }

    // Rates a recording cannot have are refused as a broken file; real ones give
    // 8000 Hz audio of the same length, whatever the header's rate.
    void load_rates_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<int>("size"); // of the G.711 audio

        const qint64 frames = 150000; // 300 kB of 16-bit mono
        QTest::newRow("1 Hz") << 1 << false << 0;
        QTest::newRow("2 Hz") << 2 << false << 0;
        QTest::newRow("7999 Hz") << 7999 << true << int(frames * 8000 / 7999);
        QTest::newRow("8000 Hz") << 8000 << true << int(frames);
        QTest::newRow("44100 Hz") << 44100 << true << int(frames * 8000 / 44100);
        QTest::newRow("192001 Hz") << 192001 << false << 0;
    }

    void load_rates()
    {
        QFETCH(int, rate);
        QFETCH(bool, loaded);
        QFETCH(int, size);
        const QString name = QStringLiteral("rate%1.wav").arg(rate);
        QVERIFY(dir.write(name, wav_header(300000, 1, rate) + QByteArray(300000, '\x11')));
        QByteArray audio;
        load_error why = load_error::none;
        QCOMPARE(VPlayAudioDialog::loadAudioFile(dir.file(name), audio, VPlayAudioDialog::ulaw, &why), loaded);
        QCOMPARE(why, loaded ? load_error::none : load_error::broken);
        QCOMPARE(audio.size(), size);
    }

    // Files above the bound are refused before a byte is read, whatever their kind
    // (sparse files: nothing of their size is written or allocated).
    void load_refuses_large_files_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");

        QTest::newRow("G.711 file of 1 GiB and a byte") << "announce G711.g711" << (qint64(1) << 30) + 1;
        QTest::newRow("non-WAV of 2 GiB") << "long.mp3" << (qint64(1) << 31);
        QTest::newRow("WAV above 256 MiB") << "long.wav" << VPlayAudioDialog::max_wav_bytes + 1;
        QTest::newRow("non-WAV above 256 MiB") << "long.raw" << VPlayAudioDialog::max_wav_bytes + 1;
    }

    void load_refuses_large_files()
    {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFile file(dir.file(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(wav_header(0x7FFFFFF0)) == 44);
        QVERIFY(file.resize(size));
        file.close();
        QByteArray audio("left over");
        load_error why = load_error::none;
        QVERIFY(!VPlayAudioDialog::loadAudioFile(file.fileName(), audio, VPlayAudioDialog::ulaw, &why));
        QCOMPARE(why, load_error::too_large);
        QVERIFY(audio.isEmpty());
        QVERIFY(file.remove());
    }

    // A 44.1 kHz stereo tone (ffmpeg's WAV, with a LIST chunk before "data") becomes
    // 8000 Hz mono µ-law of the same tone.
    void load_converts_other_rates()
    {
        const QString path = dir.file("tone.wav");
        QVERIFY(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-af",
                        "pan=stereo|c0=c0|c1=c0",
                        "-c:a", "pcm_s16le", path}));
        QByteArray audio;
        QVERIFY(VPlayAudioDialog::loadAudioFile(path, audio, VPlayAudioDialog::ulaw));
        QVERIFY2(std::abs(audio.size() - 8000) <= 2, qPrintable(QString::number(audio.size())));
        const QByteArray pcm = utils::g711::decode_ulaw(audio);
        int crossings = 0;
        int peak = 0;
        for (int i = 1; i < pcm.size() / 2; ++i) {
            crossings += i16(pcm, 2 * (i - 1)) < 0 && i16(pcm, 2 * i) >= 0;
            peak = std::max(peak, std::abs(int(i16(pcm, 2 * i))));
        }
        QVERIFY2(std::abs(crossings - 440) <= 2, qPrintable(QString::number(crossings)));
        // ffmpeg's sine source plays at 1/8 of full scale.
        QVERIFY2(std::abs(peak - 4096) < 300, qPrintable(QString::number(peak)));

        const QString u8 = dir.file("u8_ffmpeg.wav");
        QVERIFY(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=1", "-c:a", "pcm_u8", u8}));
        VPlayAudioDialog::load_error why = load_error::none;
        QVERIFY(!VPlayAudioDialog::loadAudioFile(u8, audio, 0, &why));
        QCOMPARE(why, load_error::unconvertible);
    }

    void finish_recording()
    {
        QFile file(dir.file("rec.wav"));
        QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
        file.write(QByteArray(44, '\0'));
        file.write(QByteArray(16000, '\x01'));
        QCOMPARE(VPlayAudioDialog::finishRecording(file, testsupport::pcm_format(8000, 1)), 1);
        QVERIFY(!file.isOpen());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes.left(44), wav_header(16000));
        QCOMPARE(bytes.size(), 16044);
    }

    void levels_data()
    {
        QTest::addColumn<QAudioFormat>("format");
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<int>("ready");
        QTest::addColumn<double>("level");

        const QAudioFormat s16 = testsupport::pcm_format(8000, 1);
        QTest::newRow("16-bit 2048") << s16 << le16({100, -2048, 7}) << 0 << 0.5;
        QTest::newRow("16-bit 4096") << s16 << le16({4096}) << 0 << 1.0;
        QTest::newRow("16-bit -32768") << s16 << le16({-32768}) << 0 << 1.0;
        QTest::newRow("silence") << s16 << le16({0, 0, 0}) << 0 << 0.0;
        QTest::newRow("ready beyond the block") << s16 << le16({2048}) << 100000 << 0.5;
        QTest::newRow("ready within the block") << s16 << le16({0, 4096}) << 2 << 0.0;
        QTest::newRow("stereo") << testsupport::pcm_format(8000, 2) << le16({0, 1024}) << 0 << 0.25;
        QTest::newRow("8-bit unsigned")
            << testsupport::pcm_format(8000, 1, 8, QAudioFormat::UnSignedInt) << QByteArray("\x80\xff", 2) << 0
            << 255.0 / 4096;
        QTest::newRow("8-bit signed") << testsupport::pcm_format(8000, 1, 8, QAudioFormat::SignedInt)
                                      << QByteArray("\x80\x01", 2) << 0 << 128.0 / 4096;
        QTest::newRow("16-bit big-endian")
            << testsupport::pcm_format(8000, 1, 16, QAudioFormat::SignedInt, QAudioFormat::BigEndian)
            << QByteArray("\x08\x00", 2) << 0 << 0.5;
        QTest::newRow("16-bit unsigned") << testsupport::pcm_format(8000, 1, 16, QAudioFormat::UnSignedInt)
                                         << le16({1024}) << 0 << 0.25;
        QTest::newRow("32-bit most negative")
            << testsupport::pcm_format(8000, 1, 32) << QByteArray("\x00\x00\x00\x80", 4) << 0 << 1.0;
        QTest::newRow("32-bit float small") << testsupport::pcm_format(8000, 1, 32, QAudioFormat::Float)
                                            << float_block(1024.0f / 2147483648.0f) << 0 << 0.25;
        QTest::newRow("32-bit float huge") << testsupport::pcm_format(8000, 1, 32, QAudioFormat::Float)
                                           << float_block(1e30f) << 0 << 1.0;
        QTest::newRow("32-bit float NaN") << testsupport::pcm_format(8000, 1, 32, QAudioFormat::Float)
                                          << float_block(std::numeric_limits<float>::quiet_NaN()) << 0 << 0.0;
        QTest::newRow("24-bit") << testsupport::pcm_format(8000, 1, 24) << QByteArray(6, '\x7f') << 0 << 0.0;
    }

    // Each block goes out unchanged (to the senders and the recording) and sets the
    // meter to its peak.
    void levels()
    {
        QFETCH(QAudioFormat, format);
        QFETCH(QByteArray, block);
        QFETCH(int, ready);
        QFETCH(double, level);

        VPlayAudioDialog dialog;
        testsupport::fake_capture capture(format, nullptr);
        capture.ready = ready;
        capture.start();
        dialog.attachCapture(&capture, capture.device);
        QFile recording(dir.file("recording.pcm"));
        QVERIFY(recording.open(QIODevice::WriteOnly | QIODevice::Truncate));
        dialog.attachRecording(&recording);
        QSignalSpy sent(&dialog, &VPlayAudioDialog::audioData);
        capture.device->feed(block);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().first().toByteArray(), block);
        recording.close();
        QVERIFY(recording.open(QIODevice::ReadOnly));
        QCOMPARE(recording.readAll(), block);
        QCOMPARE(dialog.micLevel()->level(), level);
        QCOMPARE(VPlayAudioDialog::blockLevel(block, ready == 0 ? block.size() : ready, format), level);
    }

    void meter_data()
    {
        QTest::addColumn<double>("level");
        QTest::addColumn<int>("width"); // -1: no bar

        QTest::newRow("0") << 0.0 << -1;
        QTest::newRow("0.004") << 0.004 << -1;
        QTest::newRow("1") << 1.0 << 117;
        QTest::newRow("0.5") << 0.5 << 58;
        QTest::newRow("1.5") << 1.5 << 120;
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << -1;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << -1;
        QTest::newRow("huge") << 1e300 << 120;
    }

    void meter()
    {
        QFETCH(double, level);
        QFETCH(int, width);
        VMicLevel meter;
        meter.resize(120, 20);
        meter.setLevel(level);
        QVERIFY(meter.level() == level || (std::isnan(level) && std::isnan(meter.level())));
        const QImage image = meter.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(image.size(), QSize(120, 20));
        const QRgb background = meter.palette().color(QPalette::Window).rgb();
        const QRgb white = QColor(Qt::white).rgb();
        // The frame along the border.
        QCOMPARE(image.pixel(60, 0), white);
        QCOMPARE(image.pixel(60, 19), white);
        if (width < 0) {
            for (int x = 1; x < 119; ++x)
                QCOMPARE(image.pixel(x, 10), background);
            QCOMPARE(image.pixel(0, 10), white);
            QCOMPARE(image.pixel(119, 10), white);
            return;
        }
        const auto is_bar = [&](int x, int y) {
            const QColor c = image.pixelColor(x, y);
            return c.rgb() != background && c.rgb() != white && c.blue() < 40;
        };
        for (int x = 0; x < std::min(width, 120); ++x) {
            QVERIFY2(is_bar(x, 1) && is_bar(x, 18), qPrintable(QString::number(x)));
        }
        QCOMPARE(image.pixel(30, 0), white);
        QCOMPARE(image.pixel(30, 19), white);
        if (width < 119) {
            QCOMPARE(image.pixel(width, 10), background);
            QCOMPARE(image.pixel(119, 10), white);
        }
        // Green to red, left to right and top to bottom.
        const QColor left = image.pixelColor(2, 10);
        const QColor right = image.pixelColor(std::min(width, 119) - 3, 10);
        QVERIFY(left.green() > right.green() && left.red() < right.red());
        const QColor top = image.pixelColor(20, 1);
        const QColor bottom = image.pixelColor(20, 18);
        QVERIFY(top.green() > bottom.green() && top.red() < bottom.red());
    }
};

VELUNAR_TEST(play_audio_test)

#include "test_play_audio.moc"
